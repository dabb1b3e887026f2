// The skeletal creature: its slots, body genes, poses, gaits, layout, drawing and clicks.
#include "creatures/SkeletalCreature.h"

#include "backends/RenderTarget.h"
#include "caos/caosException.h"
#include "creatures/Creature.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "images/creaturesImage.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {
// One row of the slot table; the row's index is the slot number used throughout. A parent's row
// must come before its children's, because recomputeSkeleton places the parts in one pass in slot
// order.
struct SlotInfo {
    char letter;
    /// -1 for the body, the root.
    int parent;
    unsigned int parentPoint;
    /// The appearance gene region that serves the part.
    unsigned int region;
};

// A part hangs from its parent's attachment point by its own point 0.
constexpr SlotInfo slotTable[SkeletalCreature::maxParts] = {
    {'b', -1, 0, 1}, {'a', 0, 0, 0}, {'c', 0, 1, 2}, {'f', 0, 2, 2}, {'i', 0, 3, 3}, {'k', 0, 4, 3},
    {'m', 0, 5, 4},  {'d', 2, 1, 2}, {'g', 3, 1, 2}, {'j', 4, 1, 3}, {'l', 5, 1, 3}, {'e', 7, 1, 2},
    {'h', 8, 1, 2},  {'n', 6, 1, 4}, {'o', 1, 2, 0}, {'p', 1, 3, 0}, {'q', 1, 4, 0},
};

// Back to front, by facing direction.
constexpr const char* partDrawingOrder[4] = {
    "mncdeijboaqpkfglh",
    "mnfghklbpaqocdeij",
    "mncijkfdglbehqopa",
    "cijaopqkfdglehbmn",
};

// The parts a pose string gives, in its order after the direction character.
constexpr const char* poseStringParts = "abcdefghijklmn";

// The result maxParts means no such letter; slotUsed refuses it, so callers that ask slotUsed
// first never index an array with it.
unsigned int slotOfLetter(char letter) {
    for (unsigned int s = 0; s < SkeletalCreature::maxParts; s++)
        if (slotTable[s].letter == letter)
            return s;
    return SkeletalCreature::maxParts;
}

// The direction a direction digit of a pose string sets; -1 keeps the direction.
int directionOfDigit(int digit) {
    // The digits do not match the direction numbers: digit 0 is the back view (3), 1 the front
    // (2), and 2 and 3 are the side views 0 and 1.
    switch (digit) {
    case 0: return 3;
    case 1: return 2;
    case 2: return 0;
    case 3: return 1;
    default: return -1;
    }
}

void poseWarning(const std::string& what, char c, const std::string& pose) {
    std::cerr << "internal warning: SkeletalCreature::setPose didn't understand " << what << c << " in pose '"
              << pose << "'." << std::endl;
}
} // namespace

// The skeleton part.

SkeletonPart::SkeletonPart(SkeletalCreature* c) : AnimatablePart(c, 0, 0, 0, 0), creature(c) {}

void SkeletonPart::partRender(RenderTarget* target, int32_t x, int32_t y) {
    creature->render(target, x, y);
}

int32_t SkeletonPart::getWidth() {
    return static_cast<int32_t>(creature->getBodyWidth());
}

int32_t SkeletonPart::getHeight() {
    return static_cast<int32_t>(creature->getBodyHeight());
}

// Goes through the gene lookup, so a pose given to the part also ends the current gait and the
// walking.
void SkeletonPart::setPose(unsigned int pose) {
    creature->setPoseGene(pose);
}

// The creature.

SkeletalCreature::SkeletalCreature(unsigned char family) : Agent(family, 0, 0, 0) {
    zorder = 1500;
    skeleton = std::make_unique<SkeletonPart>(this);
    if (engine.version == 1) {
        attr = 70;
    } else if (engine.version == 2) {
        attr = 198;
        size = caosVar(int32_t(224));
        rest = caosVar(int32_t(70));
        accg = caosVar(int32_t(15));
        aero = caosVar(int32_t(10));
    }
}

SkeletalCreature::~SkeletalCreature() = default;

// Slots 14 to 16, which hang from the head, exist only in the game type with 17 parts.
unsigned int SkeletalCreature::partCount() {
    return engine.gametype == "cv" ? 17 : 14;
}

bool SkeletalCreature::slotUsed(unsigned int slot) {
    if (slot >= partCount())
        return false;
    // Slots 6 and 13 are the tail parts m and n. They lie inside partCount, so a loop over the
    // slots has to ask slotUsed as well.
    return !(engine.version == 1 && (slot == 6 || slot == 13));
}

char SkeletalCreature::partLetter(unsigned int slot) {
    return slot < maxParts ? slotTable[slot].letter : '?';
}

// Species and sex share the first character. Species 1, sex 1, stage 2 and variant 3 give "523" in
// C1 and "52d" in the other games.
std::string SkeletalCreature::bodyPartStem(int stage, int sex, int species, int variant) {
    std::string stem;
    stem += static_cast<char>('0' + species + 4 * sex);
    stem += static_cast<char>('0' + stage);
    stem += static_cast<char>((engine.version == 1 ? '0' : 'a') + variant);
    return stem;
}

int32_t SkeletalCreature::bodyDataValue(unsigned int slot, unsigned int point, unsigned int axis) const {
    // Gene and script numbers reach here: anything outside the table reads as 0.
    if (slot >= partCount() || point >= static_cast<unsigned int>(attData::maxPoints))
        return 0;
    // The pose frame picks the line of the table, on which x and y alternate: the y of point 3 is
    // at index 7.
    const uint32_t frame = poses[slot];
    if (frame >= static_cast<uint32_t>(attData::maxLines))
        return 0;
    return bodyData[slot].positions[frame][point * 2 + axis];
}

// Adds the point's place inside the sprite, the part's place relative to the body and the layout
// shift. The guard is repeated here so that a refused slot gives a plain 0 and never indexes
// partPositions.
int32_t SkeletalCreature::attachPointX(unsigned int slot, unsigned int point) const {
    if (slot >= partCount() || point >= static_cast<unsigned int>(attData::maxPoints))
        return 0;
    return bodyDataValue(slot, point, 0) + partPositions[slot].first + layoutX;
}

int32_t SkeletalCreature::attachPointY(unsigned int slot, unsigned int point) const {
    if (slot >= partCount() || point >= static_cast<unsigned int>(attData::maxPoints))
        return 0;
    return bodyDataValue(slot, point, 1) + partPositions[slot].second + layoutY;
}

Point SkeletalCreature::carryPoint() {
    return Point(static_cast<float>(attachPointX(9, 1)), static_cast<float>(attachPointY(9, 1)));
}

// Counts frames as render does for version 3: closed eyes add 16 and each expression 32, so
// expression 2 with closed eyes is 25 + 64 = 89.
uint32_t SkeletalCreature::facePose() const {
    return (eyesClosed ? 25u : 9u) + 32u * expression;
}

// Takes the first head gene in genome order, whether or not it has been expressed, and always
// names stage 0. Outside C1, a female of species 0 and breed 2 gives "a40c".
std::string SkeletalCreature::faceSpriteName() const {
    const Creature* c = getCreature();
    const creatureAppearanceGene* head = nullptr;
    if (c) {
        for (const std::unique_ptr<gene>& g : c->getGenome()->genes) {
            auto* a = dynamic_cast<const creatureAppearanceGene*>(g.get());
            if (a && a->part == 0) {
                head = a;
                break;
            }
        }
    }
    // The failed assertion throws, so below this point both the gene and the model exist.
    if (!head)
        caos_assert(false);
    std::string name(1, 'a');
    name += bodyPartStem(0, c->isFemale() ? 1 : 0, head->species, head->breed);
    return name;
}

// The order matters: the layout made by resetPartPoses needs the body data that loadBodyParts
// reads. The agent is already in the world when loading can throw, so whoever calls this has to
// remove it after a failure.
void SkeletalCreature::finishInit() {
    Agent::finishInit();
    expressBodyGenes();
    loadBodyParts();
    resetPartPoses(0);
}

// Unlike finishInit, this keeps the current direction and poses and only lays the new parts out
// again.
void SkeletalCreature::onLifeStageChange() {
    if (!getCreature())
        return;
    expressBodyGenes();
    loadBodyParts();
    recomputeSkeleton();
}

// Walks the genome in order, so of two genes for the same region or number the later one wins. The
// tables keep plain pointers to genes the genome owns, so they hold good only as long as those
// genes do.
void SkeletalCreature::expressBodyGenes() {
    const Creature* c = getCreature();
    if (!c)
        return;
    // Nothing is cleared: what earlier stages set stays until a later gene replaces it.
    for (const std::unique_ptr<gene>& g : c->getGenome()->genes) {
        // Appearance, pose and gait are creature genes (type 2) of subtypes 2 to 4; testing
        // the numbers first spares the casts for every other gene.
        if (g->type() != 2 || g->subtype() < 2 || g->subtype() > 4 || !c->geneExpressesNow(*g))
            continue;
        if (auto* a = dynamic_cast<const creatureAppearanceGene*>(g.get())) {
            if (a->part < 6)
                appearance[a->part] = a;
        } else if (auto* p = dynamic_cast<const creaturePoseGene*>(g.get())) {
            poseGenes[p->poseNumber] = p;
        } else if (auto* gait = dynamic_cast<const creatureGaitGene*>(g.get())) {
            gaitGenes[gait->gait] = gait;
        }
    }
}

void SkeletalCreature::resetPartPoses(uint32_t frame) {
    direction = 0;
    poses.fill(frame);
    recomputeSkeleton();
}

// Places the parts, shifts the layout, moves the agent to hold its foot still, and only then picks
// the down foot anew. It has to run after any change to the poses or body data, as the attachment
// points are read from its results.
void SkeletalCreature::recomputeSkeleton() {
    int32_t smallestX = 0, smallestY = 0;
    for (unsigned int s = 0; s < partCount(); s++) {
        if (!slotUsed(s))
            continue;
        if (slotTable[s].parent < 0) {
            partPositions[s] = {0, 0};
            continue;
        }
        const auto parent = static_cast<unsigned int>(slotTable[s].parent);
        const unsigned int point = slotTable[s].parentPoint;
        // The part is put where its own point 0 meets the parent's point. With the parent at x 10,
        // the parent's point at 5 and the part's point 0 at 2, the part goes to x 13.
        const int32_t px =
            partPositions[parent].first + bodyDataValue(parent, point, 0) - bodyDataValue(s, 0, 0);
        const int32_t py =
            partPositions[parent].second + bodyDataValue(parent, point, 1) - bodyDataValue(s, 0, 1);
        partPositions[s] = {px, py};
        smallestX = std::min(smallestX, px);
        smallestY = std::min(smallestY, py);
    }
    // The body sits at 0, 0, so the smallest values are never above 0. A leftmost part at -12
    // gives a shift of 12, which brings it to 0.
    layoutX = -smallestX;
    layoutY = -smallestY;

    // The down foot stays where it was in the world while the body moves about it.
    if (!carriedby && !invehicle && downFootKnown) {
        // This is still the foot chosen by the previous layout, the one whose point was stored, so
        // it must be read before firstFootDown changes. If its point goes from 30 to 34, the agent
        // moves by -4.
        const unsigned int foot = downFoot();
        moveTo(x - static_cast<float>(attachPointX(foot, 1) - downFootPointX),
               y - static_cast<float>(attachPointY(foot, 1) - downFootPointY));
    }

    // The y axis points down, so the foot with the larger y is the lower one and becomes the down
    // foot. On a tie it is the second foot.
    const int32_t firstY = attachPointY(firstFoot, 1), secondY = attachPointY(secondFoot, 1);
    firstFootDown = secondY < firstY;
    const unsigned int foot = downFoot();
    downFootPointX = attachPointX(foot, 1);
    downFootPointY = attachPointY(foot, 1);
    downFootKnown = true;

    bodyWidth = 50;
    bodyHeight = static_cast<uint32_t>(std::max(0, std::max(firstY, secondY)));
}

// Each direction has four frames: pose 2 in direction 1 is frame 6. In the old games directions 2
// and 3 give frames 8 and 9 whatever the pose.
uint32_t SkeletalCreature::poseFrame(unsigned int pose) const {
    if (engine.version == 3 || direction < 2)
        return pose + 4 * direction;
    // The old games have one frame each for the front and back views.
    return direction + 6;
}

unsigned int SkeletalCreature::lookPose() const {
    const Creature* c = getCreature();
    std::shared_ptr<Agent> target = c ? c->getFocus().lock() : nullptr;
    if (!target)
        return 1;
    // Larger y is further down. With the head at 100, a focus at 131 gives pose 0, one at 65 gives
    // 2 and one at 29 gives 3. The test for 70 must come before the one for 30, which it also
    // satisfies.
    const float head = y + static_cast<float>(attachPointY(1, 0));
    const float focus = target->y;
    if (focus > head + 30)
        return 0;
    if (focus < head - 70)
        return 3;
    if (focus < head - 30)
        return 2;
    return 1;
}

void SkeletalCreature::setPose(const std::string& pose) {
    if (pose.empty())
        return;
    const char d = pose[0];
    int newDirection = -1;
    if (d >= '0' && d <= '3') {
        newDirection = directionOfDigit(d - '0');
    } else if (d == 'X') {
    } else if (d == '?') {
        newDirection = directionOfDigit(getFaceCode());
    } else if (d == '!') {
        // Indexed by face code, which is numbered like the direction digits: code 0 means the back
        // view, so its opposite is direction 2, the front. A code outside 0 to 3 keeps the
        // direction.
        static constexpr int opposite[4] = {2, 3, 1, 0};
        const int face = getFaceCode();
        if (face >= 0 && face <= 3)
            newDirection = opposite[face];
    } else {
        poseWarning("direction ", d, pose);
    }
    // Set before the parts are read, because poseFrame works out their frames from the direction.
    if (newDirection >= 0)
        direction = static_cast<unsigned int>(newDirection);

    const bool villageHead = engine.gametype == "cv";
    // One direction character and 14 parts make 15, which keeps the index inside poseStringParts.
    // A shorter string leaves the remaining parts as they are.
    const size_t end = std::min<size_t>(pose.size(), 15);
    for (size_t i = 1; i < end; i++) {
        const char c = pose[i];
        const unsigned int slot = slotOfLetter(poseStringParts[i - 1]);
        uint32_t frame;
        if (c >= '0' && c <= '3') {
            frame = poseFrame(static_cast<unsigned int>(c - '0'));
        } else if (c == '4') {
            // A front-view frame whatever the current direction: the same one poseFrame gives for
            // pose 2 in direction 2.
            frame = engine.version == 3 ? 10 : 8;
        } else if (c == 'X') {
            continue;
        } else if (c == '?') {
            frame = poseFrame(lookPose());
        } else {
            poseWarning("", c, pose);
            continue;
        }
        if (!slotUsed(slot))
            continue;
        poses[slot] = frame;
        // The head's extras follow the head and the tail follows the body, unless their own
        // characters (after the body's) say otherwise.
        if (villageHead && slot == 1)
            poses[14] = poses[15] = poses[16] = frame;
        if (villageHead && slot == 0)
            poses[6] = poses[13] = frame;
    }
    recomputeSkeleton();
}

// An unknown number changes nothing, so the current gait goes on.
void SkeletalCreature::setPoseGene(unsigned int n) {
    auto it = poseGenes.find(n);
    if (it == poseGenes.end())
        return;
    currentGait = nullptr;
    stopWalking();
    setPose(it->second->pose);
}

// Asking for the gait already being walked does nothing, which lets tick call this each time
// without sending the gait back to its first step.
void SkeletalCreature::setGaitGene(unsigned int n) {
    auto it = gaitGenes.find(n);
    if (it == gaitGenes.end() || it->second == currentGait)
        return;
    currentGait = it->second;
    gaitStep = 0;
    skeleton->animation.clear();
}

// A gait has up to eight poses and a 0 ends it early: poses 3, 5, 0 are walked as 3, 5, 3, 5. A
// gait that starts with 0 does not move the body.
void SkeletalCreature::gaitTick() {
    if (!currentGait)
        return;
    unsigned int pose = currentGait->poses[gaitStep];
    if (pose == 0) {
        if (gaitStep == 0)
            return;
        gaitStep = 0;
        pose = currentGait->poses[0];
    }
    // Uses the pose string directly, since setPoseGene would drop the gait. A number without a
    // pose gene still uses up its step.
    auto it = poseGenes.find(pose);
    if (it != poseGenes.end())
        setPose(it->second->pose);
    gaitStep = (gaitStep + 1) % 8;
}

void SkeletalCreature::tick() {
    Agent::tick();
    if (paused || isDying())
        return;
    tickCreature();
    if (const Creature* c = getCreature())
        eyesClosed = c->isAsleep() || !c->isAlive();

    // The counter starts at 0, so the first tick that gets here makes it 1 and goes on to walk.
    walkCounter++;
    // Walking and standing on the floor happen on every other tick.
    if (walkCounter % 2 == 0)
        return;

    const Creature* c = getCreature();
    if (!eyesClosed && !(c && c->isZombie())) {
        if (isApproaching()) {
            if (std::shared_ptr<Agent> target = getApproachTarget().lock())
                setFaceCode(x > target->x ? 3 : 2);
        }
        if (isWalking() || isApproaching()) {
            if (c)
                setGaitGene(c->strongestGait());
            gaitTick();
        }
        // Cleared after each walking tick, so an approach goes on only if it is asked for again.
        setApproaching(false);
    }

    // Sleeping, dead and zombie creatures skip the walking above but still get here, so their foot
    // keeps to the floor. In C1 this holds even while falling.
    if ((engine.version == 1 || !falling) && !carriedby && !invehicle)
        footPhysics();
    else
        downFootRoom.reset();
}

// The click is in world coordinates. For a body 100 high, 49 below the top gives 1 and 50 gives 0.
int SkeletalCreature::handleClick(float, float clicky) {
    return clicky - y < static_cast<float>(bodyHeight) / 2.0f ? 1 : 0;
}

CompoundPart* SkeletalCreature::part(unsigned int) {
    return skeleton.get();
}

void SkeletalCreature::setZOrder(int32_t plane) {
    Agent::setZOrder(plane);
    skeleton->zapZOrder();
    skeleton->addZOrder();
}

void SkeletalCreature::render(RenderTarget* target, int32_t x0, int32_t y0) {
    // Looking it up creates it empty. Only a number is compared: an empty or text value
    // cannot equal 1, and comparing it would throw in the middle of drawing.
    const caosVar& mirrorSetting = world.variables["engine_mirror_creature_body_parts"];
    const bool mirror = mirrorSetting.hasDecimal() && mirrorSetting == caosVar(int32_t(1));
    // A frame set covers every frame poseFrame can give: 0 to 15 in version 3, 0 to 9 in the old
    // games. An expression takes two sets, one with open and one with closed eyes.
    const uint32_t setSize = engine.version == 3 ? 16 : 10;
    const uint32_t expressionSize = engine.version == 3 ? 32 : 20;
    for (const char* p = partDrawingOrder[direction & 3]; *p; p++) {
        const unsigned int slot = slotOfLetter(*p);
        if (!slotUsed(slot))
            continue;
        // Wide enough that no expression or frame set wraps round to a frame that exists.
        uint64_t frame = poses[slot];
        bool mirrored = false;
        // Frames 4 to 7 are the side view of direction 1, drawn here as frames 0 to 3 flipped: 6
        // becomes a mirrored 2. This must come before the set offsets are added, as it tests the
        // bare pose frame.
        if (mirror && frame >= 4 && frame <= 7 && slot != 14 && slot != 15) {
            frame -= 4;
            mirrored = true;
        }
        if (slot == 0)
            frame += uint64_t(setSize) * bodyFrameSet;
        // In version 3, pose frame 9 with closed eyes and expression 1 gives 9 + 16 + 32 = 57.
        if (slot == 1)
            frame += (eyesClosed ? setSize : 0) + uint64_t(expressionSize) * expression;
        const std::shared_ptr<creaturesImage>& sprite = sprites[slot];
        // A frame that genes or scripts pushed past the sprite's end is not drawn.
        if (sprite && frame < sprite->numframes())
            target->renderImage(sprite, static_cast<unsigned>(frame), x0 + partX(slot), y0 + partY(slot),
                                skeleton->has_alpha, skeleton->alpha, mirrored, false);
        if (displaycore) {
            constexpr uint32_t colour = 0xff0000cc;
            for (unsigned int point = 0; point < 2; point++) {
                const int32_t cx = x0 + attachPointX(slot, point), cy = y0 + attachPointY(slot, point);
                target->renderLine(cx - 3, cy, cx + 3, cy, colour);
                target->renderLine(cx, cy - 3, cx, cy + 3, colour);
            }
        }
    }
}

std::shared_ptr<SkeletalCreature> hatchOldCreature(const std::shared_ptr<genomeFile>& genome, bool female,
                                                   const std::string& path) {
    auto body = std::make_shared<SkeletalCreature>(4);
    std::unique_ptr<Creature> model;
    if (engine.version == 1)
        model = std::make_unique<c1Creature>(genome, female, 0, body.get());
    else
        model = std::make_unique<c2Creature>(genome, female, 0, body.get());
    // The model must be attached before finishInit: without it expressBodyGenes returns at once
    // and no body gene is taken.
    body->attachCreature(std::move(model));
    try {
        body->finishInit();
    } catch (...) {
        // The body entered the world before its parts failed to load.
        body->kill();
        throw;
    }
    // The genome is put in its slot and registered only once the body has loaded, so a failed
    // hatching makes no moniker.
    body->genome_slots[0] = genome;
    std::string made = world.newMonikerForGenome(genome, path, AgentRef(body));
    world.history.getMoniker(made).setBorn(AgentRef(body));
    return body;
}
