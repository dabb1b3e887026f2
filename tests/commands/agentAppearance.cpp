// CAOS commands for how agents look: poses, animations, sprites, tints, blending, visibility
// and cores.
#include "commands/agentCommandsFixture.h"

#include "images/bmpImage.h"
#include "world/CompoundAgent.h"
#include "world/SimpleAgent.h"

using namespace worldtest;

// Drives the commands that change what an agent shows and checks both the text a script writes and
// the sprite part it leaves behind. Each test makes an agent from the generated sprites, runs CAOS
// on it as owner, and reads the part back in C++. The sprite files must exist before an agent is
// built, so set-up writes them first. Animations advance with the shared world's ticks, so tests
// about timing tick the world and sample the part afterwards. Failure tables run without an owner,
// which leaves TARG null and shows which check comes first.
class AgentAppearance : public AgentCommandsTest {
protected:
    void SetUp() override {
        AgentCommandsTest::SetUp();
        useSprites();
    }

    /// A simple agent showing "box" from `first`.
    static std::shared_ptr<SimpleAgent> box(uint32_t first = 0) {
        // The frame on show is the first image plus base plus pose, so `first` shifts the numbers
        // the tests expect: with 1, pose 2 shows sprite 3.
        auto agent = std::make_shared<SimpleAgent>(2, 1, 1, 0, "box", first);
        agent->finishInit();
        return agent;
    }

    // The agent must have a sprite part numbered 0, because the result of the cast is dereferenced
    // directly.
    static SpritePart& spritePart(Agent& agent) { return *dynamic_cast<SpritePart*>(agent.part(0)); }

    /// The frames shown over `n` ticks.
    static std::vector<uint32_t> framesOver(Agent& agent, int n) {
        std::vector<uint32_t> shown;
        for (int i = 0; i < n; i++) {
            world.tick();
            // Sampled after the tick, so the first entry is the frame after one tick and not the
            // one shown at the call.
            shown.push_back(spritePart(agent).getCurrentSprite());
        }
        return shown;
    }
};

TEST_F(AgentAppearance, AnimationsStepThroughPosesAndLoop) {
    auto agent = box(1);
    EXPECT_EQ(run("anim [0 1 2]", agent), "");
    EXPECT_EQ(spritePart(*agent).getCurrentSprite(), 1u); // nothing shown before the next step
    // The first image is 1, so poses 0, 1 and 2 show sprites 1, 2 and 3. With no loop marker the
    // last pose stays.
    EXPECT_EQ(framesOver(*agent, 4), std::vector<uint32_t>({1, 2, 3, 3}));
    EXPECT_EQ(run("anim [5 6 255 1]", agent), "");
    // 255 loops, and the 1 after it is the position to return to: sprite 6 (pose 5) shows once,
    // then position 1, pose 6, repeats as sprite 7.
    EXPECT_EQ(framesOver(*agent, 5), std::vector<uint32_t>({6, 7, 7, 7, 7}));
    // An empty animation stops where it is.
    EXPECT_EQ(run("anim []", agent), "");
    EXPECT_EQ(framesOver(*agent, 2), std::vector<uint32_t>({7, 7}));
    // FRAT 2 steps every third tick.
    EXPECT_EQ(run("frat 2 anim [0 1 2]", agent), "");
    // The old frame stays for two ticks, pose 0 appears on the third as sprite 1, and it lasts
    // three ticks before sprite 2.
    EXPECT_EQ(framesOver(*agent, 6), std::vector<uint32_t>({7, 7, 1, 1, 1, 2}));
    // With no target, FRAT 0 and 256 still report the range, so the rate is checked before TARG;
    // FRAT 3 passes that check and then fails on the target.
    expect({
        {"c3", "frat 0", "### EXCEPTION: framerate >= 1 && framerate <= 255"},
        {"c3", "frat 256", "### EXCEPTION: framerate >= 1 && framerate <= 255"},
        {"c3", "frat 3", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "anim [1]", "### EXCEPTION: Invalid agent handle: targ"},
    });
}

TEST_F(AgentAppearance, OverWaitsForTheAnimationToEnd) {
    // Each DBG: OUTV marks how far the script got past its two OVERs, which is visible from
    // outside while it runs across ticks.
    install("scrp 2 1 1 1000 anim [0 1 2] over dbg: outv 1 anim [0 1 2 255] over dbg: outv 2 endm");
    auto agent = box();
    ASSERT_TRUE(agent->fireScript(1000, nullptr, caosVar(), caosVar()));
    ticks(10);
    EXPECT_EQ(outv, std::vector<int>({1})); // a looping animation never ends
    ticks(50);
    EXPECT_EQ(outv, std::vector<int>({1}));
    // The script is still waiting in its second OVER. Replacing the looping animation from another
    // machine releases it, so OVER follows the part's current animation and not the one that its
    // own script started.
    EXPECT_EQ(run("anim [3]", agent), ""); // replaced by one that ends
    ticks(5);
    EXPECT_EQ(outv, std::vector<int>({1, 2}));
    // Without an owner there is nobody to wait.
    EXPECT_EQ(run("targ ncls null 2 1 1 anim [0 1 2 255] over outs \"on\""), "on");
}

TEST_F(AgentAppearance, AnmsReadsNumbersBetweenSpaces) {
    auto agent = box();
    struct Case {
        const char* text;
        bytestring animation;
    };
    // Runs of spaces separate the numbers, and a word is read up to its first character that is
    // not a digit: "7x" gives 7 and "a", with no digits, gives 0. A leading sign is accepted.
    const Case cases[] = {
        {"1 2 3", {1, 2, 3}}, {"  1  2 ", {1, 2}}, {"a", {0}}, {"7x 255", {7, 255}}, {"+4 -0", {4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run(std::string("anms \"") + c.text + "\"", agent), "");
        EXPECT_EQ(spritePart(*agent).animation, c.animation);
        // Each case reuses the agent, and the new animation starts from its first position.
        EXPECT_EQ(spritePart(*agent).frameno, 0u);
    }
    // A bad number fails before TARG is looked at.
    expect({
        {"c3", "anms \"1 256\"", "### EXCEPTION: n >= 0 && n < 256"},
        {"c3", "anms \"-1\"", "### EXCEPTION: n >= 0 && n < 256"},
        {"c3", "anms \"99999999999999999999\"", "### EXCEPTION: n >= 0 && n < 256"},
        {"c3", "anms \"1\"", "### EXCEPTION: Invalid agent handle: targ"},
    });
}

TEST_F(AgentAppearance, OldAnimationStrings) {
    useGame("c2");
    auto agent = box();
    struct Case {
        const char* text;
        bytestring animation;
        const char* output;
    };
    // Each character is one pose: digits stand for themselves, a and b for 0 and 1, and a final R
    // becomes the loop marker 255. The rows share one agent, so the empty animation after "12A"
    // shows that a failure drops the earlier {0, 1, 9} and keeps nothing of the 1 and 2 already
    // read.
    const Case cases[] = {
        {"012R", {0, 1, 2, 255}, ""},
        {"ab9", {0, 1, 9}, ""},
        {"12A", {}, "### EXCEPTION: old-style animation string contained 'A', which we didn't understand"},
        {"1 2", {}, "### EXCEPTION: old-style animation string contained ' ', which we didn't understand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole output is compared, without `condition`, because this message carries no "
        // thrown from" tail.
        EXPECT_EQ(run(std::string("anim [") + c.text + "]", agent), c.output);
        EXPECT_EQ(spritePart(*agent).animation, c.animation);
    }
}

TEST_F(AgentAppearance, PosesStayInsideTheSpriteFileExceptInC2) {
    auto agent = box(2);
    // First image 2, base 1 and pose 3 add up to sprite 6, while ABBA gives the first image alone.
    EXPECT_EQ(run("base 1 pose 3 outv pose outs \" \" outv base outs \" \" outv abba", agent), "3 1 2");
    EXPECT_EQ(spritePart(*agent).getCurrentSprite(), 6u);
    // A pose clears the animation.
    EXPECT_EQ(run("anim [1 2 255] pose 0", agent), "");
    EXPECT_TRUE(spritePart(*agent).animation.empty());
    const char* beyond =
        "### EXCEPTION: s->getFirstImg() + s->getBase() + pose < s->getSprite()->numframes()";
    EXPECT_EQ(condition(run("pose 7", agent)), beyond); // 2 + 1 + 7 = 10
    // 2 + 1 - 4 is -1, which is below 10 as a signed number. It is refused because the sum is
    // compared unsigned and wraps to a huge value.
    EXPECT_EQ(condition(run("pose -4", agent)), beyond);
    // The refused poses changed nothing: pose 0 still shows 2 + 1 + 0 = 3.
    EXPECT_EQ(spritePart(*agent).getCurrentSprite(), 3u);
    useGame("c1");
    EXPECT_EQ(condition(run("pose 7", agent)), beyond);
    useGame("c2");
    // The same pose that failed above is accepted here, although its sum of 10 is one past the
    // last frame; what is shown is held at frame 9.
    EXPECT_EQ(run("pose 7", agent), "");
    EXPECT_EQ(spritePart(*agent).getCurrentSprite(), 9u); // the last frame
}

TEST_F(AgentAppearance, PartQueriesOfAMissingPartGiveMinusOne) {
    EXPECT_EQ(run("new: comp 2 1 1 \"box\" 10 3 0"), "");
    // A newly created agent is at the front of the world's list.
    std::shared_ptr<Agent> compound = world.agents.front();
    // The third argument is PART. The agent has just part 0, so asking for part 2 gives -1 for
    // each number and an empty name from GALL.
    EXPECT_EQ(run("outv base outv abba outv pose outs gall", compound, 2), "-1-1-1");
    EXPECT_EQ(run("outv base outv abba outv pose outs gall", compound, 0), "030box");
    expect({
        {"c3", "outv base", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "outs gall", "### EXCEPTION: Invalid agent handle: targ"},
    });
    // Commands that change a part fail when it is missing, unlike the queries above.
    EXPECT_EQ(condition(run("pose 1", compound, 2)), "### EXCEPTION: p");
    EXPECT_EQ(condition(run("alph 10 1", compound, 2)), "### EXCEPTION: p");
    // PART is 0 here and that part exists, yet TRAN still refuses a compound agent.
    EXPECT_EQ(condition(run("tran 1 2", compound)), "### EXCEPTION: s");
    // PART -1 blends every part of a compound agent.
    EXPECT_EQ(run("alph 20 1", compound, -1), "");
    EXPECT_EQ(compound->part(0)->alpha, 20);
}

TEST_F(AgentAppearance, SpritesMirrorsAndTints) {
    auto agent = box();
    // GALL's number is the first image: sprite 1 is shown while the pose stays 0, and the width is
    // now that of "dots".
    EXPECT_EQ(run("gall \"dots\" 1 outs gall outv pose outv wdth", agent), "dots08");
    EXPECT_EQ(spritePart(*agent).getCurrentSprite(), 1u);
    EXPECT_EQ(condition(run("gall \"nosuchfile\" 0", agent)), "### EXCEPTION: spr");
    // MIRA reads back as a flag, so 5 gives 1.
    EXPECT_EQ(run("mira 5 outv mira mira 0 outv mira", agent), "10");
    auto untinted = spritePart(*agent).getSprite();
    EXPECT_EQ(run("tint 256 0 0 128 128", agent), "");
    EXPECT_NE(spritePart(*agent).getSprite(), untinted);
    // 128 in all five places is the neutral tint. It restores the very sprite held before tinting
    // instead of making another equal one.
    EXPECT_EQ(run("tint 128 128 128 128 128 outv tint 1", agent), "0");
    EXPECT_EQ(spritePart(*agent).getSprite(), untinted);
    // The fourth operand is the rotation and the fifth the swap, and when both are bad the swap is
    // reported. Ranges are checked before TARG. TINO, TNTW and IMGE accept their operands without
    // a target.
    expect({
        {"c3", "tint -1 0 0 0 0", "### EXCEPTION: red_tint >= 0 && red_tint <= 256"},
        {"c3", "tint 0 257 0 0 0", "### EXCEPTION: green_tint >= 0 && green_tint <= 256"},
        {"c3", "tint 0 0 -2 0 0", "### EXCEPTION: blue_tint >= 0 && blue_tint <= 256"},
        {"c3", "tint 0 0 0 -1 -1", "### EXCEPTION: swap >= 0 && swap <= 256"},
        {"c3", "tint 0 0 0 300 0", "### EXCEPTION: rotation >= 0 && rotation <= 256"},
        {"c3", "tint 1 1 1 1 1", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "tino -1 -1 -1 -1 -1 tntw 5 imge \"x\" outv tcor 1 2 3 4", "0"},
        {"c3", "mira 1", "### EXCEPTION: Invalid agent handle: targ"},
        {"c3", "scle 1 1", "### EXCEPTION: Invalid agent handle: targ"},
        {"sm", "shad 1 2 3 4", "### EXCEPTION: Invalid agent handle: targ"},
    });
}

TEST_F(AgentAppearance, BlendingVisibilityTransparencyAndCore) {
    auto agent = box();
    // The strength is clamped to 0 to 255, not refused, and the second operand switches blending
    // on or off.
    EXPECT_EQ(run("alph 300 1", agent), "");
    EXPECT_EQ(agent->part(0)->alpha, 255);
    EXPECT_TRUE(agent->part(0)->has_alpha);
    EXPECT_EQ(run("alph -5 0", agent), "");
    EXPECT_EQ(agent->part(0)->alpha, 0);
    EXPECT_FALSE(agent->part(0)->has_alpha);

    EXPECT_EQ(run("show 0 outv show", agent), "0");
    EXPECT_FALSE(agent->visible);
    // There is no owner, so the range check on the value comes before the check of TARG.
    EXPECT_EQ(condition(run("show 2")), "### EXCEPTION: (visibility == 0) || (visibility == 1)");

    // Pixel (0, 0) is the transparent one in "box"; (39, 19) is the last pixel of the 40 x 20
    // frame and still a valid place to ask about.
    EXPECT_EQ(run("outv tran 0 0 outv tran 1 0 outv tran 39 19", agent), "100");
    EXPECT_EQ(run("tran 1 0", agent), "");
    EXPECT_TRUE(spritePart(*agent).is_transparent);
    // Column 40 is one past the right edge. Just the start of the message is compared, so its
    // wording is left open.
    EXPECT_EQ(condition(run("outv tran 40 0", agent)).substr(0, 14), "### EXCEPTION:");
    EXPECT_EQ(condition(run("outv tran 0 -1", agent)).substr(0, 14), "### EXCEPTION:");

    // The second operand becomes the bottom and the fourth the right edge, while the array holds
    // left, top, right, bottom.
    EXPECT_EQ(run("core 0 10 0 20 dcor 1", agent), "");
    EXPECT_TRUE(agent->has_custom_core);
    EXPECT_EQ(agent->custom_core[0], 0.0f);  // left
    EXPECT_EQ(agent->custom_core[1], 0.0f);  // top
    EXPECT_EQ(agent->custom_core[2], 20.0f); // right
    EXPECT_EQ(agent->custom_core[3], 10.0f); // bottom
    EXPECT_TRUE(agent->displaycore);
    // The custom core leaves the agent's reported size at the sprite's 40.
    EXPECT_EQ(run("outv wdth", agent), "40");
}

TEST_F(AgentAppearance, BitmapBlocksInSeaMonkeys) {
    useGame("sm");
    // The agent below needs "picture", which is a bitmap, so bitmap sprites are switched on before
    // it is built.
    engine.bmpsprites = true;
    auto agent = std::make_shared<SimpleAgent>(2, 1, 1, 0, "picture", 0);
    agent->finishInit();
    EXPECT_EQ(run("blck 8 8", agent), "");
    // 32 x 16 cut into 8 x 8 blocks gives 4 across and 2 down.
    EXPECT_EQ(spritePart(*agent).getSprite()->numframes(), 8u);
    // A block wider than the picture fits no times, so there would be no frames; a width of 0 ends
    // in the same refusal.
    EXPECT_EQ(condition(run("blck 64 8", agent)), "### EXCEPTION: m_numframes > 0");
    EXPECT_EQ(condition(run("blck 0 8", agent)), "### EXCEPTION: m_numframes > 0");
    // Back to c16 sprites so that `box` can load its file, which BLCK then refuses because it is
    // not a bitmap.
    engine.bmpsprites = false;
    auto c16 = box();
    EXPECT_EQ(condition(run("blck 8 8", c16)), "### EXCEPTION: img");
}

TEST_F(AgentAppearance, PoseMinusOneWritesEveryPoseOfTheSprite) {
    auto agent = box(4);
    EXPECT_EQ(run("puhl -1 10 20 puhl 2 5 5", agent), "");
    // First image 4 gives four keys more than the file's 10 frames. This stops the test early
    // because the lookups below need those keys.
    ASSERT_EQ(agent->carried_points.size(), 14u); // keys 0 to 13
    EXPECT_EQ(agent->carried_points.at(13), std::make_pair(10, 20));
    // The second PUHL names a single pose, so it replaces key 2 and leaves its neighbour 3 as the
    // first one wrote it.
    EXPECT_EQ(agent->carried_points.at(2), std::make_pair(5, 5));
    EXPECT_EQ(agent->carried_points.at(3), std::make_pair(10, 20));
    // A first image far beyond the file, which Creatures Village accepts, writes only the
    // file's own frames.
    useGame("cv");
    // The new agent becomes TARG, so PUPT needs no owner here. It fills `carry_points`, where PUHL
    // fills `carried_points`.
    EXPECT_EQ(run("new: simp 2 1 2 \"box\" 10 2000000000 0 pupt -1 1 1"), "");
    EXPECT_EQ(world.agents.front()->carry_points.size(), 10u);
}
