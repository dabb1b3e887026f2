// Finding the part and agent at a point: front first, transparency per generation, mouseable
// and activateable parts, and keyboard focus.
#include "support/testNames.h"
#include "world/PointerAgent.h"
#include "world/partsFixture.h"

using namespace partstest;

namespace {
/// A 4 x 4 frame whose left half is transparent.
testsupport::Frame16 halfClear() {
    testsupport::Frame16 f{4, 4, std::vector<uint16_t>(16, 0x7777)};
    for (int row = 0; row < 4; row++)
        f.pixels[row * 4] = f.pixels[row * 4 + 1] = 0;
    return f;
}
} // namespace

TEST_F(PartsTest, TheFrontPartAtAPointIsFoundWithInclusiveBounds) {
    auto back = simple(10, 100, 100);
    auto front = simple(20, 105, 100);
    CompoundPart* b = back->part(0);
    CompoundPart* f = front->part(0);
    // Parts are 10 x 8; the column and row just past them still hit.
    EXPECT_EQ(world.partAt(107, 104, false, false), f);
    EXPECT_EQ(world.partAt(103, 104, false, false), b);
    EXPECT_EQ(world.partAt(115, 108, false, false), f);
    EXPECT_EQ(world.partAt(116, 104, false, false), nullptr);
    EXPECT_EQ(world.partAt(110, 109, false, false), nullptr);
    EXPECT_EQ(world.partAt(99, 104, false, false), nullptr);
    EXPECT_EQ(world.agentAt(107, 104, true, false), front.get());
    EXPECT_EQ(world.agentAt(50, 50, true, false), nullptr);
}

TEST_F(PartsTest, PartsAreFoundByTheirOffsetFromTheAgent) {
    auto agent = compound(0, 100, 100);
    DullPart* part = addDull(*agent, 1, 30, 40, 1);
    EXPECT_EQ(world.partAt(135, 145, true, false), part);
    EXPECT_EQ(world.partAt(129, 145, true, false), nullptr);
}

TEST_F(PartsTest, MouseableAndActivateableAreAskedForWhenNeeded) {
    auto back = simple(10, 100, 100);
    auto front = simple(20, 100, 100);
    back->attr = Agent::attrMouseable | Agent::attrActivateable;
    EXPECT_EQ(world.partAt(105, 105, true, false, false), front->part(0));
    EXPECT_EQ(world.partAt(105, 105, true, true, false), back->part(0));
    EXPECT_EQ(world.partAt(105, 105, true, false, true), back->part(0)) << "the front part cannot be clicked";
    EXPECT_EQ(world.agentAt(105, 105, true, true), back.get());
    back->attr = Agent::attrMouseable;
    EXPECT_EQ(world.partAt(105, 105, true, true, true), nullptr);
}

struct TransparencyCase {
    const char* game;
    /// What a search obeying transparency finds at an opaque and at a transparent pixel of
    /// the click-transparent front part: true for the front part, false for the one behind.
    bool frontAtOpaque, frontAtClear;
};

void PrintTo(const TransparencyCase& c, std::ostream* os) {
    *os << c.game;
}

class ClickTransparency : public PartsTest, public testing::WithParamInterface<TransparencyCase> {};

TEST_P(ClickTransparency, PassesThroughPerGeneration) {
    useGame(GetParam().game);
    writeFrames("holey", {halfClear()});
    auto back = simple(10, 100, 100);
    auto front = make<SimpleAgent>(2, 3, 4, 20, "holey", 0);
    front->x = front->y = 100;
    auto* sprite = dynamic_cast<SpritePart*>(front->part(0));
    sprite->is_transparent = true;

    EXPECT_EQ(world.partAt(103, 101, true, false) == sprite, GetParam().frontAtOpaque);
    EXPECT_EQ(world.partAt(100, 101, true, false) == sprite, GetParam().frontAtClear);
    EXPECT_EQ(world.partAt(100, 101, true, false) == back->part(0), !GetParam().frontAtClear);
    // The column just past the frame has no pixels; it hits like the part's opaque ones.
    EXPECT_EQ(world.partAt(104, 101, true, false) == sprite, GetParam().frontAtOpaque);

    // Without transparency obeyed, only parts of the agent found obeying it count.
    EXPECT_EQ(world.partAt(103, 101, false, false),
              GetParam().frontAtOpaque ? static_cast<CompoundPart*>(sprite) : back->part(0));

    // A part that is not click-transparent is found at any of its pixels.
    front->x = 100;
    sprite->is_transparent = false;
    EXPECT_EQ(world.partAt(100, 101, true, false), sprite);
}

const TransparencyCase transparencyCases[] = {
    {"c3", true, false}, {"c2", false, false}, {"c1", false, false}};

INSTANTIATE_TEST_SUITE_P(Games, ClickTransparency, testing::ValuesIn(transparencyCases),
                         testsupport::rowNames(transparencyCases,
                                               [](const TransparencyCase& c) { return c.game; }));

TEST_F(PartsTest, SpritePartsAreClickTransparentFromTheC2eGamesOn) {
    EXPECT_TRUE(dynamic_cast<SpritePart*>(simple(0)->part(0))->isTransparent());
    useGame("c2");
    EXPECT_FALSE(dynamic_cast<SpritePart*>(simple(0)->part(0))->isTransparent());
}

TEST_F(PartsTest, TwoPartsOfOneAgentAtOnePlaneAnswerWithTheLaterOne) {
    auto agent = compound(0, 0, 0);
    DullPart* a = addDull(*agent, 5, 0, 0, 2);
    DullPart* b = addDull(*agent, 1, 0, 0, 2);
    EXPECT_EQ(world.partAt(1, 1, true, false), b);
    agent->delPart(1);
    EXPECT_EQ(world.partAt(1, 1, true, false), a) << "a destroyed part is never hit again";
}

TEST_F(PartsTest, InAWrappingMetaroomAPartAtTheRightEdgeIsFoundPastTheLeftEdge) {
    world.map.addMetaRoom(std::make_unique<MetaRoom>(0, 0, 1000, 500, "", nullptr, true));
    auto agent = simple(0, 995, 100);
    EXPECT_EQ(world.partAt(3, 104, true, false), agent->part(0)) << "at x 8 of the part";
    EXPECT_EQ(world.partAt(6, 104, true, false), nullptr);
    EXPECT_EQ(world.partAt(999, 104, true, false), agent->part(0));

    world.map.metarooms.front()->wraps = false;
    EXPECT_EQ(world.partAt(3, 104, true, false), nullptr);
}

TEST_F(PartsTest, ThePointersOwnPartsAreNeverFound) {
    auto behind = simple(10, 100, 100);
    writeSprite("spr", 20);
    auto pointer = make<PointerAgent>("spr");
    pointer->x = pointer->y = 100;
    world.hand = pointer.get();
    EXPECT_EQ(world.partAt(105, 105, true, false), behind->part(0));
    world.hand = nullptr;
    EXPECT_EQ(world.partAt(105, 105, true, false), pointer->part(0));
}
