// The skeletal creature: a creature drawn as a skeleton of body-part sprites placed from body
// data files, with poses, gaits, walking and foot physics on the room floors.
#pragma once

#include "creatures/CreatureAgent.h"
#include "world/Agent.h"
#include "world/CompoundPart.h"

#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>

class Room;
class creatureAppearanceGene;
class creatureGaitGene;
class creaturePoseGene;
class SkeletalCreature;
class creaturesImage;

/// The body data of one body part: for each pose frame of its sprite, the points where it
/// hangs from its parent (point 0) and where its children hang from it.
struct attData {
    static constexpr int maxLines = 16, maxPoints = 10;
    /// Per line x, y pairs; whatever a file does not give reads as 0.
    int32_t positions[maxLines][maxPoints * 2] = {};
    /// The number of complete pairs read on each line.
    int32_t pointCounts[maxLines] = {};
    int32_t lineCount = 0;
};

/// Reads a body data file into the table, which starts afresh. Reads at most 16 lines and
/// stops at the first empty one; each line is whitespace-separated decimal integers taken
/// as x, y pairs, at most 10 of them. Never fails: a short file gives fewer lines and points.
void readAttData(std::istream& in, attData& table);

/// The one part of a skeletal creature: it draws the whole skeleton and is as big as it.
class SkeletonPart : public AnimatablePart {
public:
    explicit SkeletonPart(SkeletalCreature* creature);

    void partRender(RenderTarget* target, int32_t x, int32_t y) override;
    int32_t getWidth() override;
    int32_t getHeight() override;
    /// The pose gene of that number.
    void setPose(unsigned int pose) override;
    /// Only stored: the skeleton is not animated frame by frame.
    void setFrameNo(unsigned int index) override { frameno = index; }

private:
    SkeletalCreature* creature;
};

/// A creature's body made of up to 17 body-part sprites, each hanging by its point 0 from an
/// attachment point of its parent. The model is attached afterwards with `attachCreature`,
/// then `finishInit` loads the body.
class SkeletalCreature : public Agent, public CreatureAgent {
public:
    /// Slots of the skeleton; the game decides how many are used (`partCount`).
    static constexpr unsigned int maxParts = 17;
    /// The slots of the feet, whose point 1 stands on the floor.
    static constexpr unsigned int firstFoot = 11, secondFoot = 12;

    explicit SkeletalCreature(unsigned char family);
    ~SkeletalCreature() override;

    Agent* asAgent() override { return this; }
    /// A new life stage brings its own body genes and sprites.
    void onLifeStageChange() override;

    /// Enters the world, then reads the body genes, loads every part and lays it out in
    /// frame 0.
    void finishInit() override;
    void tick() override;
    /// A falling C2 or c2e creature moves by the common physics until it lands; otherwise
    /// its down foot keeps to the floors.
    void physicsTick() override;
    /// The end of the first lower arm.
    Point carryPoint() override;
    /// 1 for a click in the upper half of the body, else 0.
    int handleClick(float clickx, float clicky) override;
    /// The skeleton, whatever the id.
    CompoundPart* part(unsigned int id) override;
    void setZOrder(int32_t plane) override;

    /// 17 in Creatures Village, 14 in the other games.
    static unsigned int partCount();
    /// Whether the slot is drawn and laid out in this game (C1 has no tail).
    static bool slotUsed(unsigned int slot);
    /// The part letter of the slot, the first letter of its file names.
    static char partLetter(unsigned int slot);
    /// The three characters after the part letter in the names of body-part files.
    static std::string bodyPartStem(int stage, int sex, int species, int variant);

    /// Where attachment point `point` of the part in `slot` is in its current pose, relative
    /// to the agent's position. Slots outside the game's skeleton and points from 10 on give 0.
    int32_t attachPointX(unsigned int slot, unsigned int point) const;
    int32_t attachPointY(unsigned int slot, unsigned int point) const;

    /// The head frame the creature faces the player with.
    uint32_t facePose() const;
    /// The head sprite's name at stage 0, from the genome's first head appearance gene;
    /// throws caosException without one.
    std::string faceSpriteName() const;

    /// A pose string: a direction character, then one character per part a to n.
    void setPose(const std::string& pose);
    /// Stops walking and takes the pose gene of that number, when there is one.
    void setPoseGene(unsigned int n);
    /// Starts walking the gait gene of that number from its first step, when there is one
    /// and it is not walked already.
    void setGaitGene(unsigned int n);
    /// One step of the current gait.
    void gaitTick();
    /// Direction 0 and every part in the frame.
    void resetPartPoses(uint32_t frame);
    /// Places every part on its parent, keeping the down foot where it was in the world.
    void recomputeSkeleton();
    /// Takes the appearance, pose and gait genes that switch on now.
    void expressBodyGenes();
    /// Finds and reads every part's sprite and body data; throws creaturesException when a
    /// part has none.
    void loadBodyParts();
    /// Draws the parts in the direction's order; (x, y) is the agent's position on the target.
    void render(RenderTarget* target, int32_t x, int32_t y);
    /// Keeps the down foot on the floor of the room under it.
    void footPhysics();

    /// 0 and 1 the side views, 2 the front, 3 the back.
    unsigned int getDirection() const { return direction; }
    void setDirection(unsigned int d) { direction = d & 3; }
    /// The frame of the part in the slot.
    uint32_t getPose(unsigned int slot) const { return slot < maxParts ? poses[slot] : 0; }
    uint32_t getExpression() const { return expression; }
    void setExpression(uint32_t e) { expression = e; }
    uint32_t getBodyFrameSet() const { return bodyFrameSet; }
    void setBodyFrameSet(uint32_t set) { bodyFrameSet = set; }
    bool areEyesClosed() const { return eyesClosed; }
    bool isFirstFootDown() const { return firstFootDown; }
    bool isDownFootKnown() const { return downFootKnown; }
    unsigned int downFoot() const { return firstFootDown ? firstFoot : secondFoot; }
    uint32_t getBodyWidth() const { return bodyWidth; }
    uint32_t getBodyHeight() const { return bodyHeight; }
    const std::shared_ptr<Room>& getDownFootRoom() const { return downFootRoom; }
    int32_t getLastFootX() const { return lastFootX; }
    int32_t getLastFootY() const { return lastFootY; }
    unsigned int getGaitStep() const { return gaitStep; }
    const creatureGaitGene* getCurrentGait() const { return currentGait; }
    const std::shared_ptr<creaturesImage>& getSprite(unsigned int slot) const { return sprites.at(slot); }
    const attData& getBodyData(unsigned int slot) const { return bodyData.at(slot); }
    const creatureAppearanceGene* getAppearanceGene(unsigned int region) const {
        return region < 6 ? appearance[region] : nullptr;
    }
    /// The top-left of the part in the slot relative to the agent's position.
    int32_t partX(unsigned int slot) const { return partPositions.at(slot).first + layoutX; }
    int32_t partY(unsigned int slot) const { return partPositions.at(slot).second + layoutY; }

private:
    /// The body data value for the part's current pose, 0 outside the table.
    int32_t bodyDataValue(unsigned int slot, unsigned int point, unsigned int axis) const;
    /// The frame a pose 0 to 3 becomes in the current direction.
    uint32_t poseFrame(unsigned int pose) const;
    /// The look pose towards the creature's focus agent.
    unsigned int lookPose() const;
    /// Foot physics; `mayRefind` allows one new search for a room after a long move.
    void footPhysics(bool mayRefind);
    /// The room one step of foot physics puts the down foot in, or null.
    std::shared_ptr<Room> neighbourForFoot(float footX, float footY) const;

    std::unique_ptr<SkeletonPart> skeleton;
    uint32_t walkCounter = 0;
    unsigned int direction = 0;
    std::array<uint32_t, maxParts> poses{};
    uint32_t expression = 0;
    uint32_t bodyFrameSet = 0;
    bool eyesClosed = false;
    bool downFootKnown = false;
    bool firstFootDown = false;
    int32_t downFootPointX = 0, downFootPointY = 0;
    int32_t lastFootX = 0, lastFootY = 0;
    std::shared_ptr<Room> downFootRoom;
    /// "Creature out of room system" has been said since the foot last stood in a room.
    bool outOfRoomSystemReported = false;
    std::array<const creatureAppearanceGene*, 6> appearance{};
    std::map<unsigned int, const creaturePoseGene*> poseGenes;
    std::map<unsigned int, const creatureGaitGene*> gaitGenes;
    std::array<std::shared_ptr<creaturesImage>, maxParts> sprites;
    std::array<attData, maxParts> bodyData;
    uint32_t bodyWidth = 50, bodyHeight = 0;
    int32_t layoutX = 0, layoutY = 0;
    std::array<std::pair<int32_t, int32_t>, maxParts> partPositions{};
    unsigned int gaitStep = 0;
    const creatureGaitGene* currentGait = nullptr;
};

class genomeFile;

/// Hatches a C1/C2 creature of family 4 from a genome file's genome: a c1 or c2 model on a
/// skeletal body that enters the world, with genome slot 0 holding the genome under a new
/// moniker made by the body (its history text is `path`). A body whose parts fail to load
/// leaves the world again and the error goes on.
std::shared_ptr<SkeletalCreature> hatchOldCreature(const std::shared_ptr<genomeFile>& genome, bool female,
                                                   const std::string& path);
