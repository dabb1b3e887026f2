// Vehicles: construction, passengers boarding and leaving, driving; lifts travelling between
// floors and the call buttons that call them.
#include "world/Vehicle.h"

#include "engine/Engine.h"
#include "world/PointerAgent.h"
#include "world/World.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

// Moves agents that have a cabin, keeps track of who rides in them, and runs lifts by two floor
// numbers. Boarding fits an agent into the cabin, lists it and points it back at the vehicle;
// dropping takes it off the list again. For a lift, newbutton is the wish and currentbutton the
// floor it is committed to: call buttons write the wish, the lift's tick commits to it and queues
// a script, and a later tick stops the lift at that floor. A nonzero object_variables[0] means
// busy and holds new starts back.
Vehicle::Vehicle(unsigned char family, unsigned char genus, uint16_t species, int32_t plane,
                 const std::string& spritefile, uint32_t firstimage)
    : CompoundAgent(family, genus, species, plane, spritefile, firstimage), xvec(int32_t(0)),
      yvec(int32_t(0)) {
    if (CompoundPart* first = part(0)) {
        cabinright = first->getWidth();
        cabinbottom = first->getHeight();
    }
}

Vehicle::Vehicle(std::string spritefile, uint32_t firstimage, uint32_t imagecount)
    : CompoundAgent(std::move(spritefile), firstimage, imagecount), xvec(int32_t(0)), yvec(int32_t(0)) {}

void Vehicle::carry(AgentRef agent) {
    std::shared_ptr<Agent> p = agent.lock();
    if (!p || p->carriedby || p->invehicle)
        return;
    const Point size = p->partSize();
    const float width = size.x, height = size.y;
    if (engine.version >= 3 && (static_cast<float>(cabinright - cabinleft) < width ||
                                static_cast<float>(cabinbottom - cabintop) < height))
        return;

    // Straight into the cabin: what floats on the passenger or what it carries stays put.
    const float left = x + static_cast<float>(cabinleft), right = x + static_cast<float>(cabinright);
    const float top = y + static_cast<float>(cabintop), bottom = y + static_cast<float>(cabinbottom);
    // The left edge is tested last and so wins when an older game's passenger is wider than the
    // cabin: with a cabin from 100 to 150 and a width of 80, x becomes 70 and then 100.
    if (p->x + width > right)
        p->x = right - width;
    if (p->x < left)
        p->x = left;
    // Version 1 stands the passenger on the cabin floor; later versions keep its height if it
    // fits, the top edge winning.
    if (engine.version == 1) {
        p->y = bottom - height;
    } else {
        if (p->y + height > bottom)
            p->y = bottom - height;
        if (p->y < top)
            p->y = top;
    }

    passengers.push_back(agent);
    p->invehicle = AgentRef(this);
    if (engine.version >= 3)
        p->queueScript(121, AgentRef(this));
}

bool Vehicle::drop(AgentRef agent) {
    std::shared_ptr<Agent> p = agent.lock();
    if (!p)
        return false;
    auto it = std::find(passengers.begin(), passengers.end(), p.get());
    // An agent that does not ride here is not let off: it may be carried or riding elsewhere.
    if (it == passengers.end())
        return false;
    // Taken off the list before beDropped runs, so a repeated drop of the same agent from there
    // would find nothing and return false.
    passengers.erase(it);
    p->beDropped();
    if (engine.version >= 3)
        p->queueScript(122, AgentRef(this));
    return true;
}

void Vehicle::adjustCarried(float dx, float dy) {
    Agent::adjustCarried(dx, dy);
    // Copied: a passenger's move may change the list.
    std::vector<AgentRef> riders = passengers;
    for (const AgentRef& ref : riders)
        if (std::shared_ptr<Agent> p = ref.lock())
            p->moveTo(p->x + dx, p->y + dy);
}

void Vehicle::kill() {
    // Each pass removes the front entry, whether its agent is gone or is let off, which is what
    // brings the loop to its end. The locked pointer keeps the agent alive for the comparison
    // after the drop.
    while (!passengers.empty()) {
        std::shared_ptr<Agent> p = passengers.front().lock();
        if (!p) {
            passengers.erase(passengers.begin());
            continue;
        }
        dropCarried(AgentRef(p.get()));
        // The drop takes the entry out; should it still be there, it goes now.
        if (!passengers.empty() && passengers.front().alive() == p.get())
            passengers.erase(passengers.begin());
    }
    CompoundAgent::kill();
}

void Vehicle::tick() {
    CompoundAgent::tick();
    if (paused || dying)
        return;
    // A speed of 128 moves the vehicle half a pixel per tick.
    moveTo(x + static_cast<float>(xvec.getInt()) / 256.0f, y + static_cast<float>(yvec.getInt()) / 256.0f);
}

// Lifts.

Lift::Lift(std::string spritefile, uint32_t firstimage, uint32_t imagecount)
    : Vehicle(std::move(spritefile), firstimage, imagecount), bottomFromCabin(engine.version == 1) {}

bool Lift::liftAvailable() const {
    return object_variables[0].getInt() == 0;
}

int32_t Lift::bodyHeight() {
    CompoundPart* first = part(0);
    return first ? first->getHeight() : 0;
}

float Lift::cabinBottom() {
    return static_cast<float>(bottomFromCabin ? cabinbottom : bodyHeight()) + y;
}

bool Lift::fireScript(uint16_t event, Agent* from, caosVar p1, caosVar p2) {
    if ((event == 1 || event == 2) && !liftAvailable())
        return false;
    // Only the hand's events choose a floor here. The lift's own tick sends events 1 and 2 as
    // well, with the lift as sender, and those must not shift the floor again.
    if (from && from == world.hand) {
        const int32_t floorCount = static_cast<int32_t>(floors.size());
        if (event == 1) {
            const int32_t next = currentbutton + 1;
            if (next < 0 || next >= floorCount)
                return false;
            // Both numbers change together, so tick sees no open request and does not queue a
            // second start.
            currentbutton = newbutton = next;
        } else if (event == 2) {
            const int32_t next = currentbutton - 1;
            if (next < 0 || next >= floorCount)
                return false;
            currentbutton = newbutton = next;
        }
    }
    // A lift takes activations whatever state it is in.
    return Agent::fireScript(event, from, std::move(p1), std::move(p2));
}

void Lift::tick() {
    Vehicle::tick();
    if (paused || dying)
        return;
    const auto floorCount = static_cast<int32_t>(floors.size());

    if (yvec.getInt() != 0 && currentbutton >= 0 && currentbutton < floorCount) {
        const int32_t floorY = floors[static_cast<size_t>(currentbutton)];
        const float bottom = cabinBottom();
        const int32_t speed = yvec.getInt();
        // Vehicle::tick has already moved the lift, so it may have passed the floor; y grows
        // downwards. With the floor at 500 and a speed of -1024, a bottom at 502 moves to 498 and
        // counts as arrived.
        if ((speed < 0 && bottom <= static_cast<float>(floorY)) ||
            (speed > 0 && bottom >= static_cast<float>(floorY))) {
            yvec = caosVar(int32_t(0));
            const int32_t h = bottomFromCabin ? cabinbottom : bodyHeight();
            // Puts the bottom exactly on the floor, which the call buttons need because they
            // compare the two with ==.
            moveTo(x, static_cast<float>(floorY - h));
            queueScript(0);
        }
    }

    if (liftAvailable() && newbutton != currentbutton && newbutton >= 0 && newbutton < floorCount) {
        // Committing before the script is queued makes the two numbers equal, so the next tick
        // does not queue it again.
        currentbutton = newbutton;
        const bool below = static_cast<float>(floors[static_cast<size_t>(currentbutton)]) > cabinBottom();
        queueScript(below ? 1 : 2, AgentRef(this));
    }
}

// Call buttons.

Lift* CallButton::myLift() {
    // A null result covers both a lift that is gone and a floor number out of range, so callers
    // may index floors with buttonid once they have a lift.
    auto* l = dynamic_cast<Lift*>(lift.alive());
    if (!l || buttonid >= l->floors.size())
        return nullptr;
    return l;
}

// While the lift is busy and still on its way to this floor, the button can be switched on;
// without a usable lift the event passes straight through.
bool CallButton::fireScript(uint16_t event, Agent* from, caosVar p1, caosVar p2) {
    if (event == 1)
        if (Lift* l = myLift())
            if (l->currentbutton == buttonid &&
                (l->liftAvailable() || l->cabinBottom() == static_cast<float>(l->floors[buttonid])))
                return false;
    return SimpleAgent::fireScript(event, from, std::move(p1), std::move(p2));
}

void CallButton::tick() {
    SimpleAgent::tick();
    if (paused || dying || !actv.hasDecimal() || actv.getInt() != 1)
        return;
    Lift* l = myLift();
    if (!l)
        return;
    const int32_t here = buttonid;
    // Tested before the busy check below, so the button can go off while the lift's script is
    // still running.
    if (l->currentbutton == here && l->cabinBottom() == static_cast<float>(l->floors[buttonid]))
        queueScript(0);
    if (!l->liftAvailable() || l->currentbutton == here)
        return;
    // Distances count floors, not pixels. From floor 0 with floor 3 wanted, gap is 3: button 2 is
    // nearer and takes the request over, button 5 does not. A gap of 0 means nothing is pending. A
    // button that loses stays on and asks again on later ticks.
    const int32_t gap = std::abs(l->currentbutton - l->newbutton);
    if (gap == 0 || std::abs(l->currentbutton - here) < gap)
        l->newbutton = here;
}
