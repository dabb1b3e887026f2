// NET: commands, answered as a client that is never online: operands are taken, variables
// are filled with values that stand for nothing known, and the answers never change.
#include "caos/caosVM.h"

/// NET: HEAD: nothing to list.
void c_NET_HEAD(caosVM&) {}

/// NET: HEAR channel: no channel is heard.
void c_NET_HEAR(caosVM& vm) {
    vm.popString();
}

/// NET: LINE state: the client stays offline.
void c_NET_LINE(caosVM& vm) {
    vm.popInt();
}

/// NET: PASS nick_name password: the user stays "nobody".
void c_NET_PASS(caosVM& vm) {
    vm.popString();
    vm.popString();
}

/// NET: RUSO variable: no user is online; the variable becomes "".
void c_NET_RUSO(caosVM& vm) {
    vm.varOperand() = caosVar(std::string());
}

/// NET: STAT time users received sent: all four unknown, -1.
void c_NET_STAT(caosVM& vm) {
    // All four are held until the end, so that they go back onto the stack in their order.
    varParam sent(vm), received(vm), users(vm), time(vm);
    for (varParam* v : {&time, &users, &received, &sent})
        **v = caosVar(-1);
}

/// NET: UNIK user_id variable: the user is unknown; the variable becomes "".
void c_NET_UNIK(caosVM& vm) {
    varParam name(vm);
    vm.popString();
    *name = caosVar(std::string());
}

/// NET: WHOD: no list to clear.
void c_NET_WHOD(caosVM&) {}

/// NET: WHOF user_id: nobody is watched.
void c_NET_WHOF(caosVM& vm) {
    vm.popString();
}

/// NET: WHON user_id: nobody is watched.
void c_NET_WHON(caosVM& vm) {
    vm.popString();
}

/// NET: WHOZ: no list to clear.
void c_NET_WHOZ(caosVM&) {}

/// NET: WRIT user_id channel message_id param_1 param_2: nothing is sent.
void c_NET_WRIT(caosVM& vm) {
    vm.popValue();
    vm.popValue();
    vm.popString();
    vm.popString();
    vm.popString();
}

/// NET: ERRA (integer): no error, 0.
void v_NET_ERRA(caosVM& vm) {
    vm.setResult(caosVar(0));
}

/// NET: EXPO (integer) chunk_type user_id: nothing is exported, 0.
void v_NET_EXPO(caosVM& vm) {
    vm.popString();
    vm.popString();
    vm.setResult(caosVar(0));
}

/// NET: FROM (string) resource_name: no sender is known, "".
void v_NET_FROM(caosVM& vm) {
    vm.popString();
    vm.setResult(caosVar(std::string()));
}

/// NET: HOST (string): no host, "".
void v_NET_HOST(caosVM& vm) {
    vm.setResult(caosVar(std::string()));
}

/// NET: LINE (integer): always 1.
void v_NET_LINE(caosVM& vm) {
    vm.setResult(caosVar(1));
}

/// NET: PASS (string): always "nobody".
void v_NET_PASS(caosVM& vm) {
    vm.setResult(caosVar(std::string("nobody")));
}

/// NET: RAWE (integer): always 0.
void v_NET_RAWE(caosVM& vm) {
    vm.setResult(caosVar(0));
}

/// NET: ULIN (integer) user_id: nobody is online, 0.
void v_NET_ULIN(caosVM& vm) {
    vm.popString();
    vm.setResult(caosVar(0));
}

/// NET: USER (string): no user, "".
void v_NET_USER(caosVM& vm) {
    vm.setResult(caosVar(std::string()));
}

/// NET: WHAT (string): no request, "".
void v_NET_WHAT(caosVM& vm) {
    vm.setResult(caosVar(std::string()));
}
