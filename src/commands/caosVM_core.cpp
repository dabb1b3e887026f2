// Core language commands: output, the GAME and EAME variables, script headings, version
// queries, the data directories, tokens and the engine switches.
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "world/World.h"

#include <filesystem>
#include <fmt/format.h>
#include <iostream>
#include <ostream>

std::string caosNumberText(const caosVar& value) {
    switch (value.getType()) {
    case CAOSFLOAT: return fmt::format("{:.6f}", value.getFloat());
    case CAOSINT: return fmt::format("{}", value.getInt());
    case CAOSVEC: {
        const Vector<float>& v = value.getVector();
        return fmt::format("({:.6f}, {:.6f})", v.x, v.y);
    }
    default: throw badParamException();
    }
}

namespace {
// The reported version of the old games: C1 reports 2, C2 0.
int32_t reportedVersion() {
    return engine.version == 1 ? 2 : 0;
}
} // namespace

// Output. Without an output stream the operand is taken and nothing is written. Output
// gathered into a string stops at the string limit.

void c_OUTS(caosVM& vm) {
    std::string text = vm.popString();
    if (vm.outputstream) {
        vm.checkOutputRoom("OUTS", text.size());
        *vm.outputstream << text;
    }
}

void c_OUTV(caosVM& vm) {
    caosVar value = vm.popValue();
    if (vm.outputstream) {
        std::string text = caosNumberText(value);
        vm.checkOutputRoom("OUTV", text.size());
        *vm.outputstream << text;
    }
}

/// OUTX: the string in double quotes, with tab, newline, carriage return, both quotes and
/// the backslash escaped.
void c_OUTX(caosVM& vm) {
    std::string text = vm.popString();
    if (!vm.outputstream)
        return;
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
    out += '"';
    vm.checkOutputRoom("OUTX", out.size());
    *vm.outputstream << out;
}

// GAME: the world's variables by name, compared byte by byte; reading a missing one creates
// it as 0.

void v_GAME(caosVM& vm) {
    std::string name = vm.popString();
    vm.push(world.variables[name]);
}

void s_GAME(caosVM& vm) {
    std::string name = vm.popString();
    caosVar value = vm.popValue();
    world.variables[name] = std::move(value);
}

/// DELG: a name that is not there is no error.
void c_DELG(caosVM& vm) {
    world.variables.erase(vm.popString());
}

/// GAME of C2: reads as 0 and forgets what is stored into it.
void v_GAME_c2(caosVM& vm) {
    vm.popValue();
    vm.popValue();
    vm.push(caosVar(int32_t(0)));
}

void s_GAME_c2(caosVM& vm) {
    vm.popValue();
    vm.popValue();
    vm.popValue();
}

// EAME: the engine's variables, keyed by any value; reading a missing one creates it as 0.

void v_EAME(caosVM& vm) {
    caosVar name = vm.popValue();
    vm.push(engine.eamevariables[name]);
}

void s_EAME(caosVM& vm) {
    caosVar name = vm.popValue();
    caosVar value = vm.popValue();
    engine.eamevariables[name] = std::move(value);
}

// Headings: the compiler has used them; at run time they only take their operands.

void c_SCRP(caosVM& vm) {
    for (int i = 0; i < 4; i++)
        vm.popValue();
}

void c_RSCR(caosVM&) {}

void c_ISCR(caosVM&) {}

void c_RGAM(caosVM&) {}

void c_SYS_CMND(caosVM& vm) {
    vm.popValue();
}

/// ENDM: the end of a script.
void c_ENDM(caosVM& vm) {
    vm.stop();
}

// Versions.

/// VRSN (command): a script that needs a newer engine than the one reported stops.
void c_VRSN(caosVM& vm) {
    int32_t required = vm.popInt();
    int32_t reported = reportedVersion();
    if (reported >= required)
        return;
    std::cout << "Warning: stopping script due to version requirement of " << required
              << " (we are reporting a version of " << reported << ")" << std::endl;
    vm.stop();
}

void v_VRSN(caosVM& vm) {
    vm.setResult(caosVar(reportedVersion()));
}

void v_LANG(caosVM& vm) {
    vm.setResult(caosVar(engine.language));
}

void v_MOWS(caosVM& vm) {
    vm.setResult(caosVar(int32_t(0)));
}

void v_VMJR(caosVM& vm) {
    vm.setResult(caosVar(int32_t(0)));
}

void v_VMNR(caosVM& vm) {
    vm.setResult(caosVar(int32_t(1)));
}

/// TOKN: the four bytes of the token as a little-endian int, the first byte lowest.
void v_TOKN(caosVM& vm) {
    std::string token = vm.popString();
    caos_assert(token.size() == 4);
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--)
        value = (value << 8) | static_cast<unsigned char>(token[static_cast<size_t>(i)]);
    vm.setResult(caosVar(static_cast<int32_t>(value)));
}

/// XENG DDIR: every data directory made absolute, one a line, the user's own last.
void v_XENG_DDIR(caosVM& vm) {
    std::string text;
    for (const std::filesystem::path& directory : world.dataDirectories)
        text += std::filesystem::absolute(directory).string() + "\n";
    vm.setResult(caosVar(std::move(text)));
}

/// WOLF: toggles the engine switches of the second mask's bits, then reports those of the
/// first mask's bits that are on: 1 drawing every tick, 2 fast speed, 4 drawing once at
/// the end of the next tick, 8 autokill.
void v_WOLF(caosVM& vm) {
    int32_t toggle = vm.popInt();
    int32_t mask = vm.popInt();
    bool* switches[] = {&engine.displayrendering, &engine.fastspeed, &engine.displayrefresh, &world.autoKill};
    int32_t result = 0;
    for (int bit = 0; bit < 4; bit++) {
        if (toggle & (1 << bit))
            *switches[bit] = !*switches[bit];
        if ((mask & (1 << bit)) && *switches[bit])
            result |= 1 << bit;
    }
    vm.setResult(caosVar(result));
}
