// Agents: every object in the world, with their classifier, variables, timer, plane,
// life cycle and event scripts.
#pragma once

#include "caos/caosVar.h"
#include "world/Line.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AudioSource;
class CompoundPart;
class InputPort;
class MetaRoom;
class OutputPort;
class Room;
class VoiceData;
class caosVM;
class genomeFile;
class script;

/// Every object in the world. Owned only by the world's agent list (from `finishInit` on)
/// and referred to elsewhere through AgentRef, which reads as empty once the agent dies.
class Agent : public std::enable_shared_from_this<Agent> {
public:
    /// ATTR bits the agent code reads.
    enum attribute : uint32_t {
        attrCarryable = 1,
        attrMouseable = 2,
        attrActivateable = 4,
        attrFloatable = 0x20,
        attrSufferCollisions = 0x40,
        attrSufferPhysics = 0x80,
        attrCameraShy = 0x100,
        attrRotatable = 0x400,
    };
    /// BHVR bits: what creatures may do to the agent.
    enum behaviour : uint8_t {
        bhvrActivate1 = 1,
        bhvrActivate2 = 2,
        bhvrDeactivate = 4,
        bhvrHit = 8,
        bhvrEat = 0x10,
        bhvrPickUp = 0x20,
    };

    /// Not yet in the world: the creator adds parts, then calls `finishInit`.
    Agent(unsigned char family, unsigned char genus, uint16_t species, int32_t plane = 0);
    virtual ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // The fields that every tick, every event and every script command about the agent reads
    // come first, so that they share a few cache lines, then the object variables, then the
    // rest. A world walks thousands of agents each tick, and in the c2e games every agent
    // that has been placed takes the physics step, so what it reads is among them.

    /// 1 once `finishInit` has run.
    int32_t initialized = 0;
    /// Nesting of `tick` and `vmTick`.
    int32_t tickDepth = 0;
    /// The event script started most recently, -1 before the first.
    int32_t lastScript = -1;
    int32_t tickssincelasttimer = 0;
    /// Ticks between timer events; 0 turns the timer off.
    int32_t timerrate = 0;

protected:
    // References read it in place.
    friend class AgentRef;
    bool dying = false;

public:
    /// PAUS: no emission, physics, timer, script or speech while set.
    bool paused = false;
    /// Set by every move; the c2e physics only runs for placed agents.
    bool placed = false;
    bool visible = true;
    /// The machine running the agent's current script, borrowed from the world's pool.
    caosVM* vm = nullptr;
    unsigned char family;
    unsigned char genus;
    uint16_t species;
    uint32_t attr = 0;
    uint8_t bhvr = 0;
    /// Input events the agent wants (IMSK).
    uint8_t imsk = 0;
    bool displaycore = false;
    bool falling;
    /// Cellular-automaton channel emitted into each tick, -1 for none.
    int32_t emitca_index = -1;
    float emitca_amount = 0.0f;
    /// The top-left corner in world pixels.
    float x = 0, y = 0;
    /// The controlled sound; dropped by the tick once it stops playing.
    std::shared_ptr<AudioSource> sound;
    /// Speech syllables still to play: sound name and ticks to wait, in speaking order.
    std::vector<std::pair<std::string, uint32_t>> queued_sounds;
    /// Machines of callers suspended by CALL, most recent first.
    std::list<caosVM*> vmstack;
    /// Agents floating relative to this one.
    std::vector<AgentRef> floated;
    AgentRef carriedby;
    AgentRef carrying, invehicle;
    caosVar velx, vely;
    /// Gravity per tick: C2 int 10, c2e float 0.3, C1 null.
    caosVar accg;
    /// Air resistance percent: C2 int 20, c2e int 0, C1 null.
    caosVar aero;
    /// OV00..OV99 (OBV0..OBV9 in C1/C2 share them). Right after the fields above: scripts
    /// use the low numbers most, and those share their cache lines.
    caosVar object_variables[100];

    /// The unique id, -1 until `getUNID` first asks for one.
    int32_t unid = -1;
    int32_t zorder;
    /// Side of the last wall hit: 0 left, 1 right, 2 top, 3 bottom.
    int32_t lastcollidedirection = 0;
    /// The classifier's category, -1 for none.
    int32_t category = -1;
    /// Click messages; C1/C2 -1, -1, -1; c2e 0, -1, -1.
    int32_t clac[3];
    /// c2e click cycle; -1 uses the first click message.
    int32_t clik = -1;
    /// The agent's own element of `World::agents`, while it has one.
    std::optional<std::pmr::list<std::shared_ptr<Agent>>::iterator> agentsEntry;
    /// The voice `speak` uses.
    std::shared_ptr<VoiceData> voice;

    float avel = 0, fvel = 0, svel = 0, admp = 0, fdmp = 0, sdmp = 0, spin = 0;
    uint32_t spritesperrotation = 0, numberrotations = 0;
    int32_t friction = 0;
    /// Permeability 0..100.
    int32_t perm;
    int32_t elas = 0;
    bool has_custom_core = false;
    /// Left, top, right, bottom relative to x and y.
    float custom_core[4] = {0, 0, 0, 0};
    /// FRZN (C2): stored and read back only.
    bool frozen = false;
    bool moving = false;
    /// The agent this one floats relative to; empty means the main camera.
    AgentRef floatingagent;

    /// C2 bounce loss percent.
    caosVar rest;
    caosVar range;
    /// C1/C2 object values; `actv` is the activation state that events 0 to 2 write.
    caosVar objp, baby, actv, thrt, size;

    std::map<caosVar, caosVar, caosVarCompare> name_variables;
    /// Genomes the agent holds, by slot.
    std::map<unsigned int, std::shared_ptr<genomeFile>> genome_slots;
    /// By pose: where this agent holds what it carries, and by which point it is held.
    std::map<unsigned int, std::pair<int32_t, int32_t>> carry_points, carried_points;
    /// Ports by id, walked in ascending id. An input and an output port may share an id.
    /// Killing the agent leaves them and their connections alone: the references to it that
    /// other agents' ports keep simply read as empty from then on.
    std::map<uint32_t, std::shared_ptr<InputPort>> inports;
    std::map<uint32_t, std::shared_ptr<OutputPort>> outports;

    // Virtual operations.

    /// Runs an event script now: the built-in effect of the event, then its script's first
    /// time slice. False when the agent refuses the event or has no script for it.
    virtual bool fireScript(uint16_t event, Agent* from, caosVar p1, caosVar p2);
    /// One step of movement.
    virtual void physicsTick();
    /// Starts carrying the agent, first dropping what it carried before.
    virtual void carry(AgentRef agent);
    /// Lets go of the agent when it is the one this agent carries; whether it did. A drop
    /// that names another agent changes nothing.
    virtual bool drop(AgentRef agent);
    /// Where this agent holds what it carries, relative to its position, in its current pose.
    virtual Point carryPoint();
    /// By which point this agent is held, relative to its position, in its current pose.
    virtual Point carriedPoint();
    /// Puts the carried agent at its carry point after this agent moved by (dx, dy).
    virtual void adjustCarried(float dx, float dy);
    /// Enters the world: takes a shared owner, goes to the front of the agent list and
    /// queues its constructor script.
    virtual void finishInit();
    /// The event a click at (x, y) fires, -1 for none.
    virtual int handleClick(float clickx, float clicky);
    /// The part with this id, or null.
    virtual CompoundPart* part(unsigned int id);
    /// The per-tick update; subclasses call it after their own work.
    virtual void tick();
    /// Stops everything the agent does and gives up the world's ownership.
    virtual void kill();
    /// Ignored while dying.
    virtual void setZOrder(int32_t plane);
    /// The plane the agent is drawn in: its own, or its carrier's or vehicle's.
    virtual int32_t getZOrder() const;

    bool isDying() const { return dying; }

    /// Stores the classifier and looks up its category.
    void setClassifier(unsigned char family, unsigned char genus, uint16_t species);
    /// "family genus species", then " (help)" when the catalogue has agent help for it.
    std::string identify() const;
    /// The unique id, handing one out on the first call.
    int32_t getUNID();

    bool carryable() const { return attr & attrCarryable; }
    bool sufferCollisions() const { return attr & attrSufferCollisions; }
    bool sufferPhysics() const { return attr & attrSufferPhysics; }
    bool rotatable() const { return attr & attrRotatable; }

    // Carrying (AgentCarrying.cpp).

    /// Picks the agent up, taking it from its carrier or out of its vehicle first. False,
    /// changing nothing, when the agent is gone or taking it would close a loop of holders
    /// (`wouldCloseLoop`).
    bool addCarried(AgentRef agent);
    /// Whether this agent taking `agent` (carrying it, or as a vehicle's passenger) would close
    /// a loop: `agent` is this agent or holds it, as its carrier or the vehicle it rides in,
    /// directly or through others. Every move or plane lookup of an agent of such a loop
    /// would reach it again.
    bool wouldCloseLoop(const Agent& agent) const;
    /// Puts the agent down and gives it back its own plane; nothing unless this agent holds
    /// it (carries it, or has it as a passenger).
    void dropCarried(AgentRef agent);
    /// What a dropped agent does: it starts falling, boards a vehicle whose cabin holds it,
    /// or (C2 and c2e) moves to the nearest place where it fits.
    void beDropped();

    // Ports (AgentPort.cpp).

    /// Connects this agent's output port `outputId` to the input port `inputId` of `dest`:
    /// appends the link to the output's list and names this agent and port as the input's
    /// source. A previous source of the input is not detached. False, changing nothing, when
    /// either port does not exist or `dest` is gone.
    bool join(uint32_t outputId, const AgentRef& dest, uint32_t inputId);

    // Floating.

    /// Joins the float list of `floatingagent`.
    void floatSetup();
    /// Leaves the float list of `floatingagent`.
    void floatRelease();
    /// Floats relative to `agent` from now on (empty: the main camera). Refused, changing
    /// nothing, when it would close a loop of floating agents (`floatsOn`): every move of an
    /// agent of such a loop would reach it again.
    bool floatRelative(AgentRef agent);
    /// Whether this agent is `other`, or floats relative to it directly or through others.
    bool floatsOn(const Agent& other) const;
    /// Moves (not forced) to the position of the agent it floats relative to plus (x, y);
    /// the main camera's position when there is none or it is gone.
    void floatTo(float x, float y);
    void addFloated(AgentRef agent);
    /// Removes the first entry referring to the agent.
    void delFloated(AgentRef agent);

    // Event scripts.

    /// The installed script for the event and the agent's classifier, with the usual fallback.
    std::shared_ptr<script> findScript(uint16_t event) const;
    /// Queues the event for the next dispatch when it is worth it: events 0 to 5, 12 to 14
    /// and 92 always, others only when the agent has a script for them. False otherwise, and
    /// when the world's queue is full.
    /// An event without parameters gives its script integer 0 in _P1_ and _P2_, as MESG WRIT
    /// does: a null value there could not be compared with anything.
    bool queueScript(uint16_t event, AgentRef from = AgentRef(), caosVar p1 = caosVar(int32_t(0)),
                     caosVar p2 = caosVar(int32_t(0)));
    /// Makes `machine` the running one; the machine it replaces waits on `vmstack`.
    void pushVM(caosVM* machine);
    /// Runs the current machine for one time slice. `vm` must be set.
    void vmTick();
    /// Stops the running script and drops the machines waiting on `vmstack`.
    void stopScript();
    /// Returns the machines waiting on `vmstack` to the pool.
    void clearVmStack();
    bool noRunningScript() const;
    /// A failed script: stops it or kills the agent as autostop and autokill say, and reports it.
    void unhandledException(const std::string& message, bool wasScript);

    // Movement.

    /// Moves the top-left corner to (x, y) and moves the agents floating relative to this one
    /// by the same requested change. A carried agent moves only through its carrier, unless
    /// forced; in C1/C2 a horizontal move wraps round the first metaroom. Marks it placed.
    void moveTo(float x, float y, bool force = false);
    /// The middle of a side (0 left, 1 right, 2 top, 3 bottom) of the box with left-top `at`.
    Point boundingBoxPoint(int side, Point at, float width, float height) const;
    /// The middle of a side of the agent's own box: its custom core, else part 0 at (x, y).
    Point boundingBoxPoint(int side);
    /// The C2 step: whole-pixel velocities, rooms walked pixel by pixel.
    void physicsTickC2();
    /// The c2e step: float velocities, gravity, rotation and bounces off the room walls. An
    /// agent found outside every room is put back at a valid place nearby when
    /// `mayRelocate`, and the step runs again from there.
    void physicsTickC2e(bool mayRelocate);
    /// The C2 walk of the test point on `side` from `start` along (dx, dy) inside the metaroom.
    /// Keeps the walk in `bestMove` when its squared length is below `best`; sets `collided`
    /// (never clears it) when a wall or the cabin stopped it. With `followRooms` the side hit
    /// becomes `lastcollidedirection`.
    void findCollisionInDirection(int side, MetaRoom* metaroom, Point& start, float dx, float dy,
                                  Point& bestMove, double& best, bool& collided, bool followRooms);
    /// The room at the point for the C2 walk: among overlapping rooms the one whose wall on
    /// `side` passes through the point; never `excluded`.
    std::shared_ptr<Room> bestRoomAt(float px, float py, int side, MetaRoom* metaroom,
                                     const std::shared_ptr<Room>& excluded);
    /// Whether a box of this size with left-top `at` can stand in the room system for an
    /// agent of this permeability.
    bool validInRoomSystem(Point at, float width, float height, int permeability);
    /// `validInRoomSystem` for the agent's own box and permeability; always true in C1.
    bool validInRoomSystem();
    /// Moves to the nearest valid place at (x, y), sideways or above it. False when none lies
    /// within the search; the agent then stays.
    bool tryMoveToPlaceAround(float x, float y);
    /// The size of part 0; 0 by 0 for an agent without parts.
    Point partSize();

    /// The room each C2 test point was last found in, by side.
    std::weak_ptr<Room> room_cache[4];

    // Sounds and speech.

    /// Starts a sound at the agent: as its controlled sound (which follows it and stops when
    /// it dies) or as an uncontrolled one. Null when nothing could be started.
    std::shared_ptr<AudioSource> playAudio(const std::string& name, bool controlled, bool loop);
    /// Places the sound at the agent, or at its wrapped copy, when that is near the main
    /// camera, and mutes it when neither is.
    void updateAudio(const std::shared_ptr<AudioSource>& source);
    /// Whether the rectangle lies in the main camera's metaroom within 500 pixels of its view.
    static bool nearMainCamera(const MetaRoom* metaroom, float x, float y, float width, float height);
    /// A catalogue voice in the c2e games, a ".vce" file in C1/C2.
    void setVoice(const std::string& name);
    /// Queues the sentence's syllables, the first for the next tick.
    void speak(const std::string& sentence);
    /// Plays the syllables whose wait is over and counts down the others.
    void tickSpeech();

protected:
    /// The script part of `fireScript`: starts the event's script and runs its first slice.
    bool startScript(uint16_t event, Agent* from, caosVar p1, caosVar p2);

    /// Counts one level of `tickDepth` for as long as it lives.
    class TickDepthGuard {
    public:
        explicit TickDepthGuard(int32_t& depth) : depth(depth) { depth++; }
        ~TickDepthGuard() { depth--; }
        TickDepthGuard(const TickDepthGuard&) = delete;
        TickDepthGuard& operator=(const TickDepthGuard&) = delete;

    private:
        int32_t& depth;
    };
};
