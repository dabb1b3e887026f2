// Agent ports in C++: the port records, joining, link equality and removal, breaking
// connections from either end, and the wires drawn between connected ports.
#include "world/viewFixture.h"

#include "world/AgentPort.h"

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

using namespace worldtest;

namespace {

/// Gives the agent an input port (message 1000) and an output port, both with this id.
void givePorts(Agent& agent, uint32_t id, int32_t x = 0, int32_t y = 0) {
    // Assigning through the index makes or replaces the entry, so calling this again with the same
    // id would put in fresh ports without links.
    agent.inports[id] = std::make_shared<InputPort>(x, y, "in", "an input", 1000);
    agent.outports[id] = std::make_shared<OutputPort>(x, y, "out", "an output");
}

// Lists an output port's links in their stored order as plain pointers and input ids, so that
// tests compare agents by identity. Looking the port up with at() makes a wrong id throw instead
// of adding an empty port.
std::vector<std::pair<Agent*, uint32_t>> linksOf(const Agent& agent, uint32_t id) {
    std::vector<std::pair<Agent*, uint32_t>> found;
    for (const PortConnection& link : agent.outports.at(id)->connections)
        found.emplace_back(link.dest.get(), link.inputId);
    return found;
}

using Links = std::vector<std::pair<Agent*, uint32_t>>;

class AgentPortsTest : public WorldTest {};

} // namespace

TEST_F(AgentPortsTest, NewPortsHoldTheirFieldsAndNoConnection) {
    InputPort in(3, -4, "power", "takes power", 1001);
    EXPECT_EQ(in.name, "power");
    EXPECT_EQ(in.description, "takes power");
    EXPECT_EQ(in.x, 3);
    EXPECT_EQ(in.y, -4);
    EXPECT_EQ(in.messageNumber, 1001);
    EXPECT_TRUE(in.source.isNull());
    // Port 0 is also a valid id, so a zero here does not mean that the input is free. The null
    // source does.
    EXPECT_EQ(in.sourcePort, 0u);
    OutputPort out(5, 6, "light", "gives light");
    EXPECT_EQ(out.name, "light");
    EXPECT_EQ(out.description, "gives light");
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 6);
    EXPECT_TRUE(out.connections.empty());
}

// A join is recorded at both ends: the output port gains a link with the agent and input id, and
// the input port stores the source agent and output id. Code that changes one end has to keep the
// other in step.
TEST_F(AgentPortsTest, JoiningAppendsTheLinkAndNamesTheSource) {
    auto p = spawn(2, 1, 1), q = spawn(2, 1, 2), r = spawn(2, 1, 3);
    givePorts(*p, 0);
    givePorts(*q, 2);
    givePorts(*r, 1);
    EXPECT_TRUE(p->join(0, AgentRef(q.get()), 2));
    EXPECT_TRUE(p->join(0, AgentRef(r.get()), 1));
    // One output may feed several inputs, and the links stay in the order in which they were
    // joined.
    EXPECT_EQ(linksOf(*p, 0), (Links{{q.get(), 2}, {r.get(), 1}}));
    for (const auto& [agent, id] : {std::pair{q.get(), 2u}, std::pair{r.get(), 1u}}) {
        const InputPort& in = *agent->inports.at(id);
        EXPECT_EQ(in.source.get(), p.get());
        EXPECT_EQ(in.sourcePort, 0u);
    }
    // An agent may feed itself.
    EXPECT_TRUE(q->join(2, AgentRef(q.get()), 2));
    EXPECT_EQ(q->inports.at(2)->source.get(), q.get());
    EXPECT_EQ(linksOf(*q, 2), (Links{{q.get(), 2}}));
}

TEST_F(AgentPortsTest, JoiningChecksBothPortsAndTheDestination) {
    auto p = spawn(2, 1, 1), q = spawn(2, 1, 2);
    givePorts(*p, 1);
    givePorts(*q, 2);
    struct Case {
        const char* what;
        uint32_t output;
        bool liveDest;
        uint32_t input;
    };
    const Case cases[] = {
        {"no such output port", 7, true, 2},
        {"no such input port", 1, true, 7},
        {"no destination", 1, false, 2},
    };
    // A refused join must change nothing at either end. The map sizes are checked because looking
    // up a missing id with the index operator would quietly add an empty port.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(p->join(c.output, c.liveDest ? AgentRef(q.get()) : AgentRef(), c.input));
        EXPECT_EQ(p->outports.size(), 1u);
        EXPECT_EQ(q->inports.size(), 1u);
        EXPECT_TRUE(p->outports.at(1)->connections.empty());
        EXPECT_TRUE(q->inports.at(2)->source.isNull());
    }
    // The shared pointer still holds the agent after kill, with its input port in place, so the
    // refusal comes from the agent being dead and not from a missing port.
    q->kill();
    EXPECT_FALSE(p->join(1, AgentRef(q.get()), 2));
    EXPECT_TRUE(p->outports.at(1)->connections.empty());
}

TEST_F(AgentPortsTest, LinksAreEqualForTheSameLiveAgentAndInputOnly) {
    auto p = spawn(2, 1, 1), q = spawn(2, 1, 2);
    const PortConnection toP1{AgentRef(p.get()), 1};
    EXPECT_TRUE(toP1 == (PortConnection{AgentRef(p.get()), 1}));
    EXPECT_FALSE(toP1 == (PortConnection{AgentRef(p.get()), 2}));
    EXPECT_FALSE(toP1 == (PortConnection{AgentRef(q.get()), 1}));
    // Two empty destinations do not match even with the same input id, so equality cannot be used
    // to search for dead links.
    EXPECT_FALSE((PortConnection{AgentRef(), 1}) == (PortConnection{AgentRef(), 1}));
    const PortConnection toQ1{AgentRef(q.get()), 1};
    q->kill();
    // A link to a killed agent equals nothing, itself and another empty link included.
    const PortConnection copy = toQ1;
    EXPECT_FALSE(toQ1 == copy);
    EXPECT_FALSE(toQ1 == (PortConnection{AgentRef(), 1}));
}

TEST_F(AgentPortsTest, RemovingALinkRemovesEveryEqualOne) {
    auto p = spawn(2, 1, 1), q = spawn(2, 1, 2), r = spawn(2, 1, 3);
    OutputPort out(0, 0, "out", "");
    out.connections = {
        {AgentRef(q.get()), 1}, {AgentRef(r.get()), 1}, {AgentRef(q.get()), 2}, {AgentRef(q.get()), 1}};
    // The link to q's input 1 stands first and last in the list, and both go. The link to r shares
    // only the input id and the one to q's input 2 shares only the agent, so they stay, in their
    // old order.
    out.removeConnection(AgentRef(q.get()), 1);
    std::vector<std::pair<Agent*, uint32_t>> left;
    for (const PortConnection& link : out.connections)
        left.emplace_back(link.dest.get(), link.inputId);
    EXPECT_EQ(left, (Links{{r.get(), 1}, {q.get(), 2}}));
    // A killed agent's links cannot be named any more, so they stay.
    r->kill();
    out.removeConnection(AgentRef(r.get()), 1);
    EXPECT_EQ(out.connections.size(), 2u);
}

TEST_F(AgentPortsTest, BreakingAConnectionFromEitherEnd) {
    auto p = spawn(2, 1, 1), q = spawn(2, 1, 2), r = spawn(2, 1, 3);
    givePorts(*p, 1);
    givePorts(*q, 2);
    givePorts(*r, 2);
    ASSERT_TRUE(p->join(1, AgentRef(q.get()), 2));
    ASSERT_TRUE(p->join(1, AgentRef(r.get()), 2));

    // From the input: only its link goes; the recorded port id stays.
    q->inports.at(2)->disconnect(*q, 2);
    EXPECT_TRUE(q->inports.at(2)->source.isNull());
    EXPECT_EQ(q->inports.at(2)->sourcePort, 1u);
    EXPECT_EQ(linksOf(*p, 1), (Links{{r.get(), 2}}));

    // From the output: every input fed loses its source, except one that no longer exists.
    ASSERT_TRUE(p->join(1, AgentRef(q.get()), 2));
    // Erasing the input directly leaves p's link to it in place, so disconnectAll meets a link
    // whose agent is alive but whose port is gone.
    q->inports.erase(2);
    p->outports.at(1)->disconnectAll();
    EXPECT_TRUE(p->outports.at(1)->connections.empty());
    EXPECT_TRUE(r->inports.at(2)->source.isNull());
    // The lookup must not use the index operator on the map, which would insert a null port under
    // id 2.
    EXPECT_TRUE(q->inports.empty()) << "the missing input port was made";
}

TEST_F(AgentPortsTest, AnInputWhoseSourceIsGoneIsStillDisconnected) {
    auto p = spawn(2, 1, 1), q = spawn(2, 1, 2);
    givePorts(*p, 1);
    givePorts(*q, 2);
    ASSERT_TRUE(p->join(1, AgentRef(q.get()), 2));
    // A source without the recorded output port: nothing is looked up by index.
    q->inports.at(2)->sourcePort = 5;
    q->inports.at(2)->disconnect(*q, 2);
    EXPECT_TRUE(q->inports.at(2)->source.isNull());
    EXPECT_EQ(p->outports.size(), 1u);
    EXPECT_EQ(linksOf(*p, 1), (Links{{q.get(), 2}}));

    // Joining again restores both the source and the port id 1, so in the next step the killed
    // source is the only thing in the way.
    ASSERT_TRUE(p->join(1, AgentRef(q.get()), 2));
    p->kill();
    q->inports.at(2)->disconnect(*q, 2);
    EXPECT_TRUE(q->inports.at(2)->source.isNull());
}

// The chain runs from p through q to r, so killing q tests a dead destination and a dead source at
// once.
TEST_F(AgentPortsTest, KillingAnAgentBreaksNoConnection) {
    auto p = spawn(2, 1, 1), q = spawn(2, 1, 2), r = spawn(2, 1, 3);
    givePorts(*p, 1);
    givePorts(*q, 1);
    givePorts(*r, 1);
    ASSERT_TRUE(p->join(1, AgentRef(q.get()), 1));
    ASSERT_TRUE(q->join(1, AgentRef(r.get()), 1));
    q->kill();
    // The tick gives the world its chance to act on the killed agent before the links are looked
    // at.
    world.tick();
    // The killed agent keeps its ports; the others keep their links and sources, which read
    // as empty.
    EXPECT_EQ(q->inports.size(), 1u);
    EXPECT_EQ(q->outports.at(1)->connections.size(), 1u);
    ASSERT_EQ(p->outports.at(1)->connections.size(), 1u);
    EXPECT_TRUE(p->outports.at(1)->connections.front().dest.isNull());
    EXPECT_EQ(p->outports.at(1)->connections.front().inputId, 1u);
    EXPECT_TRUE(r->inports.at(1)->source.isNull());
    EXPECT_EQ(r->inports.at(1)->sourcePort, 1u);
    // Looking up the input behind such a link gives null, so whoever follows links must test the
    // result before using it.
    EXPECT_EQ(linkedInputPort(p->outports.at(1)->connections.front()), nullptr);
}

namespace {
class PortWires : public ViewTest {
protected:
    /// A 1000 by 1000 metaroom at the origin with a one-tile background, seen by a part camera
    /// at (cx, cy). Agents are made outside it, so the tests place them.
    std::unique_ptr<PartCamera> cameraAt(int32_t cx, int32_t cy) {
        const int32_t room = addMetaRoom(0, 0, 1000, 1000, false, image("back", 1, 1000, 1000));
        auto camera = std::make_unique<PartCamera>(400, 300);
        camera->setMetaRoom(room);
        camera->moveTo(cx, cy);
        // The expected wires are worked out from cx and cy, so a camera that ended up elsewhere is
        // reported here first.
        EXPECT_EQ(camera->x, cx);
        EXPECT_EQ(camera->y, cy);
        return camera;
    }

    using Wire = std::tuple<int32_t, int32_t, int32_t, int32_t, uint32_t>;

    // Keeps only the line calls, in drawing order, as start point, end point and colour.
    static std::vector<Wire> wires(const RecordingTarget& target) {
        std::vector<Wire> found;
        for (const DrawCall& call : callsOf(target, DrawCall::line))
            found.emplace_back(call.x, call.y, call.x2, call.y2, call.colour);
        return found;
    }
};
} // namespace

TEST_F(PortWires, AWireRunsFromTheOutputPortToEachInputItFeeds) {
    auto camera = cameraAt(100, 50);
    auto p = spawn(2, 1, 1), q = spawn(2, 1, 2), r = spawn(2, 1, 3);
    // With the camera at (100, 50), p's output is drawn at x = 200.75 + 10 - 100 = 110.75, cut to
    // 110, and y = 100 + 20 - 50 = 70. q's input lands at 400 - 5 - 100 = 295 and 300.5 + 3 - 50 =
    // 253.5, cut to 253; r's at 50 and 10.
    p->x = 200.75f; // positions are truncated with the port and camera offsets added
    p->y = 100;
    q->x = 400;
    q->y = 300.5f;
    r->x = 150;
    r->y = 60;
    p->outports[0] = std::make_shared<OutputPort>(10, 20, "out", "");
    q->inports[2] = std::make_shared<InputPort>(-5, 3, "in", "", 1000);
    r->inports[1] = std::make_shared<InputPort>(0, 0, "in", "", 1000);
    ASSERT_TRUE(p->join(0, AgentRef(q.get()), 2));
    ASSERT_TRUE(p->join(0, AgentRef(r.get()), 1));

    RecordingTarget target(400, 300);
    world.drawWorld(*camera, target);
    // Green, opaque: the target takes 0xRRGGBBAA.
    EXPECT_EQ(wires(target),
              (std::vector<Wire>{{110, 70, 295, 253, 0x00FF00FFu}, {110, 70, 50, 10, 0x00FF00FFu}}));
    // Drawn after the background and before the frame is finished.
    ASSERT_GE(target.calls.size(), 4u);
    // Counted from the end, the calls are the first wire, the second wire and the finishing call,
    // so this one is the first of the two wires.
    EXPECT_EQ(target.calls[target.calls.size() - 3].kind, DrawCall::line);
    EXPECT_EQ(target.calls.back().kind, DrawCall::done);
}

TEST_F(PortWires, EveryAgentsOutputsAreDrawnInListAndIdOrder) {
    auto camera = cameraAt(0, 0);
    auto p = spawn(2, 1, 1), q = spawn(2, 1, 2);
    p->x = p->y = q->x = q->y = 0;
    // Each output has its own x offset, equal to its id, so the start of a wire tells which port
    // it came from.
    p->outports[1] = std::make_shared<OutputPort>(1, 0, "out", "");
    p->outports[5] = std::make_shared<OutputPort>(5, 0, "out", "");
    q->outports[3] = std::make_shared<OutputPort>(3, 0, "out", "");
    q->inports[0] = std::make_shared<InputPort>(0, 0, "in", "", 1000);
    p->inports[0] = std::make_shared<InputPort>(0, 0, "in", "", 1000);
    p->inports[9] = std::make_shared<InputPort>(0, 9, "in", "", 1000);
    // Output 5 is joined before output 1, yet the wire of output 1 is expected first: the order
    // follows the port ids and not the order of joining.
    ASSERT_TRUE(p->join(5, AgentRef(q.get()), 0));
    ASSERT_TRUE(p->join(1, AgentRef(p.get()), 9));
    ASSERT_TRUE(q->join(3, AgentRef(p.get()), 0));
    RecordingTarget target(400, 300);
    world.drawWorld(*camera, target);
    // The newest agent stands first in the list.
    EXPECT_EQ(
        wires(target),
        (std::vector<Wire>{{3, 0, 0, 0, 0x00FF00FFu}, {1, 0, 0, 9, 0x00FF00FFu}, {5, 0, 0, 0, 0x00FF00FFu}}));
}

TEST_F(PortWires, NoWireLeadsToAKilledAgentOrAMissingPort) {
    auto camera = cameraAt(0, 0);
    auto p = spawn(2, 1, 1), q = spawn(2, 1, 2), r = spawn(2, 1, 3), s = spawn(2, 1, 4);
    p->outports[0] = std::make_shared<OutputPort>(0, 0, "out", "");
    for (const auto& agent : {q, r, s})
        agent->inports[1] = std::make_shared<InputPort>(0, 0, "in", "", 1000);
    for (const auto& agent : {p, q, r, s})
        agent->x = agent->y = 0;
    // The agents all stand at the origin except s. A wire wrongly drawn to q or r would end at x =
    // 0, while the one expected wire ends at 30.
    s->x = 30;
    for (const auto& agent : {q, r, s})
        ASSERT_TRUE(p->join(0, AgentRef(agent.get()), 1));
    // The links are made while both targets are whole and broken afterwards, because join would
    // refuse a dead agent or a missing port.
    q->kill();
    r->inports.erase(1);

    RecordingTarget target(400, 300);
    world.drawWorld(*camera, target);
    EXPECT_EQ(wires(target), (std::vector<Wire>{{0, 0, 30, 0, 0x00FF00FFu}}));
    EXPECT_TRUE(r->inports.empty()) << "the missing input port was made";
    // Drawing leaves the links as they are.
    EXPECT_EQ(p->outports.at(0)->connections.size(), 3u);

    // Nor from a killed agent's outputs.
    p->kill();
    // A second target is used because the first still holds the calls of the earlier drawing.
    RecordingTarget after(400, 300);
    world.drawWorld(*camera, after);
    EXPECT_TRUE(wires(after).empty());
}
