// The sample Norn's genes, written gene by gene:
// - body: a Norn of species 0 and variant 0 in every region, its poses (standing, facing the
//   viewer, sleeping, eating, and eight steps of walking) and a walking gait;
// - brain: drive and vision lobes feeding decision and attention lobes through tracts, each
//   lobe placed on its own spot of the brain viewer's grid;
// - biochemistry: one organ that burns glucose into energy, makes the creature sleepy and
//   bored while awake and rests it while asleep, makes it hungry as its glucose runs low and
//   draws on its glycogen then; and the stimuli its scripts give it for eating, walking and
//   bumping into walls.
// The chemicals' numbers, names and graphing groups come from one table, so that the catalogue
// names exactly the chemicals the genes use.
#include "nornGenome.h"

#include "support/genomeWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using namespace testsupport;

namespace sample {
namespace {

// The chemicals of the sample Norn. ATP and ADP, the drive chemicals (148 + drive) and the
// injury chemical are the engine's own; the others are the sample's choice.
enum Chemical : uint8_t {
    glucose = 3,
    glycogen = 4,
    fat = 10,
    atp = 35,
    adp = 36,
    glucagon = 112,
    sleepase = 113,
    injury = 127,
    hungerForCarbohydrate = 150,
    sleepiness = 155,
    boredom = 159,
    waitDrive = 167,
};

// Drives, by their number in the drive lobe and the drive loci.
enum Drive : uint8_t { driveHunger = 2, driveSleepiness = 7, driveBoredom = 11, driveWait = 19 };

struct NamedChemical {
    int number;
    const char* name;
    /// The graphing group, or none for a chemical that is only named.
    const char* group;
};

const NamedChemical namedChemicals[] = {
    {glucose, "Glucose", "Nutrients"},
    {glycogen, "Glycogen", "Nutrients"},
    {fat, "Fat", "Nutrients"},
    {atp, "ATP", "Energy"},
    {adp, "ADP", "Energy"},
    {glucagon, "Glucagon", "Hormones"},
    {sleepase, "Sleepase", "Hormones"},
    {injury, "Injury", nullptr},
    {148, "Pain", nullptr},
    {149, "Hunger for protein", nullptr},
    {hungerForCarbohydrate, "Hunger for carbohydrate", "Drives"},
    {151, "Hunger for fat", nullptr},
    {152, "Coldness", nullptr},
    {153, "Hotness", nullptr},
    {154, "Tiredness", nullptr},
    {sleepiness, "Sleepiness", "Drives"},
    {156, "Loneliness", nullptr},
    {157, "Crowdedness", nullptr},
    {158, "Fear", nullptr},
    {boredom, "Boredom", "Drives"},
    {160, "Anger", nullptr},
    {161, "Sex drive", nullptr},
    {162, "Comfort", nullptr},
    {163, "Up", nullptr},
    {164, "Down", nullptr},
    {165, "Exit", nullptr},
    {166, "Enter", nullptr},
    {waitDrive, "Wait", "Drives"},
    {212, "Pre-REM", nullptr},
    {213, "REM", nullptr},
};

const char* const chemicalGroups[] = {"Drives", "Energy", "Hormones", "Nutrients"};

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

std::string u16be(unsigned v) {
    return bytes({int(v >> 8), int(v & 0xFF)});
}

std::string gene(int type, int subtype, const std::string& body) {
    return birthGeneRecord(3, type, subtype, body);
}

// Brain rules: 16 entries of opcode, operand type and operand.
using RuleEntry = std::array<uint8_t, 3>;

enum Operand : uint8_t {
    accumulator = 0,
    dendrite = 2,
    neuron = 3,
    spareNeuron = 4,
    randomNumber = 5,
    one = 10,
    fraction = 11, // the operand over 248
};

enum Opcode : uint8_t {
    storeZero = 1,
    storeClamped = 2,
    load = 3,
    ifGreater = 6,
    add = 16,
    multiply = 19,
    tendRate = 24,
    storeTended = 35,
    claimSpare = 31,
    feedNeuron = 51,
};

std::string svRule(std::initializer_list<RuleEntry> entries) {
    std::string rule;
    for (const RuleEntry& e : entries)
        rule += bytes({e[0], e[1], e[2]});
    rule.resize(48, '\0');
    return rule;
}

// A lobe that shows its input: variable 0 := the input.
const std::string showInput = svRule({{storeClamped, neuron, 0}});

// A lobe whose neurons compete: each takes its input and what the tracts brought it (variable
// 1), adds a little noise, moves its variable 0 a twentieth of the way there (so that it
// changes its mind slowly), and claims the spare neuron when it is then above the spare
// neuron's.
const std::string compete = svRule({
    {add, neuron, 1},
    {storeZero, neuron, 1},
    {storeClamped, neuron, 2},
    {load, randomNumber, 0},
    {multiply, fraction, 62},
    {add, neuron, 2},
    {tendRate, fraction, 236},
    {storeTended, neuron, 0},
    {load, neuron, 0},
    {ifGreater, spareNeuron, 0},
    {claimSpare, accumulator, 0},
});

// Tract dendrites weigh 1, or between 0.5 and 1 at random, and pass the source's variable 0
// times their weight on to the destination's variable 1.
const std::string fullWeight = svRule({{load, one, 0}, {storeClamped, dendrite, 0}});
const std::string randomWeight = svRule({
    {load, randomNumber, 0},
    {multiply, fraction, 124},
    {add, fraction, 124},
    {storeClamped, dendrite, 0},
});
const std::string passWeighted = svRule({{multiply, dendrite, 0}, {feedNeuron, one, 0}});

std::string lobeGene(const char* id, unsigned updateTime, unsigned x, unsigned y, int width, int height,
                     std::array<int, 3> colour, int tissue, const std::string& updateRule) {
    std::string body(id, 4);
    body += u16be(updateTime) + u16be(x) + u16be(y);
    body += bytes({width, height, colour[0], colour[1], colour[2], 0, tissue, 0});
    body += std::string(7, '\0');
    body += std::string(48, '\0') + updateRule;
    return gene(0, 0, body);
}

/// A tract joining source neurons `from`..`to` of one lobe to neurons of another one by one.
std::string tractGene(const char* source, unsigned from, unsigned to, const char* destination,
                      unsigned destinationFrom, unsigned destinationTo, const std::string& weightRule) {
    std::string body = u16be(2) + std::string(source, 4) + u16be(from) + u16be(to) + u16be(1);
    body += std::string(destination, 4) + u16be(destinationFrom) + u16be(destinationTo) + u16be(1);
    body += bytes({0, 0, 0, 0, 0}) + std::string(5, '\0');
    return gene(0, 2, body + weightRule + passWeighted);
}

std::string organGene(int clockRate, int lifeForce) {
    return gene(3, 0, bytes({clockRate, 0, lifeForce, 0, 0}));
}

enum ReceptorFlags { receptorInverted = 1 };
enum EmitterFlags { emitterInverted = 4 };

std::string receptorGene(int organ, int tissue, int locus, int chemical, int threshold, int nominal, int gain,
                         int flags = 0) {
    return gene(1, 0, bytes({organ, tissue, locus, chemical, threshold, nominal, gain, flags}));
}

std::string emitterGene(int organ, int tissue, int locus, int chemical, int threshold, int gain,
                        int flags = 0) {
    return gene(1, 1, bytes({organ, tissue, locus, chemical, threshold, 0, gain, flags}));
}

/// amount1 x reactant1 + amount2 x reactant2 -> amount3 x product1 + amount4 x product2; a
/// rate of 0 is the fastest.
std::string reactionGene(std::array<int, 2> reactant1, std::array<int, 2> reactant2,
                         std::array<int, 2> product1, std::array<int, 2> product2, int rate) {
    return gene(1, 2,
                bytes({reactant1[0], reactant1[1], reactant2[0], reactant2[1], product1[0], product1[1],
                       product2[0], product2[1], rate}));
}

/// A stimulus changing one drive by about `amount` (-1 to 1) at full strength.
std::string stimulusGene(int number, int drive, double amount) {
    const int level = static_cast<int>((amount + 1) / 0.008064516 + 0.5);
    return gene(2, 0, bytes({number, 0, 0, 0, 0, drive, level, 255, 0, 255, 0, 255, 0}));
}

// Poses: the direction character, then the parts a (head) to n (tail tip); the 16th
// character is not read.
struct Leg {
    char thigh, shin, foot;
};
struct Arm {
    char upper, lower;
};

std::string poseString(char direction, char head, char body, Leg first, Leg second, Arm firstArm,
                       Arm secondArm, char tailRoot, char tailTip) {
    return {direction,       head,           body,           first.thigh,
            first.shin,      first.foot,     second.thigh,   second.shin,
            second.foot,     firstArm.upper, firstArm.lower, secondArm.upper,
            secondArm.lower, tailRoot,       tailTip,        'X'};
}

std::string poseGene(int number, const std::string& pose) {
    return gene(2, 3, static_cast<char>(number) + pose);
}

// Pose genes the scripts and the gait use.
enum PoseNumber { standingPose = 1, sleepingPose = 2, turningPose = 3, eatingPose = 4, firstStep = 10 };

/// One step of the walk: each leg goes through eight phases, the second four behind the first;
/// each arm swings with the other side's leg.
std::string walkingPose(int step) {
    static const Leg phases[8] = {{'0', '1', '1'}, {'1', '1', '1'}, {'2', '1', '1'}, {'3', '2', '2'},
                                  {'3', '3', '2'}, {'2', '3', '1'}, {'1', '3', '1'}, {'0', '2', '0'}};
    static const Arm swing[4] = {{'1', '1'}, {'2', '2'}, {'2', '2'}, {'3', '3'}};
    const Leg first = phases[step], second = phases[(step + 4) % 8];
    const bool even = step % 2 == 0;
    // '?': the direction the creature faces, and the head looking at what it attends to.
    return poseString('?', '?', '1', first, second, swing[second.thigh - '0'], swing[first.thigh - '0'],
                      even ? '1' : '2', even ? '2' : '1');
}

std::string bodyGenes() {
    std::string genes;
    for (uint8_t region = 0; region < 5; region++)
        genes += appearanceGeneRecord(3, region, 0, 0);
    const Leg standingLeg{'1', '1', '1'}, backLeg{'2', '1', '1'}, straight{'2', '2', '1'},
        sitting{'0', '0', '0'};
    const Arm hanging{'2', '2'}, toMouth{'0', '0'};
    genes +=
        poseGene(standingPose, poseString('?', '?', '2', standingLeg, backLeg, hanging, hanging, '1', '1'));
    genes += poseGene(sleepingPose, poseString('1', '0', '0', sitting, sitting, hanging, hanging, '3', '3'));
    genes += poseGene(turningPose, poseString('1', '1', '2', straight, straight, hanging, hanging, '1', '1'));
    genes += poseGene(eatingPose, poseString('1', '1', '0', sitting, sitting, toMouth, toMouth, '1', '1'));
    std::string gait(1, '\0');
    for (int step = 0; step < 8; step++) {
        genes += poseGene(firstStep + step, walkingPose(step));
        gait += static_cast<char>(firstStep + step);
    }
    // Gait 0: the one walked while every gait locus is 0.
    genes += gene(2, 4, gait);
    return genes;
}

std::string brainGenes() {
    std::string genes;
    // On the viewer's grid: drives top left, decisions top right, vision below the drives and
    // attention below the decisions.
    genes += lobeGene("driv", 1, 0, 0, 5, 4, {255, 160, 60}, 1, showInput);
    genes += lobeGene("visn", 1, 0, 7, 5, 2, {90, 170, 255}, 2, showInput);
    genes += lobeGene("attn", 3, 12, 7, 5, 2, {220, 110, 240}, 3, compete);
    genes += lobeGene("decn", 3, 12, 1, 7, 2, {90, 230, 110}, 4, compete);
    // Each thing seen draws attention to itself; each drive urges the decisions that ease it
    // (by their neurons: 0 quiescent, 9 rest, 10 and 11 travel west and east, 12 eat).
    genes += tractGene("visn", 0, 9, "attn", 0, 9, randomWeight);
    genes += tractGene("driv", driveHunger, driveHunger, "decn", 12, 12, fullWeight);
    genes += tractGene("driv", driveSleepiness, driveSleepiness, "decn", 9, 9, fullWeight);
    genes += tractGene("driv", driveBoredom, driveBoredom, "decn", 10, 11, fullWeight);
    genes += tractGene("driv", driveWait, driveWait, "decn", 0, 0, fullWeight);
    return genes;
}

std::string biochemistryGenes() {
    std::string genes;
    // Half-lives: 255 keeps a chemical, lower values lose it faster.
    std::string halfLives(256, static_cast<char>(255));
    halfLives[fat] = static_cast<char>(96);
    halfLives[hungerForCarbohydrate] = static_cast<char>(40);
    halfLives[glucagon] = static_cast<char>(32);
    halfLives[sleepase] = static_cast<char>(16);
    genes += gene(1, 3, halfLives);
    const std::pair<Chemical, int> initial[] = {{fat, 200},     {glucose, 200}, {glycogen, 150},
                                                {atp, 230},     {adp, 25},      {sleepiness, 60},
                                                {boredom, 110}, {waitDrive, 64}};
    for (const auto& [chemical, amount] : initial)
        genes += gene(1, 4, bytes({chemical, amount}));

    // One organ, ticking on every biochemistry step; its genes follow it.
    genes += organGene(255, 255);
    // Respiration: glucose turns spent energy back into energy, a little slower than the
    // creature spends it while it walks.
    genes += reactionGene({1, glucose}, {6, adp}, {6, atp}, {0, 0}, 16);
    // Awake (the asleep locus inverted), the creature grows sleepy and bored; asleep, it makes
    // sleepase, which clears sleepiness.
    genes += emitterGene(1, 4, 1, sleepiness, 0, 1, emitterInverted);
    genes += emitterGene(1, 4, 1, boredom, 0, 2, emitterInverted);
    genes += emitterGene(1, 4, 1, sleepase, 0, 2);
    genes += reactionGene({1, sleepiness}, {1, sleepase}, {0, 0}, {0, 0}, 0);
    // Tissue locus 0 holds the lack of glucose: below a half it makes the creature hungry, below
    // 0.4 it makes glucagon, which releases glucose from glycogen.
    genes += receptorGene(1, 1, 0, glucose, 0, 255, 255, receptorInverted);
    genes += emitterGene(1, 1, 0, hungerForCarbohydrate, 128, 10);
    genes += emitterGene(1, 1, 0, glucagon, 153, 5);
    genes += reactionGene({1, glycogen}, {1, glucagon}, {1, glucose}, {0, 0}, 0);
    // The drives follow their chemicals.
    const std::pair<Drive, Chemical> drives[] = {{driveHunger, hungerForCarbohydrate},
                                                 {driveSleepiness, sleepiness},
                                                 {driveBoredom, boredom},
                                                 {driveWait, waitDrive}};
    for (const auto& [drive, chemical] : drives)
        genes += receptorGene(1, 5, drive, chemical, 0, 0, 255);

    // Stimuli of the scripts: 1 ate, 2 walked a little, 3 bumped into a wall.
    genes += stimulusGene(1, driveHunger, -0.5);
    genes += stimulusGene(2, driveBoredom, -0.016);
    genes += stimulusGene(3, driveBoredom, -0.3);
    return genes;
}

std::string catalogueString(const std::string& text) {
    return "\"" + text + "\"\n";
}

} // namespace

std::string nornGenome() {
    std::string genes = genusGeneRecord(3, 0);
    genes += bodyGenes();
    genes += brainGenes();
    genes += biochemistryGenes();
    return genomeBytes(3, genes);
}

std::string chemicalCatalogue() {
    std::string text =
        "* The sample Norn's chemicals: their names, and the groups the creature grapher lists.\n"
        "* Written by samplegen from the table its genome is written from.\n\n";
    int last = 0;
    for (const NamedChemical& c : namedChemicals)
        last = std::max(last, c.number);
    // Entry k names chemical k; those the table does not name read as the grapher shows any
    // chemical without a name.
    std::vector<std::string> names(size_t(last) + 1);
    for (int k = 1; k <= last; k++)
        names[size_t(k)] = "<" + std::to_string(k) + ">";
    for (const NamedChemical& c : namedChemicals)
        names[size_t(c.number)] = c.name;
    text += "TAG \"chemical_names\"\n";
    for (const std::string& name : names)
        text += catalogueString(name);

    text += "\nTAG \"chemical graphing groups\"\n";
    for (const char* group : chemicalGroups)
        text += catalogueString(group);
    int position = 1;
    for (const char* group : chemicalGroups) {
        text += "\nTAG \"chemical graphing group " + std::to_string(position++) + "\"\n";
        for (const NamedChemical& c : namedChemicals)
            if (c.group && std::string(c.group) == group)
                text += catalogueString(std::to_string(c.number));
    }
    return text;
}

} // namespace sample
