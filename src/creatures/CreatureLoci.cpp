// Creature loci: the storage that an (organ, tissue, locus) address of a receptor, emitter or
// locus command names, for each generation.
#include "creatures/Creature.h"
#include "creatures/c2eBrain.h"

#include "creatures/genomeFile.h"
#include "creatures/oldBrain.h"

#include <iostream>

// Only prints the message; both callers still have to return null themselves.
void oldCreature::locusFailure(const char* model, bool receptor, int organ, int tissue, int locus) {
    std::cout << model << "::getLocusPointer failed to interpret locus (" << organ << ", " << tissue << ", "
              << locus << ") of " << (receptor ? "receptor" : "emitter") << std::endl;
}

// Receptors and emitters number a lobe's loci differently: locus 0 is the threshold for a receptor
// but the firing proportion for an emitter. The pointer leads into the lobe's own storage, so it
// is good only while the lobe and its neurons stay in place.
uint8_t* oldCreature::brainLocus(bool receptor, int lobeNumber, int locus) {
    oldLobe* lobe = lobeNumber >= 0 ? brain->getLobe(static_cast<size_t>(lobeNumber)) : nullptr;
    if (!lobe || locus < 0)
        return nullptr;
    // A neuron's byte, or null when the lobe has no such neuron.
    auto neuron = [&](int index, uint8_t oldNeuron::*field) -> uint8_t* {
        // Only the upper bound is tested here, so each call must pass an index of 0 or more; the
        // range checks before the calls see to that.
        return index < static_cast<int>(lobe->neurons.size())
                   ? &(lobe->neurons[static_cast<size_t>(index)].*field)
                   : nullptr;
    };
    if (!receptor) {
        switch (locus) {
        case 0: return &lobe->firingProportion;
        case 1: return &lobe->looseCounts[0];
        case 2: return &lobe->looseCounts[1];
        default: return neuron(locus - 3, &oldNeuron::output);
        }
    }
    const bool c1 = genome->getVersion() == 1;
    // The number of chemical inputs, which start at receptor locus 13, decides where the neurons
    // begin: at 17 in C1 and at 19 in C2. In C2 locus 58 is neuron 39, while locus 59 is neuron
    // 16.
    const int chemicalInputs = c1 ? 4 : 6;
    if (locus == 0)
        return &lobe->threshold;
    if (locus == 1)
        return &lobe->leakage;
    if (locus == 2)
        return &lobe->inputGain;
    if (locus < 13)
        return nullptr;
    if (locus < 13 + chemicalInputs)
        return &lobe->chemicalInputs[static_cast<size_t>(locus - 13)];
    if (c1)
        return neuron(locus - 17, &oldNeuron::state);
    // C2 receptors from 59 on reach the neurons from 16 again.
    return neuron(locus < 59 ? locus - 19 : locus - 43, &oldNeuron::state);
}

// Null does not yet mean a bad address: tissues 4 and 5 of organ 1 differ by generation and are
// left to the callers, which report a failure only after trying them.
uint8_t* oldCreature::sharedLocus(bool receptor, int organ, int tissue, int locus) {
    if (organ == 0)
        return brainLocus(receptor, tissue, locus);
    if (organ != 1)
        return nullptr;
    switch (tissue) {
    case 0:
        if (receptor && locus >= 0 && locus <= 6)
            return &ageingLoci[locus];
        // Emitters read the last tissue-1 locus here.
        if (!receptor && locus == 0)
            return &tissue1Loci[8];
        return nullptr;
    // Both sides share these nine bytes; the last is the one tissue 0 gives emitters as locus 0.
    case 1: return locus >= 0 && locus <= 8 ? &tissue1Loci[locus] : nullptr;
    case 2:
        if (locus == 0)
            return &tissue2Locus0;
        // Locus 0 is one byte for both sides, but locus 1 has separate storage for receptors and
        // emitters.
        if (locus == 1)
            return receptor ? &tissue2ReceptorLocus1 : &tissue2EmitterLocus1;
        return nullptr;
    case 3: return locus == 0 ? &deathLocus : nullptr;
    default: return nullptr;
    }
}

uint8_t* c1Creature::getLocusPointer(bool receptor, int organ, int tissue, int locus) {
    if (uint8_t* shared = sharedLocus(receptor, organ, tissue, locus))
        return shared;
    // The side decides the storage: locus 2 is involuntaryLoci[2] for a receptor and
    // sensorimotorLoci[2] for an emitter. Receptor loci run on into the gaits, so locus 10 is
    // gaitLoci[2].
    if (organ == 1 && tissue == 4) {
        if (receptor && locus >= 0 && locus <= 7)
            return &involuntaryLoci[locus];
        if (receptor && locus >= 8 && locus <= 15)
            return &gaitLoci[locus - 8];
        if (!receptor && locus >= 0 && locus <= 5)
            return &sensorimotorLoci[locus];
    } else if (organ == 1 && tissue == 5 && locus >= 0 && locus <= 15) {
        return &driveLoci[locus];
    }
    locusFailure("c1Creature", receptor, organ, tissue, locus);
    return nullptr;
}

uint8_t* c2Creature::getLocusPointer(bool receptor, int organ, int tissue, int locus) {
    if (uint8_t* shared = sharedLocus(receptor, organ, tissue, locus))
        return shared;
    if (organ == 1 && tissue == 4) {
        if (receptor && locus >= 0 && locus <= 7)
            return &involuntaryLoci[locus];
        // C2 has sixteen gait loci against C1's eight, so the last one, locus 23, is gaitLoci[15].
        if (receptor && locus >= 8 && locus <= 23)
            return &gaitLoci[locus - 8];
        if (!receptor && locus >= 0 && locus <= 13)
            return &sensorimotorLoci[locus];
    } else if (organ == 1 && tissue == 5 && locus >= 0 && locus <= 16) {
        return &driveLoci[locus];
    }
    locusFailure("c2Creature", receptor, organ, tissue, locus);
    return nullptr;
}

float* c2eCreature::brainLocus(int tissue) {
    // An empty lobe has no neuron 0 to point into, so it gives null just as a missing brain or
    // lobe does.
    c2eLobe* lobe = brain ? brain->lobeByTissue(static_cast<unsigned int>(tissue)) : nullptr;
    if (!lobe || lobe->getNoNeurons() == 0)
        return nullptr;
    return &lobe->getNeuron(0).variables[0];
}

// The c2e loci are floats and do not go through sharedLocus. The branches only set found, so an
// address that matches nothing ends in the one message at the bottom and a null result.
float* c2eCreature::getLocusPointer(bool receptor, int organ, int tissue, int locus) {
    float* found = nullptr;
    if (organ == 0) {
        found = brainLocus(tissue);
    } else if (organ == 1) {
        switch (tissue) {
        case 0:
            if (receptor && locus >= 0 && locus <= 6)
                found = &ageingLoci[locus];
            else if (!receptor && locus == 0)
                found = &tissue0EmitterLocus;
            break;
        case 1:
            if (locus >= 0 && locus <= 31)
                found = &tissue1Loci[locus];
            break;
        case 2:
            // Receptors reach only the upper four.
            if (receptor && locus >= 0 && locus <= 3)
                found = &tissue2Loci[locus + 2];
            else if (!receptor && locus >= 0 && locus <= 5)
                found = &tissue2Loci[locus];
            break;
        case 3:
            if (locus == 0)
                found = &deathLocus;
            break;
        // Emitters also reach the storage that receptors use: emitter locus 14 is the same float
        // as receptor locus 0, and emitter locus 22 the same as receptor locus 8.
        case 4:
            if (receptor && locus >= 0 && locus <= 7)
                found = &involuntaryLoci[locus];
            else if (receptor && locus >= 8 && locus <= 23)
                found = &gaitLoci[locus - 8];
            else if (!receptor && locus >= 0 && locus <= 13)
                found = &sensorimotorLoci[locus];
            else if (!receptor && locus >= 14 && locus <= 21)
                found = &involuntaryLoci[locus - 14];
            else if (!receptor && locus >= 22 && locus <= 37)
                found = &gaitLoci[locus - 22];
            break;
        case 5:
            if (locus >= 0 && locus <= 19)
                found = &drives[locus];
            break;
        default: break;
        }
    }
    if (!found)
        std::cout << "c2eCreature::getLocusPointer failed to interpret locus (" << organ << ", " << tissue
                  << ", " << locus << ") of " << (receptor ? "receptor" : "emitter") << std::endl;
    return found;
}
