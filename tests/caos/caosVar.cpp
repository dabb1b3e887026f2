// CAOS values: conversions, comparisons, key order, debug text; agent references.
#include "caos/caosVar.h"
#include "caos/caosException.h"
#include "engine/Engine.h"
#include "support/errors.h"
#include "world/Agent.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {
// Sets the global engine.version for one scope. The old value is saved before the constructor body
// overwrites it, and the destructor puts it back even when an assertion or exception leaves the
// scope early.
struct WithVersion {
    int saved;
    explicit WithVersion(int v) : saved(engine.version) { engine.version = v; }
    ~WithVersion() { engine.version = saved; }
};
} // namespace

// A fresh value is the integer 0, not the null kind that reset() produces.
TEST(CaosVar, DefaultIsIntZero) {
    caosVar v;
    EXPECT_EQ(v.getType(), CAOSINT);
    EXPECT_EQ(v.getInt(), 0);
    EXPECT_EQ(v.dump(), "Int 0 ");
}

// Halves move away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3. A plain C++ cast
// would truncate, and for NaN or 1e20 it would be undefined; here NaN reads as 0 and values out of
// range stop at the nearest int limit.
TEST(CaosVar, FloatToIntRoundsHalfAwayFromZero) {
    const std::pair<float, int32_t> cases[] = {
        {2.5f, 3},
        {-2.5f, -3},
        {2.49f, 2},
        {-0.5f, -1},
        {-0.49f, 0},
        {0.5f, 1},
        {7.0f, 7},
        // outside the int range or not a number: defined results
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e20f, std::numeric_limits<int32_t>::max()},
        {-1e20f, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
    };
    for (auto [f, i] : cases)
        EXPECT_EQ(caosVar(f).getInt(), i) << f;
}

// A vector used as a number is its length: (3, 4) gives 5, and (1, 1) gives 1.4142135, which
// rounds to the int 1.
TEST(CaosVar, VectorsReadAsTheirMagnitude) {
    EXPECT_EQ(caosVar(Vector<float>(3, 4)).getInt(), 5);
    EXPECT_EQ(caosVar(Vector<float>(1, 1)).getInt(), 1);
    EXPECT_FLOAT_EQ(caosVar(Vector<float>(1, 1)).getFloat(), 1.4142135f);
    EXPECT_EQ(caosVar(5).getFloat(), 5.0f);
}

TEST(CaosVar, WrongTypeTexts) {
    // Declared outside the table because the lambdas capture it by reference and run later, in the
    // loop.
    caosVar null;
    null.reset();
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { caosVar("s").getInt(); }, "Wrong caosVar type: Expected int, got std::string"},
        {[&] { null.getInt(); }, "Wrong caosVar type: Expected int, got nulltype_tag"},
        {[] { caosVar(AgentRef()).getFloat(); }, "Wrong caosVar type: Expected float, got AgentRef"},
        {[&] { null.getFloat(); }, "Wrong caosVar type: Expected float, got nulltype_tag"},
        {[] { caosVar(1).getString(); }, "Wrong caosVar type: Expected std::string, got int"},
        {[] { caosVar(1.0f).getString(); }, "Wrong caosVar type: Expected std::string, got float"},
        {[] { caosVar(Vector<float>()).getString(); },
         "Wrong caosVar type: Expected std::string, got Vector<float>"},
        {[] { caosVar(1.0f).getAgent(); }, "Wrong caosVar type: Expected AgentRef, got float"},
        {[] { caosVar("s").getAgent(); }, "Wrong caosVar type: Expected AgentRef, got std::string"},
        {[] { caosVar(2).getVector(); }, "Wrong caosVar type: Expected Vector<float>, got int"},
        {[] { caosVar(AgentRef()).getVector(); }, "Wrong caosVar type: Expected Vector<float>, got AgentRef"},
    };
    for (const auto& [f, text] : cases) {
        try {
            f();
            // ADD_FAILURE records the missing error and lets the loop go on to the other rows,
            // where FAIL would leave the test.
            ADD_FAILURE() << "no error for " << text;
        } catch (wrongCaosVarTypeException& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
}

// With version 2 the integer 0 is accepted as a null agent. With 1 and 3 it raises an error whose
// text says "agent", not the "AgentRef" seen for other kinds.
TEST(CaosVar, IntZeroIsNoAgentOnlyInC2) {
    for (int version : {1, 2, 3}) {
        WithVersion v(version);
        if (version == 2)
            EXPECT_EQ(caosVar(0).getAgent(), nullptr);
        else
            EXPECT_EQ(errorOf([] { caosVar(0).getAgent(); }), "Wrong caosVar type: Expected agent, got int");
    }
}

// Numbers compare across int, float and vector. Vectors take part by length, so (3, 4) equals both
// 5 and (4, 3), although the components differ.
TEST(CaosVar, Equality) {
    EXPECT_TRUE(caosVar(1) == caosVar(1.0f));
    EXPECT_FALSE(caosVar(2) < caosVar(2.0f));
    EXPECT_FALSE(caosVar(2) > caosVar(2.0f));
    EXPECT_TRUE(caosVar(Vector<float>(3, 4)) == caosVar(5));
    EXPECT_TRUE(caosVar(Vector<float>(3, 4)) == caosVar(Vector<float>(4, 3)));
    EXPECT_TRUE(caosVar("abc") == caosVar("abc"));
    EXPECT_FALSE(caosVar("abc") == caosVar("abd"));
    EXPECT_TRUE(caosVar(AgentRef()) == caosVar(AgentRef()));
}

// The message joins the dumps of both operands around "and", which is why it ends in a blank. Two
// null values are an error too: null does not even compare equal to null.
TEST(CaosVar, IncomparableKindsThrow) {
    EXPECT_EQ(errorOf([] { (void)(caosVar("abc") == caosVar(1)); }),
              "caosVar operator == couldn't compare String \"abc\" and Int 1 ");
    caosVar a, b;
    a.reset();
    b.reset();
    EXPECT_EQ(errorOf([&] { (void)(a == b); }),
              "caosVar operator == couldn't compare [bad caosVar!] and [bad caosVar!] ");
    EXPECT_EQ(errorOf([] { (void)(caosVar("a") < caosVar(1)); }),
              "caosVar operator < couldn't compare String \"a\" and Int 1 ");
    EXPECT_EQ(errorOf([] { (void)(caosVar(1) > caosVar("a")); }),
              "caosVar operator > couldn't compare Int 1 and String \"a\" ");
}

// A prefix sorts before the longer string. The byte 0xe9 counts as 233 and follows 'a' (97); read
// as a signed char it would be -23 and come first.
TEST(CaosVar, StringOrderIsBytewise) {
    EXPECT_TRUE(caosVar("abc") < caosVar("abd"));
    EXPECT_TRUE(caosVar("ab") < caosVar("abc"));
    EXPECT_TRUE(caosVar("abd") > caosVar("abc"));
    EXPECT_TRUE(caosVar("a") < caosVar("\xe9")); // unsigned bytes
}

// With version 2 an integer equals an agent if it is that agent's unique id, whichever side it is
// on. Zero matches a reference to a killed agent. With version 3 comparing an integer with an
// agent throws, even for 0 and a null reference.
TEST(CaosVar, OldGamesCompareAgentsWithUniqueIds) {
    auto agent = std::make_shared<Agent>(2, 1, 1);
    int id = world.newUniqueId(agent.get());
    caosVar value(AgentRef(agent.get()));
    {
        WithVersion v(2);
        EXPECT_TRUE(caosVar(id) == value);
        EXPECT_TRUE(value == caosVar(id));
        EXPECT_FALSE(caosVar(0) == value);
        agent->kill();
        EXPECT_TRUE(caosVar(0) == caosVar(AgentRef(agent.get())));
    }
    WithVersion v(3);
    EXPECT_THROW((void)(caosVar(0) == caosVar(AgentRef())), caosException);
}

// Keys are ordered by kind first and by value only within a kind, so int 5 and float 5.0 are
// separate keys although == calls them equal. The stored numbers then come out as 2, 1, 4, 3.
TEST(CaosVar, MapKeysOrderByTypeThenValue) {
    std::map<caosVar, int, caosVarCompare> keys;
    keys[caosVar(1.0f)] = 1;
    keys[caosVar(5)] = 2;
    keys[caosVar("x")] = 3;
    keys[caosVar(5.0f)] = 4;
    ASSERT_EQ(keys.size(), 4u);
    auto it = keys.begin();
    EXPECT_EQ(it->second, 2); // int 5 before float 1.0
    EXPECT_EQ((++it)->second, 1);
    EXPECT_EQ((++it)->second, 4);
    EXPECT_EQ((++it)->second, 3);
}

// Under the ordinary < a NaN is neither below nor above any number, so a map would take it as
// equivalent to each of them and lose its order. Here NaN is a single key behind the other floats,
// and the second write to it replaces 1 with 3.
TEST(CaosVar, NanKeysKeepTheMapOrdered) {
    std::map<caosVar, int, caosVarCompare> keys;
    float nan = std::numeric_limits<float>::quiet_NaN();
    keys[caosVar(nan)] = 1;
    keys[caosVar(2.0f)] = 2;
    keys[caosVar(nan)] = 3; // the same key again
    keys[caosVar(-1.0f)] = 4;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys.begin()->second, 4);
    EXPECT_EQ(keys.rbegin()->second, 3);
    EXPECT_EQ(keys.at(caosVar(2.0f)), 2);
}

TEST(CaosVar, Dump) {
    EXPECT_EQ(caosVar(1.5f).dump(), "Float 1.500000 ");
    EXPECT_EQ(caosVar("hi").dump(), "String \"hi\" ");
    // Unlike the int, float and string dumps, the vector dump has no trailing blank.
    EXPECT_EQ(caosVar(Vector<float>(1, -2)).dump(), "Vector (1.000000, -2.000000)");
    EXPECT_EQ(caosVar(-7).dump(), "Int -7 ");
}

// kill() makes the reference null for isNull() and lock() at once, but get() returns the agent as
// long as a shared_ptr keeps it alive. After the last owner lets go, get() is null too.
TEST(AgentRef, KilledAgentIsNullButStillReachable) {
    auto agent = std::make_shared<Agent>(2, 1, 1);
    AgentRef ref(agent.get());
    EXPECT_FALSE(ref.isNull());
    agent->kill();
    EXPECT_TRUE(ref.isNull());
    EXPECT_EQ(ref.lock(), nullptr);
    EXPECT_EQ(ref.get(), agent.get());
    EXPECT_TRUE(AgentRef(agent.get()).isNull()); // a dying agent cannot be referenced
    agent.reset();
    EXPECT_EQ(ref.get(), nullptr);
}

TEST(AgentRef, UnownedAgentCannotBeReferenced) {
    Agent loose(1, 1, 1);
    // An agent on the stack has no shared_ptr owner, so no weak reference can be formed. The
    // braces matter: AgentRef(&loose) as a statement would declare a reference named loose.
    EXPECT_THROW(AgentRef{&loose}, std::bad_weak_ptr);
    EXPECT_TRUE(AgentRef(static_cast<Agent*>(nullptr)).isNull());
}

// Asking an item for the kind it does not hold throws badParamException, in either direction.
TEST(StackItem, HoldsValueOrBytestring) {
    StackItem value(caosVar(3));
    StackItem bytes(bytestring{1, 2, 3});
    EXPECT_EQ(value.getCaosVar().getInt(), 3);
    EXPECT_THROW(value.getBytestring(), badParamException);
    EXPECT_THROW(bytes.getCaosVar(), badParamException);
    EXPECT_EQ(bytes.dump(), "[ 1 2 3 ]");
    EXPECT_EQ(StackItem(bytestring{}).dump(), "[ ]");
    EXPECT_EQ(value.dump(), "Int 3 ");
}

TEST(UniqueIds, ReusedAfterDeathAndNeverZero) {
    auto agent = std::make_shared<Agent>(2, 1, 1);
    int id = world.newUniqueId(agent.get());
    EXPECT_GT(id, 0);
    EXPECT_EQ(agent->unid, id);
    EXPECT_EQ(world.lookupUniqueId(id), agent);
    EXPECT_EQ(world.lookupUniqueId(0), nullptr);
    // The test holds the one owning pointer, so the agent dies here. The lookup then yields null,
    // which shows that the id table does not keep agents alive.
    agent.reset();
    EXPECT_EQ(world.lookupUniqueId(id), nullptr);
    // Counted after the lookup of the dead id, so the comparison covers just the lookup of an
    // unknown id. Indexing a map with [] would have added an entry.
    size_t entries = world.agentsByUniqueId.size();
    EXPECT_EQ(world.lookupUniqueId(999999), nullptr);
    EXPECT_EQ(world.agentsByUniqueId.size(), entries); // lookups insert nothing
}

TEST(UniqueIds, EndsEvenWhenTheGeneratorsRangeIsFull) {
    // The holders keep all 32768 agents alive, so ids 0 to 32767 stay taken and the search has to
    // end at 32768.
    std::vector<std::shared_ptr<Agent>> holders;
    for (int i = 0; i < 32768; i++) {
        holders.push_back(std::make_shared<Agent>(2, 1, 1));
        world.setUniqueId(holders.back().get(), i);
    }
    auto extra = std::make_shared<Agent>(2, 1, 1);
    EXPECT_EQ(world.newUniqueId(extra.get()), 32768);
    // The world is global; clearing the table keeps these entries out of later tests.
    world.agentsByUniqueId.clear();
}

TEST(CaosVar, CopiesAndMovesBetweenEveryPairOfKinds) {
    // Strings beyond the small-string size live on the heap, so a lost or doubled free shows
    // under the address sanitizer.
    auto agent = std::make_shared<Agent>(2, 1, 1);
    caosVar null;
    null.reset();
    // One value of each kind, so the nested loops cover all 36 ordered pairs, including replacing
    // a kind with itself.
    const std::vector<caosVar> values = {caosVar(7),
                                         caosVar(2.5f),
                                         caosVar(Vector<float>(1, 2)),
                                         null,
                                         caosVar(std::string(100, 'x')),
                                         caosVar(AgentRef(agent.get()))};
    for (const caosVar& a : values) {
        for (const caosVar& b : values) {
            caosVar copied = a;
            copied = b;
            EXPECT_EQ(copied.dump(), b.dump());
            EXPECT_EQ(copied.getType(), b.getType());

            caosVar moved = a;
            caosVar source = b;
            moved = std::move(source);
            // Compared with b and not with source, whose content has been moved away.
            EXPECT_EQ(moved.dump(), b.dump());

            caosVar constructed(std::move(moved));
            EXPECT_EQ(constructed.dump(), b.dump());

            caosVar x = a, y = b;
            // std::swap makes one move construction and two move assignments, so each side passes
            // through a moved-from state before it is filled again.
            std::swap(x, y);
            EXPECT_EQ(x.dump(), b.dump());
            EXPECT_EQ(y.dump(), a.dump());

            caosVar self = a;
            const caosVar& alias = self;
            // A self-assignment by way of the alias. Releasing the old content before copying
            // would destroy the very value that is to be copied.
            self = alias;
            EXPECT_EQ(self.dump(), a.dump());
        }
    }
    // The agent alternative holds a reference, never the agent.
    EXPECT_EQ(agent.use_count(), 1);
}

TEST(CaosVar, SettersReplaceWhateverWasHeld) {
    caosVar v(std::string(50, 'y'));
    v.setInt(3);
    EXPECT_EQ(v.dump(), "Int 3 ");
    v.setString("abc");
    // The argument comes from the value that is being replaced, so the old string has to survive
    // until the new one is in place.
    v.setString(v.getString()); // from itself
    EXPECT_EQ(v.getString(), "abc");
    v.setVector(Vector<float>(3, 4));
    EXPECT_EQ(v.getInt(), 5);
    v.setString(std::string(40, 'z'));
    v.reset();
    EXPECT_TRUE(v.isEmpty());
    v.setFloat(-0.0f);
    EXPECT_TRUE(v.hasFloat());
    // -0.0f compares equal to 0.0f, so only the sign bit shows that the exact float was kept.
    EXPECT_TRUE(std::signbit(v.getFloat()));
}

TEST(StackItem, ByteStringsCopyAndMoveWithTheirItems) {
    std::vector<StackItem> stack;
    // Parentheses give 30 bytes of value 4; braces would give the two bytes 30 and 4.
    stack.emplace_back(bytestring(30, 4));
    stack.emplace_back(caosVar(std::string(60, 's')));
    stack.emplace_back(caosVar(1));
    std::vector<StackItem> copy = stack; // element copies
    // Asking for four times the capacity forces a reallocation, which relocates each element,
    // whatever kind it holds.
    stack.reserve(stack.capacity() * 4); // element moves
    std::swap(stack[0], stack[1]);
    EXPECT_EQ(stack[1].getBytestring(), bytestring(30, 4));
    EXPECT_EQ(stack[0].getCaosVar().getString(), std::string(60, 's'));
    EXPECT_EQ(copy[0].getBytestring().size(), 30u);
    EXPECT_THROW(copy[0].getCaosVar(), badParamException);
    copy[0] = copy[2]; // a byte string replaced by a value
    EXPECT_EQ(copy[0].getCaosVar().getInt(), 1);
    copy[2] = stack[1]; // and the other way
    EXPECT_TRUE(copy[2].isBytestring());
}
