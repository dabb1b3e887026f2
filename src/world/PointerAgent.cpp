// The pointer agent: following the mouse, clicks, picking up and dropping, port wiring, the
// debug print and the feedback over creatures and refused drops.
#include "world/PointerAgent.h"

#include "backends/BackendEvent.h"
#include "caos/caosVM.h"
#include "creatures/SkeletalCreature.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "world/AgentPort.h"
#include "world/Camera.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/Room.h"
#include "world/World.h"

#include <cmath>
#include <iostream>

namespace {
/// The pointer script that a click firing event 0, 1 or 2 runs: 52, 50, 51 in C1/C2 and 103,
/// 101, 102 in the c2e games.
uint16_t clickPointerScript(int event) {
    // The event indexes these tables directly, so it must be 0, 1 or 2; leftClick checks that
    // before calling.
    static constexpr uint16_t oldGames[3] = {52, 50, 51}, c2e[3] = {103, 101, 102};
    return engine.version >= 3 ? c2e[event] : oldGames[event];
}

/// Whether the port lies within 3 pixels of the point in both directions.
bool portHit(const AgentPort& port, const Agent& agent, float px, float py) {
    // The comparison is strict: a port 3 pixels away is hit and one 4 pixels away is not. The
    // port's position is relative to its agent, so the agent's own is added.
    return std::fabs(static_cast<float>(port.x) + agent.x - px) < 4.0f &&
           std::fabs(static_cast<float>(port.y) + agent.y - py) < 4.0f;
}
/// A velocity as a float; one that a script made something else counts as 0.
float asFloat(const caosVar& v) {
    return v.hasInt() || v.hasFloat() ? v.getFloat() : 0.0f;
}
} // namespace

// The test looks at the type of the agent that owns the part, not at the part itself. The part
// must not be null.
bool isCreaturePart(const CompoundPart* part) {
    return dynamic_cast<const SkeletalCreature*>(part->getParent()) != nullptr;
}

PointerAgent::PointerAgent(const std::string& spritefile) : SimpleAgent(2, 1, 1, INT32_MAX, spritefile, 0) {}

PointerAgent::~PointerAgent() = default;

void PointerAgent::setHotspot(int32_t hx, int32_t hy) {
    hotspotx = hx;
    hotspoty = hy;
}

void PointerAgent::finishInit() {
    // This has to come before the reset below: handOutsideWorld may hold the last reference until
    // the world's list has one, and letting go of it sooner could destroy the pointer inside its
    // own method.
    Agent::finishInit();
    // From now on the world's agent list owns it.
    if (world.handOutsideWorld.get() == this)
        world.handOutsideWorld.reset();
    attr &= attrFloatable;
    // It floats on the main camera, so that it stays under the mouse when the view scrolls.
    floatSetup();
}

void PointerAgent::carry(AgentRef agent) {
    Agent::carry(agent);
    // An agent that is already gone gives null here, and firePointerScript then does nothing.
    firePointerScript(engine.version >= 3 ? 104 : 53, agent.alive());
}

bool PointerAgent::drop(AgentRef agent) {
    // A drop of what the hand does not hold (a second drop event queued before the first
    // ran) is no drop of the hand's.
    if (!Agent::drop(agent))
        return false;
    firePointerScript(engine.version >= 3 ? 105 : 54, agent.alive());
    return true;
}

// Runs the script on the pointer's own vm, with the pointer as its target agent, although the
// script is looked up on the agent acted on. Returns whether it was started.
bool PointerAgent::firePointerScript(uint16_t event, Agent* target) {
    if (!target)
        return false;
    std::shared_ptr<script> s = target->findScript(event);
    // In C1 and C2 the pointer's own script stands in when the target has none; in the c2e games
    // only the target's counts.
    if (!s && engine.version < 3)
        s = findScript(event);
    if (!s)
        return false;
    bool taken = false;
    if (!vm) {
        vm = world.takeVM(this);
        taken = true;
    }
    if (!vm->fireScript(std::move(s), false, target)) {
        // Only a vm taken in this call goes back to the world. One the pointer already had stays
        // with it, since it may still be in use.
        if (taken) {
            world.returnVM(vm);
            vm = nullptr;
        }
        return false;
    }
    vm->setTarg(AgentRef(this));
    clearVmStack();
    return true;
}

void PointerAgent::handleEvent(const BackendEvent& event) {
    if (event.type == eventMouseMove) {
        moveTo(static_cast<float>(event.x + engine.camera->x - hotspotx),
               static_cast<float>(event.y + engine.camera->y - hotspoty));
        // The hand's speed is four times the last mouse step, so a step of 3 pixels gives 12.
        // dropCarriedAgent passes it on to an agent that is thrown.
        velx = caosVar(int32_t(4 * event.xrel));
        vely = caosVar(int32_t(4 * event.yrel));
        if (Agent* edited = editAgent.alive())
            edited->moveTo(std::trunc(hotspotWorldX()), std::trunc(hotspotWorldY()));
        // The middle button drags the view.
        if (event.button & buttonMiddle)
            engine.camera->moveTo(engine.camera->x - event.xrel, engine.camera->y - event.yrel);
        return;
    }
    // handle_events stops clicks only; mouse moves have been dealt with above, so the pointer
    // follows the mouse either way.
    if (event.type != eventButtonDown || !handle_events)
        return;
    const float px = hotspotWorldX(), py = hotspotWorldY();
    switch (event.button) {
    case buttonLeft: leftClick(px, py); break;
    case buttonRight: rightClick(px, py); break;
    case buttonMiddle: middleClick(px, py); break;
    default: break;
    }
}

void PointerAgent::leftClick(float px, float py) {
    // A wire whose port has gone with its agent, or was removed, can join nothing: the click
    // only lets go of it.
    if (wireState != 0 && !heldWirePort()) {
        wireState = 0;
        queueScript(113, AgentRef(this));
        return;
    }

    // The click is settled in a fixed order: empty ground, then ports in the c2e games, then
    // letting go of a held wire, and only then the part's own click event. A click that an earlier
    // step uses up does not reach the later ones.
    CompoundPart* part =
        world.partAt(Map::truncateCoordinate(px), Map::truncateCoordinate(py), true, false, true);
    if (!part) {
        if (engine.version >= 3) {
            // The event is chosen before wireState is cleared, because it depends on whether a
            // wire was held: 113 lets go of the wire, 116 is a click on nothing.
            const uint16_t event = wireState != 0 ? 113 : 116;
            wireState = 0;
            queueScript(event, AgentRef(this));
        }
        return;
    }

    Agent* agent = part->getParent();
    // Held for the click: the click's scripts may kill it.
    std::shared_ptr<Agent> keep = agent->weak_from_this().lock();
    if (engine.version >= 3 && clickPorts(*agent, px, py))
        return;
    // The click hit an agent but none of its ports, so the wire is let go and the agent is not
    // clicked.
    if (wireState != 0) {
        wireState = 0;
        firePointerScript(113, agent);
        return;
    }

    // handleClick gets the point relative to the part. With px 120, the agent at 100 and the part
    // at 5 inside it, it gets 15.
    const int event = part->handleClick(px - static_cast<float>(part->x) - agent->x,
                                        py - static_cast<float>(part->y) - agent->y);
    if (event == -1)
        return;
    // Pausing holds back the agent's own script only; the pointer script below is still fired.
    if (!agent->paused)
        agent->queueScript(static_cast<uint16_t>(event), AgentRef(this), caosVar(int32_t(part->id)),
                           caosVar(int32_t(0)));
    // The pointer reacts only when the agent has a script for the event, so a click that does
    // nothing brings no pointer script either.
    if (event >= 0 && event <= 2 && agent->findScript(static_cast<uint16_t>(event)))
        firePointerScript(clickPointerScript(event), agent);
}

// wireState 1 means that the wire hangs from an output port and 2 from an input port. The port is
// looked up again by its id, so null tells that the agent or the port has gone. Call it only while
// a wire is held, as state 0 would be taken for an input.
AgentPort* PointerAgent::heldWirePort() const {
    Agent* agent = wireAgent.alive();
    if (!agent)
        return nullptr;
    if (wireState == 1)
        return findOutputPort(*agent, wirePort);
    return findInputPort(*agent, wirePort);
}

// Returns true when a port was hit, even if nothing came of it, as when a wire from an output is
// clicked on another output. leftClick then neither drops the wire nor clicks the agent. For
// example, clicking output 7 of agent A stores state 1, A and 7; clicking free input 3 of agent B
// then calls join on A with 7, B and 3, and sets the state back to 0.
bool PointerAgent::clickPorts(Agent& a, float px, float py) {
    for (auto& [id, output] : a.outports) {
        if (!portHit(*output, a, px, py))
            continue;
        if (wireState == 0) {
            wireState = 1;
            wireAgent = AgentRef(&a);
            wirePort = id;
            firePointerScript(110, &a);
        } else if (wireState == 2) {
            wireState = 0;
            // The output's agent makes the join, so here it is the clicked agent and the wire
            // supplies the input side.
            a.join(id, wireAgent, wirePort);
            firePointerScript(111, &a);
        }
        return true;
    }
    for (auto& [id, input] : a.inports) {
        if (!portHit(*input, a, px, py))
            continue;
        if (wireState == 0) {
            if (Agent* source = input->source.alive()) {
                // The connection comes off the port and stays on the hand.
                wireState = 1;
                // Source and port are copied to the hand before disconnect, which takes apart the
                // connection they are read from.
                wireAgent = AgentRef(source);
                wirePort = input->sourcePort;
                input->disconnect(a, id);
                firePointerScript(112, &a);
            } else {
                wireState = 2;
                wireAgent = AgentRef(&a);
                wirePort = id;
                firePointerScript(110, &a);
            }
        } else if (wireState == 1) {
            // An input takes one source. When it is occupied the state is not changed, so the wire
            // stays on the hand and can be tried elsewhere.
            if (input->source.alive()) {
                firePointerScript(114, &a);
            } else {
                wireState = 0;
                if (Agent* from = wireAgent.alive())
                    from->join(wirePort, AgentRef(&a), id);
                firePointerScript(111, &a);
            }
        }
        return true;
    }
    return false;
}

void PointerAgent::rightClick(float px, float py) {
    // Letting go of the edited agent comes before the pause check, so it works while the world's
    // ticks are paused; dropping and picking up do not.
    if (editAgent) {
        editAgent.clear();
        return;
    }
    if (world.ticksPaused)
        return;
    if (std::shared_ptr<Agent> carried = carrying.lock()) {
        dropCarriedAgent(*carried, px, py);
        return;
    }
    if (Agent* under = world.agentAt(Map::truncateCoordinate(px), Map::truncateCoordinate(py), false, true))
        under->queueScript(4, AgentRef(this));
}

void PointerAgent::dropCarriedAgent(Agent& g, float px, float py) {
    if (engine.version == 1) {
        const MetaRoom* metaroom =
            world.map.metaRoomAt(Map::truncateCoordinate(px), Map::truncateCoordinate(py));
        // In C1 it is enough that some room of the metaroom has a floor spanning this x, above or
        // below the hand.
        if (metaroom && metaroom->roomWithNearestFloor(px, py))
            g.queueScript(5, AgentRef(this));
        return;
    }

    bool refused = false;
    if (engine.version == 2) {
        std::shared_ptr<Room> room;
        // The room is looked up at the load's top-left corner, not at the hotspot as in C1.
        if (const MetaRoom* metaroom =
                world.map.metaRoomAt(Map::truncateCoordinate(g.x), Map::truncateCoordinate(g.y)))
            room = metaroom->roomAt(g.x, g.y);
        const caosVar* status = room ? &room->properties[rp_dropstatus] : nullptr;
        // No room, or a value that is no number, counts as 0 and so refuses the drop. A status of
        // 1 therefore implies that there is a room, which the code below relies on when it asks
        // for the floor.
        const int32_t dropStatus = status && status->hasDecimal() ? status->getInt() : 0;
        if (dropStatus == 0) {
            refused = true;
        } else if (dropStatus == 1) {
            // A load that hangs below the floor is lifted onto it, then up to 50 pixels more
            // until it fits in the room system.
            const float height = g.partSize().y;
            const float floorY = room->floorYAtX(g.x);
            if (floorY < g.y + height) {
                g.y = floorY - height;
                while (!g.validInRoomSystem() && g.y + height - floorY < 50.0f)
                    g.y -= 1.0f;
            }
        }
    }

    if (!refused) {
        // An agent that does not suffer collisions can be dropped anywhere; another one must fit
        // in the room system where it is.
        if (!(g.attr & attrSufferCollisions) || g.validInRoomSystem()) {
            g.queueScript(5, AgentRef(this), caosVar(int32_t(0)));
            // A moving hand throws what it lets go of.
            if ((g.attr & attrSufferPhysics) && (g.attr & attrSufferCollisions)) {
                g.velx = caosVar(asFloat(velx));
                g.vely = caosVar(asFloat(vely));
            }
            return;
        }
        refused = true;
    }

    if (engine.version == 2) {
        showOverlay(17, 0, 0);
        // A positive overlayState is a countdown that creatureFeedback runs: eight counting calls
        // bring it to 0 and the next one removes the overlay.
        overlayState = 8;
        playAudio("excl", true, false);
    }
}

void PointerAgent::middleClick(float px, float py) const {
    std::vector<std::shared_ptr<Room>> rooms = world.map.roomsAt(px, py);
    // Where rooms share an edge several may hold the point; only the first is printed.
    if (!rooms.empty())
        std::cout << "Room at cursor is " << rooms.front()->id << std::endl;
    if (Agent* under = world.agentAt(Map::truncateCoordinate(px), Map::truncateCoordinate(py), true, false))
        std::cout << "Agent under mouse is " << under->identify();
    else
        std::cout << "No agent under cursor";
    std::cout << std::endl;
}

void PointerAgent::showOverlay(uint32_t firstimage, int32_t ox, int32_t oy) {
    // The old overlay goes first, so a sprite that fails to load leaves none instead of a stale
    // one.
    overlay.reset();
    try {
        overlay = std::make_unique<DullPart>(this, 0, "syst", firstimage, ox, oy, 1);
    } catch (creaturesException& e) {
        // Without the sprite the feedback is only missing.
        std::cerr << "pointer: no feedback sprite: " << e.what() << std::endl;
    }
}

void PointerAgent::tick() {
    if (!paused) {
        const float px = hotspotWorldX(), py = hotspotWorldY();
        CompoundPart* under =
            world.partAt(Map::truncateCoordinate(px), Map::truncateCoordinate(py), true, false);
        // The part last hovered over is found again from its agent and id rather than kept as a
        // pointer, so a part that died since the last tick reads as null and gets no mouseOut.
        Agent* previousAgent = lastAgent.alive();
        CompoundPart* previous =
            previousAgent ? previousAgent->part(static_cast<unsigned int>(lastPartId)) : nullptr;
        // The calls are made only on a change, and the old part is left before the new one is
        // entered.
        if (previous != under) {
            if (previous)
                previous->mouseOut();
            if (under)
                under->mouseIn();
        }
        if (under) {
            lastAgent = AgentRef(under->getParent());
            lastPartId = static_cast<int32_t>(under->id);
        } else {
            lastAgent.clear();
        }
        creatureFeedback(under, px, py);
    }
    SimpleAgent::tick();
}

// Shows what a click here would do. In C2 a negative overlayState means that a hover picture is
// shown, a positive one counts down a refused drop, and 0 means neither. In the c2e games it holds
// the state last reported through script 117.
void PointerAgent::creatureFeedback(CompoundPart* part, float px, float py) {
    const bool c2 = engine.version == 2, c2e = engine.version >= 3;
    // The state that says what a click would do: 1 event 0, 2 event 1, 0 nothing.
    int32_t clickState = 0;
    if (part && isCreaturePart(part)) {
        const Agent* creature = part->getParent();
        const int k = part->handleClick(px - static_cast<float>(part->x) - creature->x,
                                        py - static_cast<float>(part->y) - creature->y);
        if (k == 0 || k == 1) {
            // The shift by one keeps 0 free for nothing: event 0 becomes state 1 and event 1
            // becomes state 2.
            clickState = k + 1;
        } else if (c2) {
            // Over a creature part that offers neither event a hover picture is removed at once.
            // The return skips the countdown below, so a refused-drop overlay waits here.
            if (overlayState < 0 && overlay) {
                overlay.reset();
                overlayState = 0;
            }
            return;
        }
    }

    if (clickState != 0) {
        if (c2) {
            const int32_t shown = -clickState;
            // Comparing with the stored state keeps the sprite from being built anew on every
            // tick. A running countdown is positive and so differs as well: the hover picture
            // replaces the refused-drop overlay.
            if (overlayState != shown) {
                overlayState = shown;
                showOverlay(clickState == 1 ? 16 : 15, 32, 32);
            }
        } else if (c2e && overlayState != clickState) {
            // The script is queued only when the state changes, so resting on the same spot
            // reports it once.
            queueScript(117, AgentRef(this), caosVar(clickState), caosVar(int32_t(0)));
            overlayState = clickState;
        }
        return;
    }

    if (c2) {
        // Values below 1 cover both a hover picture to take away and an ended countdown.
        if (overlayState < 1) {
            overlay.reset();
            overlayState = 0;
        } else {
            // The refused-drop overlay stays for its ticks.
            overlayState--;
        }
    } else if (c2e && overlayState != 0) {
        // Leaving the creature is reported once with state 0; after that the stored 0 keeps this
        // branch quiet.
        queueScript(117, AgentRef(this), caosVar(int32_t(0)), caosVar(int32_t(0)));
        overlayState = 0;
    }
}
