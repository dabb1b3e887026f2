// Agent commands: creating, classifying, timing and killing agents; targeting and queries;
// messages and pick-up points; geometry; attributes and properties; appearance and animation.
#include "Agent.h"
#include "Engine.h"
#include "Random.h"
#include "World.h"
#include "caosVM.h"

#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

namespace {
caosVar nullAgent() {
    return caosVar(AgentRef());
}

/// TARG, which must be a living agent.
std::shared_ptr<Agent> targAgent(caosVM& vm) {
    valid_agent(vm.targ);
    return vm.targ.lock();
}

/// OWNR, which must be a living agent.
std::shared_ptr<Agent> ownerAgent(caosVM& vm) {
    valid_agent(vm.owner);
    return vm.owner.lock();
}

struct classifier {
    int32_t family, genus, species;
};

/// Family, genus and species operands, taken species first and each checked as soon as it
/// is taken, so a bad species is reported before a bad genus or family.
classifier popClassifier(caosVM& vm) {
    classifier c;
    int32_t species = vm.popInt();
    caos_assert(species >= 0);
    caos_assert(species <= 65535);
    int32_t genus = vm.popInt();
    caos_assert(genus >= 0);
    caos_assert(genus <= 255);
    int32_t family = vm.popInt();
    caos_assert(family >= 0);
    caos_assert(family <= 255);
    c.family = family;
    c.genus = genus;
    c.species = species;
    return c;
}

/// 0 matches every value.
bool matches(const Agent& a, const classifier& c) {
    return (c.family == 0 || c.family == a.family) && (c.genus == 0 || c.genus == a.genus) &&
           (c.species == 0 || c.species == a.species);
}

/// Every living agent of the world that matches, newest first.
template <class Pred>
std::vector<std::shared_ptr<Agent>> agentsWhere(Pred&& pred) {
    std::vector<std::shared_ptr<Agent>> found;
    for (const std::shared_ptr<Agent>& a : world.agents) {
        if (a && !a->isDying() && pred(*a))
            found.push_back(a);
    }
    return found;
}
} // namespace

// Creation and destruction.

void c_NEW_CBUB(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popInt();
    vm.popString();
    throw creaturesException("compound bubble objects are not supported yet");
}

void c_KILL(caosVM& vm) {
    AgentRef a = vm.popAgent();
    valid_agent(a);
    a.lock()->kill();
}

/// SETV CLAS: family, genus and species are the top three bytes of one number.
void c_SETV_CLAS(caosVM& vm) {
    uint32_t packed = static_cast<uint32_t>(vm.popInt());
    std::shared_ptr<Agent> targ = targAgent(vm);
    targ->setClassifier(static_cast<unsigned char>(packed >> 24), static_cast<unsigned char>(packed >> 16),
                        static_cast<uint16_t>((packed >> 8) & 0xff));
}

void c_SETV_CLS2(caosVM& vm) {
    classifier c = popClassifier(vm);
    std::shared_ptr<Agent> targ = targAgent(vm);
    targ->setClassifier(static_cast<unsigned char>(c.family), static_cast<unsigned char>(c.genus),
                        static_cast<uint16_t>(c.species));
}

void c_TICK(caosVM& vm) {
    int32_t rate = vm.popInt();
    std::shared_ptr<Agent> targ = targAgent(vm);
    targ->tickssincelasttimer = 0;
    targ->timerrate = rate;
}

void v_TICK(caosVM& vm) {
    vm.setResult(caosVar(targAgent(vm)->timerrate));
}

void c_STPT(caosVM& vm) {
    targAgent(vm)->stopScript();
}

void c_SLIM(caosVM&) {}

void c_SYS_CONV(caosVM& vm) {
    vm.popInt();
    vm.popString();
}

// Targeting.

void c_TARG(caosVM& vm) {
    vm.setTarg(vm.popAgent());
}

void v_TARG(caosVM& vm) {
    vm.setResult(caosVar(vm.targ));
}

void v_OWNR(caosVM& vm) {
    vm.setResult(caosVar(vm.owner));
}

void v_FROM(caosVM& vm) {
    vm.setResult(caosVar(vm.from.getAgentRef()));
}

/// FROM in c3 is a variable that holds any value.
void v_FROM_c3(caosVM& vm) {
    vm.push(vm.from);
}

void s_FROM(caosVM& vm) {
    vm.from = vm.popValue();
}

void v_NULL(caosVM& vm) {
    vm.setResult(nullAgent());
}

void v__IT_(caosVM& vm) {
    vm.setResult(caosVar(vm._it_));
}

namespace {
/// The agent of the class after `current` walking the agent list in one direction, wrapping
/// round to the first of the class; the first of the class when `current` is not of it.
/// The classifier operands are cut to their widths, so 256 matches every family.
void nextAgentOfClass(caosVM& vm, bool forwards) {
    uint16_t species = static_cast<uint16_t>(vm.popInt());
    unsigned char genus = static_cast<unsigned char>(vm.popInt());
    unsigned char family = static_cast<unsigned char>(vm.popInt());
    std::shared_ptr<Agent> current = vm.popAgent().lock();
    classifier c{family, genus, species};

    std::shared_ptr<Agent> first, result;
    bool passed = false;
    auto visit = [&](const std::shared_ptr<Agent>& a) {
        if (!a || a->isDying() || !matches(*a, c))
            return false;
        if (!first)
            first = a;
        if (passed) {
            result = a;
            return true;
        }
        if (a == current)
            passed = true;
        return false;
    };
    if (forwards) {
        for (auto it = world.agents.begin(); it != world.agents.end(); ++it)
            if (visit(*it))
                break;
    } else {
        for (auto it = world.agents.rbegin(); it != world.agents.rend(); ++it)
            if (visit(*it))
                break;
    }
    vm.setResult(caosVar(AgentRef(result ? result : first)));
}
} // namespace

void v_NCLS(caosVM& vm) {
    nextAgentOfClass(vm, true);
}

void v_PCLS(caosVM& vm) {
    nextAgentOfClass(vm, false);
}

void c_RTAR(caosVM& vm) {
    classifier c = popClassifier(vm);
    vm.setTarg(AgentRef());
    auto found = agentsWhere([&](const Agent& a) { return matches(a, c); });
    if (!found.empty())
        vm.setTarg(found[static_cast<size_t>(randomNumber()) % found.size()]);
}

void v_TOTL(caosVM& vm) {
    classifier c = popClassifier(vm);
    int32_t count = 0;
    for (const std::shared_ptr<Agent>& a : world.agents) {
        if (a && !a->isDying() && matches(*a, c))
            count++;
    }
    vm.setResult(caosVar(count));
}

void v_XIST(caosVM& vm) {
    AgentRef agent = vm.popAgent();
    vm.setResult(caosVar(int32_t(agent.isNull() ? 0 : 1)));
}

/// TWIN makes no copy: it checks its source and gives NULL.
void v_TWIN(caosVM& vm) {
    vm.popInt();
    AgentRef source = vm.popAgent();
    valid_agent(source);
    vm.setResult(nullAgent());
}

namespace {
/// The vehicle `a` rides in, else the agent carrying it.
AgentRef carrierOf(const Agent& a) {
    if (!a.invehicle.isNull())
        return a.invehicle;
    return a.carriedby;
}
} // namespace

/// HELD: the first passenger of a vehicle, else the agent TARG carries.
void v_HELD(caosVM& vm) {
    std::shared_ptr<Agent> targ = targAgent(vm);
    vm.setResult(caosVar(targ->carrying));
}

void v_CARR(caosVM& vm) {
    vm.setResult(caosVar(carrierOf(*targAgent(vm))));
}

void v_CARR_c1_c2(caosVM& vm) {
    vm.setResult(caosVar(carrierOf(*ownerAgent(vm))));
}

void v_TCAR(caosVM& vm) {
    vm.setResult(caosVar(carrierOf(*targAgent(vm))));
}

void v_FMLY(caosVM& vm) {
    vm.setResult(caosVar(int32_t(targAgent(vm)->family)));
}

void v_GNUS(caosVM& vm) {
    vm.setResult(caosVar(int32_t(targAgent(vm)->genus)));
}

void v_SPCS(caosVM& vm) {
    vm.setResult(caosVar(int32_t(targAgent(vm)->species)));
}

/// DROP: the carried agent gets its drop event at once, which makes TARG let go of it.
void c_DROP(caosVM& vm) {
    std::shared_ptr<Agent> targ = targAgent(vm);
    std::shared_ptr<Agent> carried = targ->carrying.lock();
    if (!carried)
        return;
    carried->fireScript(5, targ.get(), caosVar(int32_t(0)), caosVar(int32_t(0)));
}

// Messages and pick-up points.

namespace {
void sendMessage(caosVM& vm, const caosVar& p1, const caosVar& p2) {
    int32_t message = vm.popInt();
    AgentRef agent = vm.popAgent();
    valid_agent(agent);
    AgentRef sender = vm.owner;
    agent.lock()->queueScript(static_cast<uint16_t>(scriptNumberForMessage(message)), sender, p1, p2);
}
} // namespace

void c_MESG_WRIT(caosVM& vm) {
    sendMessage(vm, caosVar(int32_t(0)), caosVar(int32_t(0)));
}

/// MESG WRT+: the delay is read and ignored; the message is queued at once.
void c_MESG_WRT(caosVM& vm) {
    vm.popInt();
    caosVar p2 = vm.popValue();
    caosVar p1 = vm.popValue();
    sendMessage(vm, p1, p2);
}

namespace {
/// PUHL and PUPT: pose -1 writes every pose the sprite of part 0 has.
void setPoints(caosVM& vm, std::map<unsigned int, std::pair<int32_t, int32_t>> Agent::*table) {
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    int32_t pose = vm.popInt();
    std::shared_ptr<Agent> targ = targAgent(vm);
    auto& points = (*targ).*table;
    if (pose != -1) {
        points[static_cast<unsigned int>(pose)] = {x, y};
        return;
    }
    unsigned int poses = 1; // PARTS-PENDING
    for (unsigned int k = 0; k < poses; k++)
        points[k] = {x, y};
}
} // namespace

void c_PUHL(caosVM& vm) {
    setPoints(vm, &Agent::carried_points);
}

void c_PUPT(caosVM& vm) {
    setPoints(vm, &Agent::carry_points);
}

void v_PUHL(caosVM& vm) {
    int32_t x_or_y = vm.popInt();
    int32_t pose = vm.popInt();
    std::shared_ptr<Agent> targ = targAgent(vm);
    int32_t value = 0;
    auto it = targ->carried_points.find(static_cast<unsigned int>(pose));
    if (x_or_y == 1) {
        if (it != targ->carried_points.end())
            value = it->second.first;
    } else {
        caos_assert(x_or_y == 2);
        if (it != targ->carried_points.end())
            value = it->second.second;
    }
    vm.setResult(caosVar(value));
}

// Attributes and properties.

void c_ATTR(caosVM& vm) {
    uint32_t attributes = static_cast<uint32_t>(vm.popInt());
    std::shared_ptr<Agent> targ = targAgent(vm);
    const bool wasFloating = targ->attr & Agent::attrFloatable;
    targ->attr = attributes;
    const bool floating = attributes & Agent::attrFloatable;
    if (floating && !wasFloating)
        targ->floatSetup();
    else if (!floating && wasFloating)
        targ->floatRelease();
}

void v_ATTR(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(targAgent(vm)->attr)));
}

/// Stores the bits only: floating is joined and left by the ATTR command alone.
void s_ATTR(caosVM& vm) {
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasInt());
    targAgent(vm)->attr = static_cast<uint32_t>(newvalue.getInt());
}

void c_BHVR(caosVM& vm) {
    int32_t behaviour = vm.popInt();
    targAgent(vm)->bhvr = static_cast<uint8_t>(behaviour & 0x3f);
}

void v_BHVR(caosVM& vm) {
    vm.setResult(caosVar(int32_t(targAgent(vm)->bhvr & 0x3f)));
}

/// The C1/C2 BHVR sets the messages clicks send as ACTV goes round; the touch value is unused.
void c_BHVR_c1_c2(caosVM& vm) {
    vm.popInt();
    int32_t click = vm.popInt();
    std::shared_ptr<Agent> targ = targAgent(vm);
    static const int32_t messages[5][3] = {
        {-1, -1, -1}, {0, -1, -1}, {0, 0, -1}, {0, 2, -1}, {0, 1, 2},
    };
    if (click < 0 || click > 4)
        throw creaturesException(fmt::format("silly BHVR click value: {}", click));
    for (int i = 0; i < 3; i++)
        targ->clac[i] = messages[click][i];
}

void c_PLNE(caosVM& vm) {
    int32_t plane = vm.popInt();
    targAgent(vm)->setZOrder(plane);
}

void v_PLNE(caosVM& vm) {
    vm.setResult(caosVar(targAgent(vm)->getZOrder()));
}

void c_RNGE(caosVM& vm) {
    float range = vm.popFloat();
    targAgent(vm)->range = caosVar(range);
}

void v_RNGE(caosVM& vm) {
    vm.setResult(caosVar(targAgent(vm)->range.getFloat()));
}

// The C1/C2 property variables keep whatever value a script stores in them.

void v_RNGE_c2(caosVM& vm) {
    vm.push(targAgent(vm)->range);
}

void s_RNGE(caosVM& vm) {
    std::shared_ptr<Agent> targ = targAgent(vm);
    targ->range = vm.popValue();
}

void v_ACTV(caosVM& vm) {
    vm.push(targAgent(vm)->actv);
}

void s_ACTV(caosVM& vm) {
    std::shared_ptr<Agent> targ = targAgent(vm);
    targ->actv = vm.popValue();
}

void v_OBJP(caosVM& vm) {
    vm.push(ownerAgent(vm)->objp);
}

void s_OBJP(caosVM& vm) {
    std::shared_ptr<Agent> owner = ownerAgent(vm);
    owner->objp = vm.popValue();
}

void v_THRT(caosVM& vm) {
    vm.push(targAgent(vm)->thrt);
}

void s_THRT(caosVM& vm) {
    std::shared_ptr<Agent> targ = targAgent(vm);
    targ->thrt = vm.popValue();
}

void v_SIZE(caosVM& vm) {
    vm.push(targAgent(vm)->size);
}

void s_SIZE(caosVM& vm) {
    std::shared_ptr<Agent> targ = targAgent(vm);
    targ->size = vm.popValue();
}

void v_FRZN(caosVM& vm) {
    vm.push(caosVar(int32_t(targAgent(vm)->frozen ? 1 : 0)));
}

void s_FRZN(caosVM& vm) {
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasInt());
    targAgent(vm)->frozen = newvalue.getInt() != 0;
}

void v_GRAV(caosVM& vm) {
    vm.push(caosVar(int32_t(targAgent(vm)->falling ? 1 : 0)));
}

void s_GRAV(caosVM& vm) {
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasInt());
    targAgent(vm)->falling = newvalue.getInt() != 0;
}

void c_PRNT(caosVM& vm) {
    vm.popInt();
}
