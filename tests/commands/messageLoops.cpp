// Messages that scripts send on from their message scripts, run as CAOS through the world's tick:
// a chain arrives within one tick, and loops (an output port joined to its own input, agents
// answering each other, a message that sends two) deliver a bounded number of rounds per tick
// while the world goes on ticking, with the queue bounded in events and in string bytes.
#include "commands/worldCaos.h"

#include <cstddef>
#include <memory>
#include <string>

using namespace worldtest;

namespace {

/// Agents 2 1 1, 2 1 2 and 2 1 3, known to scripts as game "a", game "b" and game "c", and a
/// bystander 2 2 1 whose timer script counts the ticks in its OV00.
class MessageLoops : public WorldCommandTest {
protected:
    void SetUp() override {
        WorldCommandTest::SetUp();
        a = spawn(2, 1, 1);
        b = spawn(2, 1, 2);
        c = spawn(2, 1, 3);
        bystander = spawn(2, 2, 1);
        world.variables["a"] = caosVar(AgentRef(a.get()));
        world.variables["b"] = caosVar(AgentRef(b.get()));
        world.variables["c"] = caosVar(AgentRef(c.get()));
        install("scrp 2 2 1 9 addv ov00 1 endm");
        bystander->timerrate = 1;
        world.scriptEventQueue.clear();
    }

    void TearDown() override {
        a.reset();
        b.reset();
        c.reset();
        bystander.reset();
        WorldCommandTest::TearDown();
    }

    /// Gives the agent the input port 0 (message 1000) and the output port 0, joined to each
    /// other.
    static void joinToItself(const std::shared_ptr<TestAgent>& agent) {
        ASSERT_EQ(runOnWorld("prt: inew 0 \"in\" \"input\" 0 0 1000 prt: onew 0 \"out\" \"output\" 0 0 "
                             "prt: join targ 0 targ 0",
                             nullptr, agent.get()),
                  "");
    }

    static int ov00(const std::shared_ptr<TestAgent>& agent) { return agent->object_variables[0].getInt(); }

    /// The bytes of the string parameters of the queued events.
    static size_t queuedStringBytes() {
        size_t bytes = 0;
        for (const QueuedScript& q : world.scriptEventQueue)
            for (const caosVar* p : {&q.p1, &q.p2})
                bytes += p->hasString() ? p->getString().size() : 0;
        return bytes;
    }

    /// The lines written to the error stream that contain `text`.
    static int linesWith(const std::string& err, const std::string& text) {
        int count = 0;
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
            count++;
        return count;
    }

    std::shared_ptr<TestAgent> a, b, c, bystander;
};

constexpr int perDispatch = static_cast<int>(World::eventsPerDispatch);
const std::string cutReport = " in the queue); scripts may be sending each other messages in a loop";
const std::string fullReport = "world: the event queue is full (";

} // namespace

TEST_F(MessageLoops, AChainOfMessagesArrivesWithinOneTick) {
    // Each script passes the message on with its first command, which runs when the event
    // starts: a sends along its port to b, b writes to c, c writes down what arrived.
    ASSERT_EQ(runOnWorld("prt: inew 0 \"in\" \"input\" 0 0 1000", nullptr, b.get()), "");
    ASSERT_EQ(
        runOnWorld("prt: onew 1 \"out\" \"output\" 0 0 prt: join targ 1 game \"b\" 0", nullptr, a.get()), "");
    install("scrp 2 1 1 1000 prt: send 1 _p1_ endm "
            "scrp 2 1 2 1000 mesg wrt+ game \"c\" 1001 _p1_ 0 0 endm "
            "scrp 2 1 3 1001 dbg: outv _p1_ endm");
    ASSERT_EQ(runOnWorld("mesg wrt+ game \"a\" 1000 7 0 0"), "");

    testing::internal::CaptureStderr();
    world.tick();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(a->fired, std::vector<int>{1000});
    EXPECT_EQ(b->fired, std::vector<int>{1000});
    EXPECT_EQ(c->fired, std::vector<int>{1001});
    EXPECT_EQ(outv, std::vector<int>{7});
    EXPECT_EQ(ov00(bystander), 1);
    EXPECT_TRUE(world.scriptEventQueue.empty());
}

TEST_F(MessageLoops, APortJoinedToItsOwnInputLoopsABoundedNumberOfRoundsPerTick) {
    joinToItself(a);
    // The brief form of the loop: every signal is sent on unchanged, and counted.
    install("scrp 2 1 1 1000 inst addv ov00 1 prt: send 0 _p1_ endm");
    ASSERT_EQ(runOnWorld("prt: send 0 5", nullptr, a.get()), "");

    testing::internal::CaptureStderr();
    for (int tick = 1; tick <= 3; tick++) {
        SCOPED_TRACE(tick);
        world.tick();
        // The bystander's timer event, queued in its tick, came second, after one round.
        EXPECT_EQ(ov00(bystander), tick);
        // The first round was queued before the tick, the others by the rounds before them.
        EXPECT_EQ(ov00(a), tick * perDispatch + 1);
        ASSERT_EQ(world.scriptEventQueue.size(), 1u) << "the next round waits";
        EXPECT_EQ(world.scriptEventQueue.front().p1.getInt(), 5);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "world tick: " + std::to_string(perDispatch) +
                       " events queued by event scripts started in this tick, the rest wait for the next (1" +
                       cutReport + "\n")
        << "reported once, not every tick";
    EXPECT_EQ(world.tickCount, 3u);

    // Once the loop is broken the queue empties, and a later loop is reported again.
    ASSERT_EQ(runOnWorld("prt: krak targ 0 0", nullptr, a.get()), "");
    world.tick();
    EXPECT_TRUE(world.scriptEventQueue.empty());
    ASSERT_EQ(runOnWorld("prt: join targ 0 targ 0 prt: send 0 5", nullptr, a.get()), "");
    testing::internal::CaptureStderr();
    world.tick();
    EXPECT_EQ(linesWith(testing::internal::GetCapturedStderr(), cutReport), 1);
}

TEST_F(MessageLoops, TwoAgentsAnsweringEachOtherTakeTurnsWithinTheLimit) {
    // Each answers the agent its message came from.
    install("scrp 2 1 0 1000 inst addv ov00 1 mesg writ from 1000 endm");
    ASSERT_EQ(runOnWorld("mesg writ game \"b\" 1000", a.get()), "");
    testing::internal::CaptureStderr();
    ticks(2);
    EXPECT_EQ(linesWith(testing::internal::GetCapturedStderr(), cutReport), 1);
    EXPECT_EQ(ov00(a) + ov00(b), 2 * perDispatch + 1);
    EXPECT_EQ(ov00(b), ov00(a) + 1) << "the turns alternate, b's first";
    EXPECT_EQ(ov00(bystander), 2);
    ASSERT_EQ(world.scriptEventQueue.size(), 1u);
    EXPECT_EQ(world.scriptEventQueue.front().target.get(), a.get());
    EXPECT_EQ(world.scriptEventQueue.front().from.get(), b.get());
    EXPECT_TRUE(world.scriptEventQueue.front().chained);
}

TEST_F(MessageLoops, ALoopThatDoublesEveryRoundIsHeldToTheQueueLimit) {
    install("scrp 2 1 1 1000 inst addv ov00 1 mesg writ ownr 1000 mesg writ ownr 1000 endm");
    ASSERT_EQ(runOnWorld("mesg writ game \"a\" 1000", a.get()), "");
    testing::internal::CaptureStderr();
    // Each tick starts a dispatch's worth of the loop's events and queues twice as many, until
    // the queue is full: from then on each dispatch fills it to the limit and leaves it at
    // least a dispatch's worth below (the bystander's timer events start among the loop's).
    const size_t leftWhenFull = World::eventQueueLimit - World::eventsPerDispatch;
    for (int tick = 1; tick <= 6; tick++) {
        SCOPED_TRACE(tick);
        world.tick();
        EXPECT_EQ(ov00(a), tick * perDispatch + 1);
        EXPECT_LE(world.scriptEventQueue.size(), leftWhenFull);
        if (tick >= 4) {
            EXPECT_GE(world.scriptEventQueue.size(), leftWhenFull - size_t(tick));
        }
        EXPECT_LE(world.scriptEventQueue.capacity(), World::eventQueueLimit)
            << "the room it takes is bounded";
    }
    EXPECT_GE(ov00(bystander), 2) << "the other agents' events still come, behind the loop's";
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesWith(err, cutReport), 1) << err;
    EXPECT_EQ(linesWith(err, fullReport), 1) << err;
    EXPECT_NE(
        err.find(fullReport + std::to_string(World::eventQueueLimit) +
                 " events, 0 bytes of strings); event 1000 on 2 1 1 and the events after it are dropped "
                 "until it empties\n"),
        std::string::npos)
        << err;
}

TEST_F(MessageLoops, LongStringsBoundTheRoundsOfALoopAndTheQueue) {
    // Each round copies the string, so the bytes passed bound a tick's rounds as well.
    constexpr size_t length = 1u << 20;
    constexpr int roundsPerTick = static_cast<int>(World::eventStringBytesLimit / length);
    joinToItself(a);
    install(
        "scrp 2 1 1 1000 inst addv ov00 1 prt: send 0 _p1_ endm "
        "scrp 2 1 2 1000 inst addv ov00 1 mesg wrt+ ownr 1000 _p1_ 0 0 mesg wrt+ ownr 1000 _p1_ 0 0 endm");
    world.variables["long"] = caosVar(std::string(length, 'x'));
    ASSERT_EQ(runOnWorld("prt: send 0 game \"long\"", nullptr, a.get()), "");
    testing::internal::CaptureStderr();
    ticks(2);
    EXPECT_EQ(linesWith(testing::internal::GetCapturedStderr(), cutReport), 1);
    EXPECT_EQ(ov00(a), 2 * roundsPerTick + 1);
    EXPECT_EQ(ov00(bystander), 2);
    ASSERT_EQ(world.scriptEventQueue.size(), 1u);
    EXPECT_EQ(world.scriptEventQueue.front().p1.getString().size(), length);

    // Sent twice each round, the strings fill the queue's bytes long before its count.
    world.scriptEventQueue.clear();
    ASSERT_EQ(runOnWorld("mesg wrt+ game \"b\" 1000 game \"long\" 0 0"), "");
    testing::internal::CaptureStderr();
    for (int tick = 1; tick <= 2; tick++) {
        SCOPED_TRACE(tick);
        world.tick();
        EXPECT_LE(queuedStringBytes(), World::eventStringBytesLimit);
        EXPECT_GE(queuedStringBytes(), World::eventStringBytesLimit - 2 * length) << "it was full";
        EXPECT_LE(ov00(b), tick * roundsPerTick + 1);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesWith(err, fullReport), 1) << err;
    EXPECT_EQ(linesWith(err, cutReport), 1) << err;

    // An event carrying two of the longest strings fits in an empty queue; once the strings
    // fill it, only events without strings still join it.
    world.scriptEventQueue.clear();
    EXPECT_TRUE(b->queueScript(1000, AgentRef(), caosVar(std::string(maxStringLength, 'a')),
                               caosVar(std::string(maxStringLength, 'b'))));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(b->queueScript(1000, AgentRef(), caosVar(std::string("c")), caosVar(0)));
    EXPECT_TRUE(b->queueScript(1000, AgentRef(), caosVar(1), caosVar(2)));
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        fullReport + "1 events, " + std::to_string(World::eventStringBytesLimit) +
            " bytes of strings); event 1000 on 2 1 2 and the events after it are dropped until it empties\n");
    EXPECT_EQ(world.scriptEventQueue.size(), 2u);
}
