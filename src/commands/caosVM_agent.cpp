// Agent commands: creating, classifying, timing and killing agents; targeting and queries;
// messages and pick-up points; geometry; attributes and properties; appearance and animation.
#include "caos/caosVM.h"
#include "commands/agentOperands.h"
#include "creatures/CreatureAgent.h"
#include "engine/Engine.h"
#include "images/bmpImage.h"
#include "world/Agent.h"
#include "world/Blackboard.h"
#include "world/CompoundAgent.h"
#include "world/CompoundPart.h"
#include "world/Perception.h"
#include "world/PointerAgent.h"
#include "world/Random.h"
#include "world/SimpleAgent.h"
#include "world/Vehicle.h"
#include "world/World.h"

#include <algorithm>
#include <cctype>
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

namespace {
/// NEW: SIMP, COMP and VHCL of the c2e games: the classifier is checked before anything is
/// built, and the new agent has part 0 at once.
template <class T>
void newC2eAgent(caosVM& vm) {
    int32_t plane = vm.popInt();
    int32_t firstimage = vm.popInt();
    vm.popInt(); // the image count limits nothing
    std::string spritefile = vm.popString();
    classifier c = popClassifier(vm);
    auto agent = std::make_shared<T>(static_cast<unsigned char>(c.family),
                                     static_cast<unsigned char>(c.genus), static_cast<uint16_t>(c.species),
                                     plane, spritefile, static_cast<uint32_t>(firstimage));
    agent->finishInit();
    vm.setTarg(AgentRef(agent));
    vm.part = 0;
}

/// Enters an agent made by a C1/C2 NEW: command into the world as TARG.
void finishOldAgent(caosVM& vm, const std::shared_ptr<Agent>& agent) {
    agent->finishInit();
    vm.setTarg(AgentRef(agent));
}
} // namespace

void c_NEW_SIMP(caosVM& vm) {
    newC2eAgent<SimpleAgent>(vm);
}

void c_NEW_COMP(caosVM& vm) {
    newC2eAgent<CompoundAgent>(vm);
}

void c_NEW_VHCL(caosVM& vm) {
    newC2eAgent<Vehicle>(vm);
}

/// The classifier is set afterwards by SETV CLAS or SETV CLS2.
void c_NEW_SIMP_c1_c2(caosVM& vm) {
    vm.popInt(); // unused
    int32_t plane = vm.popInt();
    int32_t firstimage = vm.popInt();
    vm.popInt(); // the image count limits nothing
    std::string spritefile = vm.popString();
    finishOldAgent(
        vm, std::make_shared<SimpleAgent>(0, 0, 0, plane, spritefile, static_cast<uint32_t>(firstimage)));
    vm.part = 0;
}

/// The agent has no part until NEW: PART, which takes the sprite file and first image from it.
void c_NEW_COMP_c1_c2(caosVM& vm) {
    vm.popInt(); // unused
    int32_t firstimage = vm.popInt();
    int32_t imagecount = vm.popInt();
    std::string spritefile = vm.popString();
    finishOldAgent(vm, std::make_shared<CompoundAgent>(spritefile, static_cast<uint32_t>(firstimage),
                                                       static_cast<uint32_t>(imagecount)));
}

void c_NEW_VHCL_c1_c2(caosVM& vm) {
    int32_t firstimage = vm.popInt();
    int32_t imagecount = vm.popInt();
    std::string spritefile = vm.popString();
    finishOldAgent(vm, std::make_shared<Vehicle>(spritefile, static_cast<uint32_t>(firstimage),
                                                 static_cast<uint32_t>(imagecount)));
}

/// NEW: BKBD: a C1/C2 compound agent with a word list and a chalk font; its text part comes
/// with its first part. Only the chalk colour is used.
void c_NEW_BKBD(caosVM& vm) {
    int32_t texty = vm.popInt();
    int32_t textx = vm.popInt();
    int32_t aliascolour = vm.popInt();
    int32_t chalkcolour = vm.popInt();
    int32_t backgroundcolour = vm.popInt();
    int32_t firstimage = vm.popInt();
    int32_t imagecount = vm.popInt();
    std::string spritefile = vm.popString();
    finishOldAgent(vm, std::make_shared<Blackboard>(
                           spritefile, static_cast<uint32_t>(firstimage), static_cast<uint32_t>(imagecount),
                           textx, texty, static_cast<uint32_t>(backgroundcolour),
                           static_cast<uint32_t>(chalkcolour), static_cast<uint32_t>(aliascolour)));
}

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
    Agent& targ = liveTarg(vm);
    targ.setClassifier(static_cast<unsigned char>(packed >> 24), static_cast<unsigned char>(packed >> 16),
                       static_cast<uint16_t>((packed >> 8) & 0xff));
}

void c_SETV_CLS2(caosVM& vm) {
    classifier c = popClassifier(vm);
    Agent& targ = liveTarg(vm);
    targ.setClassifier(static_cast<unsigned char>(c.family), static_cast<unsigned char>(c.genus),
                       static_cast<uint16_t>(c.species));
}

void c_TICK(caosVM& vm) {
    int32_t rate = vm.popInt();
    Agent& targ = liveTarg(vm);
    targ.tickssincelasttimer = 0;
    targ.timerrate = rate;
}

void v_TICK(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).timerrate));
}

void c_STPT(caosVM& vm) {
    liveTarg(vm).stopScript();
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

void v_PNTR(caosVM& vm) {
    vm.setResult(caosVar(AgentRef(world.hand)));
}

namespace {
/// The agent of the class after `current` walking the agent list in one direction, wrapping
/// round to the first of the class; the first of the class when `current` is not of it.
/// The classifier operands are cut to their widths, so 256 matches every family.
void nextAgentOfClass(caosVM& vm, bool forwards) {
    uint16_t species = static_cast<uint16_t>(vm.popInt());
    unsigned char genus = static_cast<unsigned char>(vm.popInt());
    unsigned char family = static_cast<unsigned char>(vm.popInt());
    const Agent* current = vm.popAgent().alive();
    classifier c{family, genus, species};

    std::shared_ptr<Agent> first, result;
    bool passed = false;
    auto visit = [&](const std::shared_ptr<Agent>& a) {
        if (!a || a->isDying() || !c.matches(*a))
            return false;
        if (!first)
            first = a;
        if (passed) {
            result = a;
            return true;
        }
        if (a.get() == current)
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
    auto found = agentsWhere([&](const Agent& a) { return c.matches(a); });
    if (!found.empty())
        vm.setTarg(found[static_cast<size_t>(randomNumber()) % found.size()]);
}

/// STAR: a random agent that OWNR (or, without one, TARG) can see.
void c_STAR(caosVM& vm) {
    classifier c = popClassifier(vm);
    Agent& targ = liveTarg(vm);
    Agent* seer = vm.owner.alive();
    if (!seer)
        seer = &targ;
    auto found = visibleAgents(*seer, c.family, c.genus, c.species);
    if (found.empty()) {
        vm.setTarg(AgentRef());
        return;
    }
    const double r = randomNumber();
    vm.setTarg(found[static_cast<size_t>(r * (1.0 / 32768.0) * static_cast<double>(found.size()))]);
}

/// TTAR: a random agent touching OWNR.
void c_TTAR(caosVM& vm) {
    classifier c = popClassifier(vm);
    Agent& owner = liveOwner(vm);
    vm.setTarg(AgentRef());
    auto found = agentsWhere([&](Agent& a) { return c.matches(a) && agentsTouching(owner, a); });
    if (!found.empty())
        vm.setTarg(found[static_cast<size_t>(randomNumber()) % found.size()]);
}

void v_SEEE(caosVM& vm) {
    AgentRef second = vm.popAgent();
    valid_agent(second);
    AgentRef first = vm.popAgent();
    valid_agent(first);
    vm.setResult(caosVar(int32_t(agentCanSee(*first.alive(), *second.alive()) ? 1 : 0)));
}

void v_TOUC(caosVM& vm) {
    Agent* second = vm.popAgent().alive();
    Agent* first = vm.popAgent().alive();
    vm.setResult(caosVar(int32_t(first && second && agentsTouching(*first, *second) ? 1 : 0)));
}

/// DISQ: the squared distance between the centres of TARG and the agent.
void v_DISQ(caosVM& vm) {
    AgentRef other = vm.popAgent();
    valid_agent(other);
    Agent& targ = liveTarg(vm);
    const Point a = agentCentre(targ), b = agentCentre(*other.alive());
    const float dx = a.x - b.x, dy = a.y - b.y;
    vm.setResult(caosVar(dx * dx + dy * dy));
}

void v_TOTL(caosVM& vm) {
    classifier c = popClassifier(vm);
    int32_t count = 0;
    for (const std::shared_ptr<Agent>& a : world.agents) {
        if (a && !a->isDying() && c.matches(*a))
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
    Agent& targ = liveTarg(vm);
    if (Vehicle* v = dynamic_cast<Vehicle*>(&targ)) {
        vm.setResult(v->passengers.empty() ? nullAgent() : caosVar(v->passengers.front()));
        return;
    }
    vm.setResult(caosVar(targ.carrying));
}

void v_CARR(caosVM& vm) {
    vm.setResult(caosVar(carrierOf(liveTarg(vm))));
}

void v_CARR_c1_c2(caosVM& vm) {
    vm.setResult(caosVar(carrierOf(liveOwner(vm))));
}

void v_TCAR(caosVM& vm) {
    vm.setResult(caosVar(carrierOf(liveTarg(vm))));
}

void v_FMLY(caosVM& vm) {
    vm.setResult(caosVar(int32_t(liveTarg(vm).family)));
}

void v_GNUS(caosVM& vm) {
    vm.setResult(caosVar(int32_t(liveTarg(vm).genus)));
}

void v_SPCS(caosVM& vm) {
    vm.setResult(caosVar(int32_t(liveTarg(vm).species)));
}

/// DROP: the carried agent gets its drop event at once, which makes TARG let go of it.
void c_DROP(caosVM& vm) {
    // The drop script runs now and may kill either agent: both are held until it is done.
    std::shared_ptr<Agent> targ = liveTarg(vm).shared_from_this();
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
    agent.alive()->queueScript(static_cast<uint16_t>(scriptNumberForMessage(message)), sender, p1, p2);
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
    Agent& targ = liveTarg(vm);
    auto& points = targ.*table;
    if (pose != -1) {
        points[static_cast<unsigned int>(pose)] = {x, y};
        return;
    }
    unsigned int poses = 1;
    if (SpritePart* s = dynamic_cast<SpritePart*>(targ.part(0))) {
        const uint32_t frames = s->getSprite()->numframes();
        // A first image beyond the file (allowed in Creatures Village and Sea-Monkeys) could
        // be billions of poses; only the file's own frames are written then.
        poses = s->getFirstImg() < frames ? frames + s->getFirstImg() : frames;
    }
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
    Agent& targ = liveTarg(vm);
    int32_t value = 0;
    auto it = targ.carried_points.find(static_cast<unsigned int>(pose));
    if (x_or_y == 1) {
        if (it != targ.carried_points.end())
            value = it->second.first;
    } else {
        caos_assert(x_or_y == 2);
        if (it != targ.carried_points.end())
            value = it->second.second;
    }
    vm.setResult(caosVar(value));
}

// Attributes and properties.

void c_ATTR(caosVM& vm) {
    uint32_t attributes = static_cast<uint32_t>(vm.popInt());
    Agent& targ = liveTarg(vm);
    const bool wasFloating = targ.attr & Agent::attrFloatable;
    targ.attr = attributes;
    const bool floating = attributes & Agent::attrFloatable;
    if (floating && !wasFloating)
        targ.floatSetup();
    else if (!floating && wasFloating)
        targ.floatRelease();
}

void v_ATTR(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(liveTarg(vm).attr)));
}

/// Stores the bits only: floating is joined and left by the ATTR command alone.
void s_ATTR(caosVM& vm) {
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasInt());
    liveTarg(vm).attr = static_cast<uint32_t>(newvalue.getInt());
}

void c_BHVR(caosVM& vm) {
    int32_t behaviour = vm.popInt();
    liveTarg(vm).bhvr = static_cast<uint8_t>(behaviour & 0x3f);
}

void v_BHVR(caosVM& vm) {
    vm.setResult(caosVar(int32_t(liveTarg(vm).bhvr & 0x3f)));
}

/// The C1/C2 BHVR sets the messages clicks send as ACTV goes round; the touch value is unused.
void c_BHVR_c1_c2(caosVM& vm) {
    vm.popInt();
    int32_t click = vm.popInt();
    Agent& targ = liveTarg(vm);
    static const int32_t messages[5][3] = {
        {-1, -1, -1}, {0, -1, -1}, {0, 0, -1}, {0, 2, -1}, {0, 1, 2},
    };
    if (click < 0 || click > 4)
        throw creaturesException(fmt::format("silly BHVR click value: {}", click));
    for (int i = 0; i < 3; i++)
        targ.clac[i] = messages[click][i];
}

void c_PLNE(caosVM& vm) {
    int32_t plane = vm.popInt();
    liveTarg(vm).setZOrder(plane);
}

void v_PLNE(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).getZOrder()));
}

void c_RNGE(caosVM& vm) {
    float range = vm.popFloat();
    liveTarg(vm).range = caosVar(range);
}

void v_RNGE(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).range.getFloat()));
}

// The C1/C2 property variables keep whatever value a script stores in them.

void v_RNGE_c2(caosVM& vm) {
    vm.push(liveTarg(vm).range);
}

void s_RNGE(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    targ.range = vm.popValue();
}

void v_ACTV(caosVM& vm) {
    vm.push(liveTarg(vm).actv);
}

void s_ACTV(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    targ.actv = vm.popValue();
}

void v_OBJP(caosVM& vm) {
    vm.push(liveOwner(vm).objp);
}

void s_OBJP(caosVM& vm) {
    Agent& owner = liveOwner(vm);
    owner.objp = vm.popValue();
}

void v_THRT(caosVM& vm) {
    vm.push(liveTarg(vm).thrt);
}

void s_THRT(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    targ.thrt = vm.popValue();
}

void v_SIZE(caosVM& vm) {
    vm.push(liveTarg(vm).size);
}

void s_SIZE(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    targ.size = vm.popValue();
}

void v_FRZN(caosVM& vm) {
    vm.push(caosVar(int32_t(liveTarg(vm).frozen ? 1 : 0)));
}

void s_FRZN(caosVM& vm) {
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasInt());
    liveTarg(vm).frozen = newvalue.getInt() != 0;
}

void v_GRAV(caosVM& vm) {
    vm.push(caosVar(int32_t(liveTarg(vm).falling ? 1 : 0)));
}

void s_GRAV(caosVM& vm) {
    caosVar newvalue = vm.popValue();
    caos_assert(newvalue.hasInt());
    liveTarg(vm).falling = newvalue.getInt() != 0;
}

void c_PRNT(caosVM& vm) {
    vm.popInt();
}

// Geometry.

void v_POSL(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).x));
}

void v_POST(caosVM& vm) {
    vm.setResult(caosVar(liveTarg(vm).y));
}

void v_POSR(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    vm.setResult(caosVar(targ.x + agentSize(targ).x));
}

void v_POSB(caosVM& vm) {
    Agent& targ = liveTarg(vm);
    vm.setResult(caosVar(targ.y + agentSize(targ).y));
}

void v_POSX(caosVM& vm) {
    vm.setResult(caosVar(agentCentre(liveTarg(vm)).x));
}

void v_POSY(caosVM& vm) {
    vm.setResult(caosVar(agentCentre(liveTarg(vm)).y));
}

void v_WDTH(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(agentSize(liveTarg(vm)).x)));
}

void v_HGHT(caosVM& vm) {
    vm.setResult(caosVar(static_cast<int32_t>(agentSize(liveTarg(vm)).y)));
}

namespace {
enum class limit { left, right, top, bottom };

/// The C1/C2 limits: the cabin of TARG's vehicle, else the room holding TARG's centre, else
/// the old world's fixed bounds.
int32_t limitOf(caosVM& vm, limit which) {
    Agent& targ = liveTarg(vm);
    if (Agent* ride = targ.invehicle.alive()) {
        if (Vehicle* v = dynamic_cast<Vehicle*>(ride)) {
            const int32_t x = static_cast<int32_t>(std::trunc(v->x)),
                          y = static_cast<int32_t>(std::trunc(v->y));
            switch (which) {
            case limit::left: return x + v->cabinleft;
            case limit::right: return x + v->cabinright;
            case limit::top: return y + v->cabintop;
            case limit::bottom: return y + v->cabinbottom;
            }
        }
    }
    const Point c = agentCentre(targ);
    if (std::shared_ptr<Room> room = world.map.roomAt(c.x, c.y)) {
        switch (which) {
        case limit::left: return static_cast<int32_t>(room->x_left);
        case limit::right: return static_cast<int32_t>(room->x_right);
        case limit::top: return static_cast<int32_t>(room->y_left_ceiling);
        case limit::bottom: return static_cast<int32_t>(room->y_left_floor);
        }
    }
    switch (which) {
    case limit::left: return 0;
    case limit::right: return 8352;
    case limit::top: return 0;
    case limit::bottom: return 1200;
    }
    return 0;
}
} // namespace

void v_LIML(caosVM& vm) {
    vm.setResult(caosVar(limitOf(vm, limit::left)));
}

void v_LIMR(caosVM& vm) {
    vm.setResult(caosVar(limitOf(vm, limit::right)));
}

void v_LIMT(caosVM& vm) {
    vm.setResult(caosVar(limitOf(vm, limit::top)));
}

void v_LIMB_c1_c2(caosVM& vm) {
    vm.setResult(caosVar(limitOf(vm, limit::bottom)));
}

// Appearance and animation.

namespace {
/// The current part: TARG's part numbered by PART.
CompoundPart* currentPart(caosVM& vm) {
    return liveTarg(vm).part(static_cast<unsigned int>(vm.part));
}

AnimatablePart* targAnimatablePart(caosVM& vm) {
    return dynamic_cast<AnimatablePart*>(currentPart(vm));
}

SpritePart* targSpritePart(caosVM& vm) {
    return dynamic_cast<SpritePart*>(currentPart(vm));
}

void setAnimation(AnimatablePart& part, bytestring animation) {
    part.animation = std::move(animation);
    if (!part.animation.empty())
        part.setFrameNo(0);
}

/// A decimal number the way the C library reads one: leading blanks, one sign, then digits
/// up to the first other character; none gives 0. Far too large values saturate.
int64_t leadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 40);
    return negative ? -value : value;
}
} // namespace

void c_ANIM(caosVM& vm) {
    bytestring animation = vm.popBytestring();
    AnimatablePart* p = targAnimatablePart(vm);
    caos_assert(p);
    setAnimation(*p, std::move(animation));
}

/// The old games' animation strings: digits and lower-case letters are poses, R loops.
void c_ANIM_c1_c2(caosVM& vm) {
    std::string text = vm.popString();
    Agent& targ = liveTarg(vm);
    if (dynamic_cast<CreatureAgent*>(&targ))
        return;
    SpritePart* p = targSpritePart(vm);
    caos_assert(p);
    p->animation.clear();
    for (char c : text) {
        if (c == 'R') {
            p->animation.push_back(255);
        } else if (c >= '0' && c <= '9') {
            p->animation.push_back(static_cast<unsigned char>(c - '0'));
        } else if (c >= 'a' && c <= 'z') {
            p->animation.push_back(static_cast<unsigned char>(c - 'a'));
        } else {
            p->animation.clear();
            throw creaturesException(std::string("old-style animation string contained '") + c +
                                     "', which we didn't understand");
        }
    }
    if (!p->animation.empty())
        p->setFrameNo(0);
}

/// ANMS: poses as decimal numbers separated by spaces; every number is checked before the
/// part is looked at.
void c_ANMS(caosVM& vm) {
    std::string text = vm.popString();
    bytestring animation;
    std::string token;
    auto flush = [&] {
        if (token.empty())
            return;
        int64_t n = leadingNumber(token);
        caos_assert(n >= 0 && n < 256);
        animation.push_back(static_cast<unsigned char>(n));
        token.clear();
    };
    for (char c : text) {
        if (c == ' ')
            flush();
        else
            token += c;
    }
    flush();
    AnimatablePart* p = targAnimatablePart(vm);
    caos_assert(p);
    setAnimation(*p, std::move(animation));
}

void c_BASE(caosVM& vm) {
    int32_t base = vm.popInt();
    SpritePart* p = targSpritePart(vm);
    caos_assert(p);
    p->setBase(static_cast<unsigned int>(base));
}

void v_BASE(caosVM& vm) {
    SpritePart* p = targSpritePart(vm);
    vm.setResult(caosVar(p ? static_cast<int32_t>(p->getBase()) : -1));
}

void v_ABBA(caosVM& vm) {
    SpritePart* p = targSpritePart(vm);
    vm.setResult(caosVar(p ? static_cast<int32_t>(p->getFirstImg()) : -1));
}

/// POSE shows the pose at once and stops the animation. C2 lets a pose run past the sprite
/// file (the part shows the last frame); the other games refuse it.
void c_POSE(caosVM& vm) {
    // Unsigned, so a negative pose fails the test.
    const uint32_t pose = static_cast<uint32_t>(vm.popInt());
    AnimatablePart* p = targAnimatablePart(vm);
    caos_assert(p);
    if (SpritePart* s = dynamic_cast<SpritePart*>(p); s && engine.version != 2) {
        caos_assert(s->getFirstImg() + s->getBase() + pose < s->getSprite()->numframes());
    }
    p->animation.clear();
    p->setPose(pose);
}

void v_POSE(caosVM& vm) {
    SpritePart* p = targSpritePart(vm);
    vm.setResult(caosVar(p ? static_cast<int32_t>(p->getPose()) : -1));
}

void c_FRAT(caosVM& vm) {
    int32_t framerate = vm.popInt();
    caos_assert(framerate >= 1 && framerate <= 255);
    SpritePart* p = targSpritePart(vm);
    caos_assert(p);
    p->framerate = static_cast<uint8_t>(framerate);
    p->framedelay = 0;
}

void c_GALL(caosVM& vm) {
    int32_t firstimage = vm.popInt();
    std::string spritefile = vm.popString();
    SpritePart* p = targSpritePart(vm);
    caos_assert(p);
    p->changeSprite(spritefile, static_cast<uint32_t>(firstimage));
}

void v_GALL(caosVM& vm) {
    SpritePart* p = targSpritePart(vm);
    vm.setResult(caosVar(p && p->getSprite() ? p->getSprite()->getName() : std::string()));
}

void c_IMGE(caosVM& vm) {
    vm.popString();
}

void c_MIRA(caosVM& vm) {
    int32_t mirrored = vm.popInt();
    SpritePart* p = targSpritePart(vm);
    caos_assert(p);
    p->draw_mirrored = mirrored != 0;
}

void v_MIRA(caosVM& vm) {
    SpritePart* p = targSpritePart(vm);
    caos_assert(p);
    vm.setResult(caosVar(int32_t(p->draw_mirrored ? 1 : 0)));
}

void c_SCLE(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    liveTarg(vm);
}

void c_SHAD(caosVM& vm) {
    for (int i = 0; i < 4; i++)
        vm.popInt();
    liveTarg(vm);
}

void c_STRC(caosVM& vm) {
    for (int i = 0; i < 3; i++)
        vm.popInt();
    liveTarg(vm);
}

void c_SHOW(caosVM& vm) {
    int32_t visibility = vm.popInt();
    caos_assert((visibility == 0) || (visibility == 1));
    liveTarg(vm).visible = visibility == 1;
}

void v_SHOW(caosVM& vm) {
    vm.setResult(caosVar(int32_t(liveTarg(vm).visible ? 1 : 0)));
}

void c_TINO(caosVM& vm) {
    for (int i = 0; i < 5; i++)
        vm.popInt();
}

/// TINT: every tint starts from the untinted sprite; 128 leaves a channel as it is.
void c_TINT(caosVM& vm) {
    int32_t swap = vm.popInt();
    int32_t rotation = vm.popInt();
    int32_t blue_tint = vm.popInt();
    int32_t green_tint = vm.popInt();
    int32_t red_tint = vm.popInt();
    caos_assert(red_tint >= 0 && red_tint <= 256);
    caos_assert(green_tint >= 0 && green_tint <= 256);
    caos_assert(blue_tint >= 0 && blue_tint <= 256);
    caos_assert(swap >= 0 && swap <= 256);
    caos_assert(rotation >= 0 && rotation <= 256);
    SpritePart* p = targSpritePart(vm);
    caos_assert(p);
    p->tint(red_tint, green_tint, blue_tint, rotation, swap);
}

void v_TINT(caosVM& vm) {
    vm.popInt();
    liveTarg(vm);
    vm.setResult(caosVar(int32_t(0)));
}

void c_TNTW(caosVM& vm) {
    vm.popInt();
}

/// TRAN: the numbered part, not the current one.
void c_TRAN(caosVM& vm) {
    int32_t partno = vm.popInt();
    int32_t transparency = vm.popInt();
    CompoundPart* s = liveTarg(vm).part(static_cast<unsigned int>(partno));
    caos_assert(s);
    SpritePart* p = dynamic_cast<SpritePart*>(s);
    caos_assert(p);
    p->is_transparent = transparency != 0;
}

/// The TRAN expression: whether part 0 shows a transparent pixel at the point.
void v_TRAN(caosVM& vm) {
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    SpritePart* p = dynamic_cast<SpritePart*>(liveTarg(vm).part(0));
    caos_assert(p);
    caos_assert(x >= 0 && x < p->getWidth());
    caos_assert(y >= 0 && y < p->getHeight());
    vm.setResult(caosVar(int32_t(p->transparentAt(x, y) ? 1 : 0)));
}

/// ALPH: PART -1 of a compound agent blends every part, otherwise the current part.
void c_ALPH(caosVM& vm) {
    const bool enable = vm.popInt() != 0;
    int32_t alpha = vm.popInt();
    alpha = std::clamp(alpha, 0, 255);
    Agent& targ = liveTarg(vm);
    CompoundAgent* compound = dynamic_cast<CompoundAgent*>(&targ);
    if (compound && vm.part == -1) {
        for (std::unique_ptr<CompoundPart>& part : compound->parts) {
            part->has_alpha = enable;
            part->alpha = static_cast<uint8_t>(alpha);
        }
        return;
    }
    CompoundPart* p = targ.part(static_cast<unsigned int>(vm.part));
    caos_assert(p);
    p->has_alpha = enable;
    p->alpha = static_cast<uint8_t>(alpha);
}

void c_DCOR(caosVM& vm) {
    int32_t display = vm.popInt();
    liveTarg(vm).displaycore = display != 0;
}

/// CORE: the box used against the room system instead of part 0's; the size stays part 0's.
void c_CORE(caosVM& vm) {
    float right = vm.popFloat();
    float left = vm.popFloat();
    float bottom = vm.popFloat();
    float top = vm.popFloat();
    Agent& targ = liveTarg(vm);
    targ.has_custom_core = true;
    targ.custom_core[0] = left;
    targ.custom_core[1] = top;
    targ.custom_core[2] = right;
    targ.custom_core[3] = bottom;
}

void v_TCOR(caosVM& vm) {
    for (int i = 0; i < 4; i++)
        vm.popFloat();
    vm.setResult(caosVar(int32_t(0)));
}

/// BLCK: cuts the bitmap of the current part into frames of the given size.
void c_BLCK(caosVM& vm) {
    int32_t height = vm.popInt();
    int32_t width = vm.popInt();
    SpritePart* p = targSpritePart(vm);
    caos_assert(p);
    bmpImage* img = dynamic_cast<bmpImage*>(p->getSprite().get());
    caos_assert(img);
    img->setBlockSize(static_cast<unsigned>(width), static_cast<unsigned>(height));
}
