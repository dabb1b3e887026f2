// The PRT: commands run as CAOS: making and removing ports, wiring agents together, signals
// queued along the wires, links to killed agents or missing ports, and every check error.
#include "commands/worldCaos.h"

#include "world/AgentPort.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace worldtest;

namespace {

/// Three agents 2 1 1, 2 1 2 and 2 1 3, known to scripts as game "a", game "b" and game "c".
/// Each has the input port 2 (message 1000) and the output ports 1 and 3 unless a test says
/// otherwise; their event 1000 writes _P1_ with DBG: OUTV.
class PortCommands : public WorldCommandTest {
protected:
    void SetUp() override {
        WorldCommandTest::SetUp();
        for (int species = 1; species <= 3; species++)
            install("scrp 2 1 " + std::to_string(species) + " 1000 dbg: outv _p1_ endm");
        a = spawn(2, 1, 1);
        b = spawn(2, 1, 2);
        c = spawn(2, 1, 3);
        world.variables["a"] = caosVar(AgentRef(a.get()));
        world.variables["b"] = caosVar(AgentRef(b.get()));
        world.variables["c"] = caosVar(AgentRef(c.get()));
        world.scriptEventQueue.clear();
    }

    void TearDown() override {
        a.reset();
        b.reset();
        c.reset();
        WorldCommandTest::TearDown();
    }

    /// Gives each agent the input port 2 (message 1000) and the output ports 1 and 3.
    void addPorts() {
        for (Agent* agent : {a.get(), b.get(), c.get()}) {
            ASSERT_EQ(runOnWorld("prt: inew 2 \"in\" \"input\" 0 0 1000 prt: onew 1 \"out\" \"output\" 0 0 "
                                 "prt: onew 3 \"other\" \"output\" 0 0",
                                 nullptr, agent),
                      "");
        }
    }

    /// Runs `text` with TARG the agent and expects it to write nothing and fail nowhere.
    static void ok(const std::string& text, const std::shared_ptr<TestAgent>& targ) {
        EXPECT_EQ(runOnWorld(text, nullptr, targ.get()), "") << text;
    }

    /// The links of the agent's output port, as (agent, input id).
    static std::vector<std::pair<Agent*, uint32_t>> links(const Agent& agent, uint32_t output) {
        std::vector<std::pair<Agent*, uint32_t>> found;
        const OutputPort* port = findOutputPort(agent, output);
        EXPECT_NE(port, nullptr) << "no output port " << output;
        if (port)
            for (const PortConnection& link : port->connections)
                found.emplace_back(link.dest.get(), link.inputId);
        return found;
    }

    /// The events queued, as (event, target, from, _P1_ as an integer), and empties the queue.
    static std::vector<std::tuple<int, Agent*, Agent*, int>> takeQueued() {
        std::vector<std::tuple<int, Agent*, Agent*, int>> found;
        for (const QueuedScript& q : world.scriptEventQueue) {
            EXPECT_TRUE(q.p2.hasInt() && q.p2.getInt() == 0) << "_P2_ is " << q.p2.dump();
            found.emplace_back(q.event, q.target.get(), q.from.get(), q.p1.hasInt() ? q.p1.getInt() : -999);
        }
        world.scriptEventQueue.clear();
        return found;
    }

    std::shared_ptr<TestAgent> a, b, c;
};

using SentEvent = std::tuple<int, Agent*, Agent*, int>;

} // namespace

TEST_F(PortCommands, NewPortsAreCountedNamedAndKeepTheirFields) {
    ok("prt: inew 1 \"power\" \"takes power\" 4 -5 1000 prt: onew 1 \"light\" \"gives light\" 7.5 8 "
       "prt: inew -1 \"last\" \"\" 0 0 2.5",
       a);
    EXPECT_EQ(runOnWorld("outv prt: itot outs \" \" outv prt: otot", nullptr, a.get()), "2 1");
    EXPECT_EQ(runOnWorld("outv prt: itot outv prt: otot", nullptr, b.get()), "00");

    ASSERT_EQ(a->inports.size(), 2u);
    const InputPort* power = findInputPort(*a, 1);
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->name, "power");
    EXPECT_EQ(power->description, "takes power");
    EXPECT_EQ(power->x, 4);
    EXPECT_EQ(power->y, -5);
    EXPECT_EQ(power->messageNumber, 1000);
    EXPECT_TRUE(power->source.isNull());
    EXPECT_EQ(power->sourcePort, 0u);
    // The id -1 is the unsigned key 4294967295; a float operand is rounded half away from zero.
    const InputPort* last = findInputPort(*a, 4294967295u);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->messageNumber, 3);
    const OutputPort* light = findOutputPort(*a, 1);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->name, "light");
    EXPECT_EQ(light->description, "gives light");
    EXPECT_EQ(light->x, 8);
    EXPECT_EQ(light->y, 8);
    EXPECT_TRUE(light->connections.empty());

    const commandCase names[] = {
        {"outs prt: name game \"a\" 1 1", "light"},
        {"outs prt: name game \"a\" 0 1", "power"},
        {"outs prt: name game \"a\" 0 -1", "last"},
        {"outs prt: name game \"a\" 7 1", "light"}, // any non-zero selects the output ports
        {"outs prt: name game \"a\" 0 7", ""},
        {"outs prt: name game \"a\" 1 2", ""},
        {"outs prt: name game \"b\" 0 1", ""},
    };
    for (const commandCase& n : names)
        EXPECT_EQ(runOnWorld(n.text), n.expected) << n.text;
}

TEST_F(PortCommands, ASignalIsQueuedOnTheConnectedAgentAndRunsItsPortEvent) {
    addPorts();
    ok("prt: join game \"a\" 1 game \"b\" 2", a);
    EXPECT_EQ(links(*a, 1), (std::vector<std::pair<Agent*, uint32_t>>{{b.get(), 2}}));
    EXPECT_EQ(runOnWorld("doif prt: frma 2 eq game \"a\" outs \"a\" endi outv prt: from 2", nullptr, b.get()),
              "a1");

    ok("prt: send 1 5", a);
    // SentEvent, not run: the receiver's script waits for the world's next dispatch.
    EXPECT_TRUE(outv.empty());
    ASSERT_EQ(world.scriptEventQueue.size(), 1u);
    const QueuedScript& q = world.scriptEventQueue.front();
    EXPECT_EQ(q.event, 1000);
    EXPECT_EQ(q.target.get(), b.get());
    EXPECT_EQ(q.from.get(), a.get());
    EXPECT_TRUE(q.p1.hasInt() && q.p1.getInt() == 5) << q.p1.dump();
    EXPECT_TRUE(q.p2.hasInt() && q.p2.getInt() == 0) << q.p2.dump();
    world.tick();
    EXPECT_EQ(outv, std::vector<int>{5});
    EXPECT_EQ(b->fired, std::vector<int>{1000});

    // The script sees the sender as FROM.
    install("scrp 2 1 2 1000 inst doif from eq game \"a\" and _p2_ eq 0 dbg: outv _p1_ endi endm");
    outv.clear();
    ok("prt: send 1 6", a);
    world.tick();
    EXPECT_EQ(outv, std::vector<int>{6});
}

TEST_F(PortCommands, AnOutputFeedsItsInputsInTheOrderTheyWereJoined) {
    addPorts();
    ok("prt: join game \"a\" 1 game \"c\" 2 prt: join game \"a\" 1 game \"b\" 2", a);
    EXPECT_EQ(links(*a, 1), (std::vector<std::pair<Agent*, uint32_t>>{{c.get(), 2}, {b.get(), 2}}));
    ok("prt: send 1 7", a);
    EXPECT_EQ(takeQueued(),
              (std::vector<SentEvent>{{1000, c.get(), a.get(), 7}, {1000, b.get(), a.get(), 7}}));
    // Another output port of the same agent is not touched.
    ok("prt: send 3 8", a);
    EXPECT_TRUE(takeQueued().empty());
    // An agent may be wired to itself.
    ok("prt: join game \"a\" 3 game \"a\" 2 prt: send 3 9", a);
    EXPECT_EQ(takeQueued(), (std::vector<SentEvent>{{1000, a.get(), a.get(), 9}}));
}

TEST_F(PortCommands, ASignalGoesOutOnlyToAgentsWithAScriptForThePortsMessage) {
    addPorts();
    // Event 1001 has no script on b; event 1 (activate 1) is always queued.
    ok("prt: inew 5 \"x\" \"\" 0 0 1001 prt: inew 6 \"y\" \"\" 0 0 1", b);
    ok("prt: join game \"a\" 1 game \"b\" 5 prt: join game \"a\" 1 game \"b\" 6 prt: send 1 4", a);
    EXPECT_EQ(takeQueued(), (std::vector<SentEvent>{{1, b.get(), a.get(), 4}}));
    // The refused link stays.
    EXPECT_EQ(links(*a, 1).size(), 2u);
}

TEST_F(PortCommands, ASignalCarriesAnyValueButAByteString) {
    addPorts();
    ok("prt: join game \"a\" 1 game \"b\" 2", a);
    struct Case {
        const char* data;
        caosVar expected;
    };
    const Case cases[] = {
        {"\"hello\"", caosVar("hello")},
        {"2.5", caosVar(2.5f)},
        {"-3", caosVar(int32_t(-3))},
        {"game \"c\"", caosVar(AgentRef(c.get()))},
        {"vec: make 1 2", caosVar(Vector<float>(1, 2))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.data);
        ok(std::string("prt: send 1 ") + k.data, a);
        ASSERT_EQ(world.scriptEventQueue.size(), 1u);
        const caosVar& p1 = world.scriptEventQueue.front().p1;
        EXPECT_EQ(p1.getType(), k.expected.getType());
        EXPECT_TRUE(p1 == k.expected) << p1.dump();
        world.scriptEventQueue.clear();
    }
    EXPECT_EQ(runOnWorld("prt: send 1 [1 2 3]", nullptr, a.get()), "### EXCEPTION: parameter type mismatch");
    EXPECT_TRUE(world.scriptEventQueue.empty());
}

TEST_F(PortCommands, ASignalDropsTheLinksToKilledAgentsAndMissingPorts) {
    addPorts();
    ok("prt: join game \"a\" 1 game \"b\" 2 prt: join game \"a\" 1 game \"c\" 2", a);
    b->kill();
    // Killing breaks nothing: the link stays until a signal finds its agent gone.
    EXPECT_EQ(links(*a, 1).size(), 2u);
    // c loses its input port behind the link's back.
    c->inports.erase(2);
    ok("prt: send 1 5", a);
    EXPECT_TRUE(takeQueued().empty());
    EXPECT_TRUE(links(*a, 1).empty());
    EXPECT_TRUE(c->inports.empty()) << "the missing input port was made";

    // The links behind a dropped one are still served.
    ok("prt: inew 2 \"in\" \"\" 0 0 1000", c);
    auto d = spawn(2, 1, 3);
    ok("prt: inew 2 \"in\" \"\" 0 0 1000", d);
    world.variables["d"] = caosVar(AgentRef(d.get()));
    ok("prt: join game \"a\" 1 game \"c\" 2 prt: join game \"a\" 1 game \"d\" 2", a);
    c->kill();
    ok("prt: send 1 6", a);
    EXPECT_EQ(takeQueued(), (std::vector<SentEvent>{{1000, d.get(), a.get(), 6}}));
    EXPECT_EQ(links(*a, 1), (std::vector<std::pair<Agent*, uint32_t>>{{d.get(), 2}}));
}

TEST_F(PortCommands, KrakBreaksTheConnectionsOfAnOutputOrAnInput) {
    addPorts();
    // Output side: both inputs lose their source; the port stays, empty.
    ok("prt: join game \"a\" 1 game \"b\" 2 prt: join game \"a\" 1 game \"c\" 2 prt: krak game \"a\" 1 1", a);
    EXPECT_TRUE(links(*a, 1).empty());
    EXPECT_EQ(runOnWorld("outv prt: otot", nullptr, a.get()), "2");
    for (const auto& agent : {b, c})
        EXPECT_EQ(runOnWorld("doif prt: frma 2 eq null outv prt: from 2 endi", nullptr, agent.get()), "-1");
    // The recorded id stays behind the emptied source.
    EXPECT_EQ(findInputPort(*b, 2)->sourcePort, 1u);

    // Input side: only that input leaves the list, and its source is emptied.
    ok("prt: join game \"a\" 1 game \"b\" 2 prt: join game \"a\" 1 game \"c\" 2 prt: krak game \"b\" 0 2", a);
    EXPECT_EQ(links(*a, 1), (std::vector<std::pair<Agent*, uint32_t>>{{c.get(), 2}}));
    EXPECT_EQ(runOnWorld("doif prt: frma 2 eq null outv prt: from 2 endi", nullptr, b.get()), "-1");
    ok("prt: send 1 3", a);
    EXPECT_EQ(takeQueued(), (std::vector<SentEvent>{{1000, c.get(), a.get(), 3}}));

    // Ports that do not exist: nothing happens and nothing is made.
    ok("prt: krak game \"c\" 1 9 prt: krak game \"c\" 0 9", a);
    EXPECT_EQ(c->inports.size(), 1u);
    EXPECT_EQ(c->outports.size(), 2u);
    EXPECT_EQ(links(*a, 1), (std::vector<std::pair<Agent*, uint32_t>>{{c.get(), 2}}));
}

TEST_F(PortCommands, KrakOnAnInputWhoseSourceIsGoneOrHasLostItsPortOnlyEmptiesTheSource) {
    addPorts();
    // b's input 2 is fed by a, which keeps its link, but names an output port a lacks; b's
    // input 4 is fed by c, which is killed.
    ok("prt: inew 4 \"in\" \"\" 0 0 1000", b);
    ok("prt: join game \"a\" 1 game \"b\" 2 prt: join game \"c\" 1 game \"b\" 4", a);
    findInputPort(*b, 2)->sourcePort = 9;
    c->kill();
    ok("prt: krak game \"b\" 0 2 prt: krak game \"b\" 0 4", a);
    EXPECT_TRUE(findInputPort(*b, 2)->source.isNull());
    EXPECT_TRUE(findInputPort(*b, 4)->source.isNull());
    EXPECT_EQ(a->outports.size(), 2u) << "the missing output port was made";
    EXPECT_EQ(links(*a, 1).size(), 1u);
}

TEST_F(PortCommands, IzapAndOzapRemoveAPortWithItsConnections) {
    addPorts();
    ok("prt: join game \"a\" 1 game \"b\" 2 prt: join game \"a\" 1 game \"c\" 2", a);
    ok("prt: izap 2", b);
    EXPECT_TRUE(b->inports.empty());
    EXPECT_EQ(links(*a, 1), (std::vector<std::pair<Agent*, uint32_t>>{{c.get(), 2}}));

    ok("prt: inew 2 \"in\" \"\" 0 0 1000", b);
    ok("prt: join game \"a\" 1 game \"b\" 2 prt: ozap 1", a);
    EXPECT_EQ(runOnWorld("outv prt: otot", nullptr, a.get()), "1");
    EXPECT_EQ(findOutputPort(*a, 1), nullptr);
    for (const auto& agent : {b, c})
        EXPECT_TRUE(findInputPort(*agent, 2)->source.isNull());
    // The input ports themselves stay.
    EXPECT_EQ(runOnWorld("outv prt: itot", nullptr, c.get()), "1");
}

TEST_F(PortCommands, IzapTakesOffOnlyTheFirstLinkToThePort) {
    addPorts();
    ok("prt: join game \"a\" 1 game \"b\" 2", a);
    // A second link to the same port, made behind the commands' back.
    a->outports[1]->connections.push_back(PortConnection{AgentRef(b.get()), 2});
    ok("prt: izap 2", b);
    EXPECT_EQ(links(*a, 1), (std::vector<std::pair<Agent*, uint32_t>>{{b.get(), 2}}));
}

TEST_F(PortCommands, IzapSkipsASourceThatIsGoneOrHasLostItsPort) {
    addPorts();
    ok("prt: inew 4 \"in\" \"\" 0 0 1000", b);
    ok("prt: join game \"a\" 1 game \"b\" 2 prt: join game \"c\" 1 game \"b\" 4", a);
    findInputPort(*b, 2)->sourcePort = 9; // an output port a does not have
    c->kill();
    ok("prt: izap 2 prt: izap 4", b);
    EXPECT_TRUE(b->inports.empty());
    EXPECT_EQ(a->outports.size(), 2u) << "the missing output port was made";
    EXPECT_EQ(links(*a, 1).size(), 1u);
}

TEST_F(PortCommands, IzapRefusesANegativeIdWhileItsSourcesPortHasLinks) {
    ok("prt: inew -1 \"in\" \"\" 0 0 1000 prt: inew -2 \"in\" \"\" 0 0 1000", b);
    ok("prt: onew 1 \"out\" \"\" 0 0 prt: onew 2 \"out\" \"\" 0 0", a);
    ok("prt: join game \"a\" 1 game \"b\" -1", a);
    // The error has no position of its own.
    EXPECT_EQ(runOnWorld("prt: izap -1", nullptr, b.get()),
              "### EXCEPTION: Comparison of signed negative integer to unsigned integer");
    EXPECT_EQ(b->inports.size(), 2u);
    EXPECT_EQ(links(*a, 1).size(), 1u);

    // Without links to compare with, a negative id is removed like any other.
    ok("prt: izap -2", b);
    ok("prt: join game \"a\" 2 game \"b\" -1 prt: krak game \"a\" 1 2", a);
    EXPECT_TRUE(findInputPort(*b, 4294967295u)->source.isNull());
    ok("prt: izap -1", b);
    EXPECT_TRUE(b->inports.empty());
}

TEST_F(PortCommands, JoiningAnInputThatHasASourceBreaksTheOldConnectionFirst) {
    addPorts();
    ok("prt: join game \"a\" 1 game \"b\" 2 prt: join game \"c\" 3 game \"b\" 2", a);
    EXPECT_TRUE(links(*a, 1).empty()) << "the old source still feeds b";
    EXPECT_EQ(links(*c, 3), (std::vector<std::pair<Agent*, uint32_t>>{{b.get(), 2}}));
    EXPECT_EQ(runOnWorld("doif prt: frma 2 eq game \"c\" outv prt: from 2 endi", nullptr, b.get()), "3");
    ok("prt: send 1 1", a);
    EXPECT_TRUE(takeQueued().empty());
    ok("prt: send 3 2", c);
    EXPECT_EQ(takeQueued(), (std::vector<SentEvent>{{1000, b.get(), c.get(), 2}}));

    // Joining the same ports again leaves one link, so one signal gives one event.
    ok("prt: join game \"c\" 3 game \"b\" 2 prt: join game \"c\" 3 game \"b\" 2", a);
    EXPECT_EQ(links(*c, 3), (std::vector<std::pair<Agent*, uint32_t>>{{b.get(), 2}}));
    ok("prt: send 3 4", c);
    EXPECT_EQ(takeQueued(), (std::vector<SentEvent>{{1000, b.get(), c.get(), 4}}));

    // Breaking the new connection leaves the old source out of it.
    ok("prt: ozap 3", c);
    EXPECT_TRUE(findInputPort(*b, 2)->source.isNull());
    ok("prt: send 1 5", a);
    EXPECT_TRUE(takeQueued().empty());
}

TEST_F(PortCommands, AKilledAgentsPortsAndConnectionsAreLeftAlone) {
    addPorts();
    ok("prt: join game \"a\" 1 game \"b\" 2 prt: join game \"b\" 1 game \"c\" 2", a);
    b->kill();
    // b's own ports and its link to c are still there, and a still lists b.
    EXPECT_EQ(b->inports.size(), 1u);
    EXPECT_EQ(links(*b, 1), (std::vector<std::pair<Agent*, uint32_t>>{{c.get(), 2}}));
    EXPECT_EQ(links(*a, 1).size(), 1u);
    // From c, the killed source reads as none.
    EXPECT_EQ(runOnWorld("doif prt: frma 2 eq null outv prt: from 2 endi", nullptr, c.get()), "-1");
    EXPECT_EQ(findInputPort(*c, 2)->sourcePort, 1u);
}

TEST_F(PortCommands, ReadingAMissingPortMakesNone) {
    addPorts();
    EXPECT_EQ(runOnWorld("doif prt: frma 9 eq null outv prt: from 9 outs prt: name game \"b\" 0 9 "
                         "outs prt: name game \"b\" 1 9 outv prt: itot outv prt: otot endi",
                         nullptr, b.get()),
              "-112");
    EXPECT_EQ(b->inports.count(9), 0u);
    EXPECT_EQ(b->outports.count(9), 0u);
}

TEST_F(PortCommands, BangTakesItsOperandAndDoesNothing) {
    addPorts();
    ok("prt: join game \"a\" 1 game \"b\" 2", a);
    EXPECT_EQ(runOnWorld("targ null prt: bang 5 outs \"on\""), "on");
    EXPECT_EQ(runOnWorld("prt: bang 5", nullptr, a.get()), "");
    EXPECT_TRUE(world.scriptEventQueue.empty());
}

TEST_F(PortCommands, EachCommandChecksItsAgentsAndPorts) {
    addPorts();
    const commandCase cases[] = {
        {"prt: inew 7 \"n\" \"d\" 0 0 1000", "Invalid agent handle: targ thrown from caosVM_ports.cpp:"},
        {"prt: onew 7 \"n\" \"d\" 0 0", "Invalid agent handle: targ"},
        {"prt: izap 2", "Invalid agent handle: targ"},
        {"prt: ozap 1", "Invalid agent handle: targ"},
        {"prt: send 1 0", "Invalid agent handle: targ"},
        {"outv prt: frma 2", "Invalid agent handle: targ"},
        {"outv prt: from 2", "Invalid agent handle: targ"},
        {"outv prt: itot", "Invalid agent handle: targ"},
        {"outv prt: otot", "Invalid agent handle: targ"},
        {"prt: join null 1 null 2", "Invalid agent handle: dest"},
        {"prt: join null 1 game \"b\" 2", "Invalid agent handle: source"},
        {"prt: join game \"a\" 9 game \"b\" 2",
         "source->outports.find(outputport) != source->outports.end() thrown from caosVM_ports.cpp:"},
        {"prt: join game \"a\" 1 game \"b\" 9", "dest->inports.find(inputport) != dest->inports.end()"},
        // The output port is checked before the input port.
        {"prt: join game \"a\" 9 game \"b\" 9",
         "source->outports.find(outputport) != source->outports.end()"},
        {"prt: krak null 0 2", "Invalid agent handle: agent"},
        {"outs prt: name null 1 1", "Invalid agent handle: agent"},
        {"targ game \"a\" prt: inew 2 \"n\" \"d\" 0 0 1000",
         "targ->inports.find(id) == targ->inports.end() thrown from caosVM_ports.cpp:"},
        {"targ game \"a\" prt: onew 1 \"n\" \"d\" 0 0", "targ->outports.find(id) == targ->outports.end()"},
        {"targ game \"a\" prt: izap 9", "targ->inports.find(id) != targ->inports.end()"},
        {"targ game \"a\" prt: ozap 9", "targ->outports.find(id) != targ->outports.end()"},
        {"targ game \"a\" prt: send 9 0", "targ->outports.find(id) != targ->outports.end()"},
        // An input port id is no output port id, and the other way round.
        {"targ game \"a\" prt: ozap 2", "targ->outports.find(id) != targ->outports.end()"},
        {"targ game \"a\" prt: izap 1", "targ->inports.find(id) != targ->inports.end()"},
    };
    for (const commandCase& k : cases) {
        std::string out = runOnWorld(std::string("targ null ") + k.text);
        EXPECT_TRUE(startsWith(out, std::string("### EXCEPTION: ") + k.expected))
            << k.text << "\n  gave: " << out;
    }
    // A killed agent counts as none.
    b->kill();
    expectErrors({
        {"targ game \"b\" prt: inew 7 \"n\" \"d\" 0 0 1000", "Invalid agent handle: targ"},
        {"prt: join game \"a\" 1 game \"b\" 2", "Invalid agent handle: dest"},
        {"prt: join game \"b\" 1 game \"c\" 2", "Invalid agent handle: source"},
        {"prt: krak game \"b\" 1 1", "Invalid agent handle: agent"},
        {"outs prt: name game \"b\" 1 1", "Invalid agent handle: agent"},
    });
    // Nothing was changed by the failed commands.
    for (Agent* agent : {a.get(), c.get()}) {
        EXPECT_EQ(agent->inports.size(), 1u);
        EXPECT_EQ(agent->outports.size(), 2u);
        EXPECT_TRUE(findOutputPort(*agent, 1)->connections.empty());
        EXPECT_TRUE(findInputPort(*agent, 2)->source.isNull());
    }
    EXPECT_TRUE(world.scriptEventQueue.empty());
}

TEST_F(PortCommands, OperandsOfTheWrongKindFailAsTheyAreTaken) {
    addPorts();
    const commandCase cases[] = {
        {"prt: inew 7 \"n\" \"d\" 0 0 \"x\"", "Wrong caosVar type"},
        {"prt: onew 7 3 \"d\" 0 0", "Wrong caosVar type"},
        {"prt: join game \"a\" 1 5 2", "Wrong caosVar type"},
        {"prt: krak 5 1 1", "Wrong caosVar type"},
        {"prt: send \"one\" 5", "Wrong caosVar type"},
    };
    for (const commandCase& k : cases) {
        std::string out = runOnWorld(k.text, nullptr, a.get());
        EXPECT_TRUE(startsWith(out, std::string("### EXCEPTION: ") + k.expected))
            << k.text << "\n  gave: " << out;
    }
    EXPECT_EQ(a->inports.size(), 1u);
    EXPECT_EQ(a->outports.size(), 2u);
    EXPECT_TRUE(links(*a, 1).empty());
}
