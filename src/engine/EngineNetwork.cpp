// Running CAOS that arrives over the network port or from the debug tools.
#include "caos/AgentRef.h"
#include "caos/caosCompiler.h"
#include "caos/caosVM.h"
#include "engine/Engine.h"

#include <exception>
#include <sstream>

std::string Engine::runNetworkScript(const std::string& text) {
    std::ostringstream output;
    // A machine of its own, without an owner: the request must not disturb the pooled ones.
    caosVM vm{AgentRef()};
    try {
        caosCompiler compiler(gametype, "<network>");
        std::istringstream in(text);
        compiler.parse(in);
        compiler.installScripts();
        vm.setOutputStream(&output, true);
        vm.runEntirely(compiler.installer);
        vm.setOutputStream(nullptr);
    } catch (std::exception& e) {
        vm.setOutputStream(nullptr);
        return std::string("### EXCEPTION: ") + e.what();
    }
    return output.str();
}
