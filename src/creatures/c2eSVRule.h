// The c2e state-variable rule: the small program a lobe or tract gene carries, decoded once
// and run against one neuron or dendrite at a time.
#pragma once

#include <array>
#include <cstdint>

class c2eCreature;

/// Sixteen decoded entries of opcode, operand type and operand byte, with each constant
/// operand's value worked out when the rule is built.
class c2eSVRule {
public:
    struct entry {
        uint8_t opcode = 0;
        uint8_t operandType = 0;
        /// For the variable operand types at most 7.
        uint8_t operandByte = 0;
        /// The constant of operand types 9 to 15.
        float value = 0.0f;
    };

    /// Decodes the gene's 48 bytes: three to an entry.
    void init(const std::array<uint8_t, 48>& bytes);
    /// Runs the rule and returns its result register. The variable blocks are eight floats
    /// each; the rule writes only them and its own accumulator. A null creature reads its
    /// chemicals as 0.
    bool run(float accumulator, float* inputNeuron, float* neuron, float* spareNeuron, float* dendrite,
             const c2eCreature* creature) const;

    const std::array<entry, 16>& getEntries() const { return entries; }

    /// Shared by every rule of every creature: written by opcode 43, read by opcode 44.
    static float storeRate;
    /// Forgets the store rate and that the unimplemented-bits warning was given.
    static void resetSharedState();

private:
    std::array<entry, 16> entries{};
};
