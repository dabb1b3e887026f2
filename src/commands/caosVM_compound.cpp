// Compound agent commands: the blackboards' words, what they show and say, and typing on them;
// the C2 bubble and board text commands, which only take their operands.
#include "caos/caosException.h"
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/Blackboard.h"
#include "world/World.h"

#include <cstdint>
#include <string>
#include <vector>

// Blackboards. Operands are all taken before TARG is tested.

/// BBD: WORD fills one slot; what the board shows changes only with the next BBD: SHOW.
void c_BBD_WORD(caosVM& vm) {
    std::string text = vm.popString();
    int32_t id = vm.popInt();
    int32_t index = vm.popInt();
    caos_assert(index >= 0);
    if (engine.version == 1)
        caos_assert(index < 16);
    else
        caos_assert(index < 48);
    auto* b = dynamic_cast<Blackboard*>(&liveTarg(vm));
    caos_assert(b);
    b->setWord(static_cast<unsigned int>(index), id, text);
}

/// BBD: VOCB copies words of the game's vocabulary, each with its index there as its id. The
/// copy stops at the end of the vocabulary and at the board's last slot.
void c_BBD_VOCB(caosVM& vm) {
    int32_t count = vm.popInt();
    int32_t globalstart = vm.popInt();
    int32_t blackboardstart = vm.popInt();
    caos_assert(count >= 0);
    caos_assert(globalstart >= 0);
    caos_assert(blackboardstart >= 0);
    auto* b = dynamic_cast<Blackboard*>(&liveTarg(vm));
    caos_assert(b);
    const std::vector<std::string>& vocabulary = engine.wordlist;
    if (vocabulary.empty())
        return;
    if (static_cast<size_t>(globalstart) >= vocabulary.size())
        throwCaosAssertion("(unsigned int)globalstart < engine.wordlist.size()", __FILE__, __LINE__);
    for (size_t i = 0; globalstart + i < vocabulary.size() && i < static_cast<size_t>(count); i++) {
        const size_t slot = static_cast<size_t>(blackboardstart) + i;
        if (slot >= b->words.size())
            break;
        b->setWord(static_cast<unsigned int>(slot), static_cast<int32_t>(globalstart + i),
                   vocabulary[globalstart + i]);
    }
}

/// BBD: SHOW: any value but 0 shows the current word.
void c_BBD_SHOW(caosVM& vm) {
    int32_t show = vm.popInt();
    auto* b = dynamic_cast<Blackboard*>(&liveTarg(vm));
    caos_assert(b);
    b->showText(show != 0);
}

/// BBD: EMIT: any value but 0 says the current word, even an empty one.
void c_BBD_EMIT(caosVM& vm) {
    int32_t audible = vm.popInt();
    auto* b = dynamic_cast<Blackboard*>(&liveTarg(vm));
    caos_assert(b);
    b->broadcast(audible != 0);
}

/// BBD: EDIT gives the board the keyboard focus, which starts editing the current word afresh,
/// or takes the focus away when the board has it.
void c_BBD_EDIT(caosVM& vm) {
    int32_t allow = vm.popInt();
    auto* b = dynamic_cast<Blackboard*>(&liveTarg(vm));
    caos_assert(b);
    BlackboardPart* p = b->getTextPart();
    caos_assert(p);
    if (allow != 0)
        world.setFocus(p);
    else if (world.focusAgent.alive() == b)
        world.setFocus(nullptr);
}

// The C2 bubble and board text commands: operands and TARG are checked, nothing else happens.

void c_BBFD(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popInt();
    vm.popInt();
    liveTarg(vm);
}

void c_BBLE(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popInt();
    vm.popString();
}

void c_BBTX(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    liveTarg(vm);
}

void c_NEW_BBTX(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popInt();
    vm.popInt();
    liveTarg(vm);
}
