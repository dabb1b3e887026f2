// The c2e state-variable rule interpreter.
#include "creatures/c2eSVRule.h"

#include "creatures/Creature.h"
#include "world/Random.h"

#include <algorithm>
#include <cmath>
#include <iostream>

// Turns a rule's 48 bytes into sixteen entries and then interprets them line by line as a small
// accumulator machine. init decodes once and works out the constants, so run can be called
// repeatedly without going back to the bytes. run fetches the operand for the current line, acts
// on the opcode and moves on; a failed comparison skips one line and jumps go forward only. Two
// values outlive a run and are shared by all rules: the store rate, which makes the order in which
// rules run matter, and the flag that limits the warning to one.
float c2eSVRule::storeRate = 0.0f;

namespace {

bool svruleWarned = false;

/// The one warning about rule bits nothing implements; later ones stay silent.
void warnUnimplemented(const char* what, unsigned int number) {
    if (svruleWarned)
        return;
    svruleWarned = true;
    std::cout << "brain debug: something tried using unimplemented " << what << number
              << ", will not warn about unimplemented svrule bits again." << std::endl;
}

float clampTo(float value, float low, float high) {
    // A NaN comes out as low, because std::max keeps its first argument when the comparison fails;
    // swapping the arguments would change that.
    return std::min(high, std::max(low, value));
}

/// The variable numbers that opcodes 63 to 66 take from their operand.
unsigned int variableIndex(float op) {
    // The test is negated so that it catches NaN too, whose conversion to an integer is undefined.
    // An operand of 3.7 gives 3, while -1, 8 and NaN give 7.
    if (!(op >= 0.0f) || op >= 8.0f)
        return 7;
    return static_cast<unsigned int>(op);
}

} // namespace

void c2eSVRule::resetSharedState() {
    storeRate = 0.0f;
    svruleWarned = false;
}

void c2eSVRule::init(const std::array<uint8_t, 48>& bytes) {
    for (unsigned int i = 0; i < 16; i++) {
        entry& e = entries[i];
        e.opcode = bytes[i * 3];
        e.operandType = bytes[i * 3 + 1];
        e.operandByte = bytes[i * 3 + 2];
        // run uses this byte to index blocks of eight floats without checking it again, so the
        // limit has to be set here.
        if (e.operandType >= 1 && e.operandType <= 4 && e.operandByte > 7) {
            std::cout << "brain debug: had a too-high variable number" << std::endl;
            e.operandByte = 7;
        }
        const float b = static_cast<float>(e.operandByte);
        switch (e.operandType) {
        case 9: e.value = 0.0f; break;
        case 10: e.value = 1.0f; break;
        // The factor is about 1/248, so byte 124 gives 0.5 and byte 255 about 1.028. Types 13 and
        // 14 give ten times and a tenth of that.
        case 11: e.value = b * 0.004032258f; break;
        case 12: e.value = b * -0.004032258f; break;
        case 13: e.value = b * 0.04032258f; break;
        case 14: e.value = b * 0.0004032258f; break;
        case 15: e.value = b; break;
        default: e.value = 0.0f; break;
        }
    }
}

bool c2eSVRule::run(float acc, float* inputNeuron, float* neuron, float* spareNeuron, float* dendrite,
                    const c2eCreature* creature) const {
    float tendRate = 0.0f;
    bool skip = false;
    bool result = false;
    // Kept from line to line: an operand type without a case below leaves the previous operand in
    // place.
    float op = 0.0f;
    // Lines are numbered from 1, as the jump opcodes count them.
    unsigned int line = 1;
    while (line <= 16) {
        const entry& e = entries[line - 1];
        unsigned int next = line + 1;
        // The operand of a skipped line is not fetched, so it draws no random number and gives no
        // warning.
        if (skip) {
            skip = false;
            line = next;
            continue;
        }
        // Where a store goes; null when the operand is not a variable.
        float* target = nullptr;
        switch (e.operandType) {
        case 0: op = acc; break;
        case 1: target = &inputNeuron[e.operandByte]; break;
        case 2: target = &dendrite[e.operandByte]; break;
        case 3: target = &neuron[e.operandByte]; break;
        case 4: target = &spareNeuron[e.operandByte]; break;
        case 5: op = static_cast<float>(randomNumber()) / 32767.0f; break;
        case 7: op = creature ? creature->getChemical(e.operandByte) : 0.0f; break;
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15: op = e.value; break;
        default: warnUnimplemented("operand type", e.operandType); break;
        }
        if (target)
            op = *target;
        auto store = [&](float x) {
            if (target)
                *target = x;
        };
        auto jumpTo = [&](float where) {
            // Only forward jumps count, so a rule always ends.
            const float t = std::trunc(where);
            if (t > 16.0f)
                next = 17;
            else if (t > static_cast<float>(line))
                next = static_cast<unsigned int>(t);
        };
        switch (e.opcode) {
        case 0: return result;
        case 1: store(0.0f); break;
        case 2: store(clampTo(acc, -1.0f, 1.0f)); break;
        case 3: acc = op; break;
        case 4: skip = !(acc == op); break;
        // In opcodes 4 to 15 the next line runs only if the condition holds. A NaN fails all of
        // them except the two that test for inequality.
        case 5: skip = !(acc != op); break;
        case 6: skip = !(acc > op); break;
        case 7: skip = !(acc < op); break;
        case 8: skip = !(acc >= op); break;
        case 9: skip = !(acc <= op); break;
        case 10: skip = !(op == 0.0f); break;
        case 11: skip = !(op != 0.0f); break;
        case 12: skip = !(op > 0.0f); break;
        case 13: skip = !(op < 0.0f); break;
        case 14: skip = !(op <= 0.0f); break;
        case 15: skip = !(op >= 0.0f); break;
        case 16: acc = acc + op; break;
        case 17: acc = acc - op; break;
        case 18: acc = op - acc; break;
        case 19: acc = acc * op; break;
        case 20:
            if (op != 0.0f)
                acc = acc / op;
            break;
        case 21:
            if (acc != 0.0f)
                acc = op / acc;
            break;
        case 22: acc = std::min(acc, op); break;
        case 23: acc = std::max(acc, op); break;
        // The rate lasts for this run only and starts at 0, which makes opcode 25 leave the
        // accumulator alone. With a rate of 0.25, an accumulator of 0.2 and an operand of 1,
        // opcode 25 gives 0.4.
        case 24: tendRate = op; break;
        case 25: acc = acc + (op - acc) * tendRate; break;
        case 26: acc = -op; break;
        case 27: acc = std::fabs(op); break;
        case 28: acc = std::fabs(acc - op); break;
        case 29: acc = op - acc; break;
        case 30: break;
        case 31: result = true; break;
        case 32: acc = clampTo(op, 0.0f, 1.0f); break;
        case 33: acc = clampTo(op, -1.0f, 1.0f); break;
        case 34: store(clampTo(acc + op, -1.0f, 1.0f)); break;
        case 35: store(clampTo(acc + (op - acc) * tendRate, -1.0f, 1.0f)); break;
        case 36:
            if (acc < op)
                acc = 0.0f;
            break;
        case 43: storeRate = op; break;
        case 44: {
            // Both values are read first because the second assignment needs the old dendrite[0].
            // From 0.8 and 0.4, a store rate of 0.5 and an operand of 0.25 give 0.6 and 0.5.
            const float w0 = dendrite[0], w1 = dendrite[1];
            dendrite[0] = w0 + (w1 - w0) * storeRate;
            dendrite[1] = w1 + (w0 - w1) * op;
            break;
        }
        case 45: store(std::fabs(acc)); break;
        case 46:
            if (op == 0.0f)
                return result;
            break;
        case 47:
            if (op != 0.0f)
                return result;
            break;
        case 48:
            if (acc == 0.0f)
                jumpTo(op);
            break;
        case 49:
            if (acc != 0.0f)
                jumpTo(op);
            break;
        case 50:
            // The limit applies to the amount added, not to the sum left in neuron[1].
            if (op != 0.0f)
                neuron[1] += clampTo(acc / op, -1.0f, 1.0f);
            break;
        case 51: neuron[1] += clampTo(acc * op, -1.0f, 1.0f); break;
        case 52: jumpTo(op); break;
        case 53:
            if (acc < op)
                return result;
            break;
        case 54:
            if (acc > op)
                return result;
            break;
        case 55:
            if (acc <= op)
                return result;
            break;
        case 56:
            if (acc >= op)
                return result;
            break;
        case 63: neuron[4] = neuron[variableIndex(op)]; break;
        case 64: neuron[variableIndex(op)] = neuron[4]; break;
        case 65: spareNeuron[4] = spareNeuron[variableIndex(op)]; break;
        case 66: spareNeuron[variableIndex(op)] = spareNeuron[4]; break;
        case 67:
            if (acc < 0.0f)
                jumpTo(op);
            break;
        case 68:
            if (acc > 0.0f)
                jumpTo(op);
            break;
        default: warnUnimplemented("opcode", e.opcode); break;
        }
        line = next;
    }
    return result;
}
