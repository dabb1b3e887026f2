// The world: its agents, event queue, pool of virtual machines, GAME variables, data
// directories and the services that need a view of all agents.
#pragma once

#include "caos/Scriptorium.h"
#include "caos/caosVar.h"
#include "fileformats/prayManager.h"
#include "images/imageGallery.h"
#include "world/Map.h"
#include "world/MonikerHistory.h"
#include "world/Room.h"
#include "world/renderable.h"

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

class Agent;
class AudioSource;
class Camera;
class CompoundPart;
class MetaRoom;
class PointerAgent;
class RenderTarget;
class caosVM;
class genomeFile;

/// An event script waiting for the next dispatch.
struct QueuedScript {
    uint16_t event;
    AgentRef target;
    /// The agent that caused the event (FROM); may be empty.
    AgentRef from;
    caosVar p1, p2;
    /// Queued by a script that the dispatch started: such events run in the same dispatch only
    /// up to its limits, and past them in a later one.
    bool chained = false;
};

/// A sound started without a controlling agent.
struct UncontrolledSound {
    std::shared_ptr<AudioSource> source;
    bool followCamera;
};

/// The single world. Members are declared in the order they must be built; they are
/// destroyed in reverse, after the agents and the pooled machines.
class World {
public:
    World();
    /// Releases every agent first, while everything they refer to still exists.
    ~World();
    /// The gallery refers back to this world, so a world is never copied.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// The nodes of the containers that every tick walks whole, kept together: the agent list
    /// (the tick itself) and the two part orders (drawing, and the hand looking for the part
    /// under it). Nodes spread over the heap among the agents would cost a cache miss each.
    /// Declared first, so that it outlives them.
    std::pmr::unsynchronized_pool_resource walkedNodes;
    /// Every part in drawing order, back first, and in hit-testing order, front first. Parts
    /// enter both on construction and leave on destruction, so these outlive every agent.
    RenderSet renderSet{&walkedNodes};
    PartSet partsFrontToBack{&walkedNodes};

    /// Event scripts waiting to be started, in the order they were queued. A vector: its
    /// room is kept from tick to tick, so queuing an event allocates nothing.
    std::vector<QueuedScript> scriptEventQueue;

    /// The most events that scripts started by one dispatch queue and that the same dispatch
    /// starts too: a message passed on along a chain of agents arrives within the tick, while
    /// what lies past this many waits for the next tick, in its order (those that wait are held
    /// to the limit again then). Every event queued before the dispatch (agent ticks, the
    /// network port) starts in it, whatever their number. Only the first command of an event
    /// script runs when it starts, unless the script is INST, so the events that a dispatch
    /// queues itself come from a few messages passed on, or an INST script messaging every
    /// agent of a world of some thousands; messages that keep answering each other are the
    /// only thing that reaches this, and then they are given this many rounds a tick.
    static constexpr size_t eventsPerDispatch = 16384;
    /// The most events the queue holds (during a dispatch, those it has started count until it
    /// ends); past it an event is dropped. A loop in which each message sends two would
    /// otherwise grow the queue by a dispatch's worth every tick.
    static constexpr size_t eventQueueLimit = 4 * eventsPerDispatch;
    /// The most bytes of string parameters that the queue holds, and that the events a dispatch
    /// starts under its limit above may carry (the first always starts): an event carrying two
    /// of the longest strings a script can make fits in an empty queue. A loop passing on a long
    /// string copies it with every message, so the count of events alone would bound neither
    /// the time nor the memory it takes.
    static constexpr size_t eventStringBytesLimit = 2 * maxStringLength;

    std::list<UncontrolledSound> uncontrolledSounds;

    /// Ids that scripts keep as numbers. Entries are never removed when agents die;
    /// an entry whose agent is gone counts as free.
    std::map<int, std::weak_ptr<Agent>> agentsByUniqueId;

    /// Idle virtual machines; the one returned last is handed out first.
    std::vector<std::unique_ptr<caosVM>> vmPool;

    /// Metarooms, rooms and doors. Agents are released before it goes.
    Map map;

    /// Set by QUIT; the next tick releases every agent and stops the engine.
    bool quitRequested = false;
    /// While set the engine does not tick the world.
    bool ticksPaused = false;

    /// Every agent, newest first. The only owning references to agents; a killed agent
    /// leaves an empty element that the next tick erases.
    std::pmr::list<std::shared_ptr<Agent>> agents{&walkedNodes};
    /// Agents killed by an error of one of their parts while drawing or ticking walked over
    /// it; held until the next tick, so that the walk never loses its place.
    std::vector<std::shared_ptr<Agent>> killedDuringWalk;

    /// The rates of the room cellular automata, filled by RATE.
    CARateTable caRates;

    /// The GAME variables, engine settings ("engine_...") among them.
    std::map<std::string, caosVar> variables;

    /// The data directories: those given on the command line, then the user's own.
    std::vector<std::filesystem::path> dataDirectories;

    /// The installed event scripts.
    std::unique_ptr<Scriptorium> scriptorium = std::make_unique<Scriptorium>();

    /// The index of the PRAY blocks in the data directories' "My Agents/".
    prayManager praymanager{dataDirectories};

    /// Every sprite, background and font comes from here; files are found with `findDataFile`.
    imageGallery gallery;

    /// Every genetic individual the world has made a creature or egg from, by moniker.
    MonikerHistory history;

    /// PACE, written by the engine after each update.
    float pace = 0.0f;
    /// RACE: milliseconds per update as the engine measured it.
    uint32_t race = 50;
    /// BUZZ: milliseconds per world tick.
    uint32_t tickInterval = 50;
    /// ETIK: ticks since start.
    uint32_t tickCount = 0;
    /// WTIK: ticks counted for the C2 calendar.
    uint32_t calendarTicks = 0;
    /// TIME 0..4, DATE 0..3, SEAN 0..3, YEAR.
    int32_t timeOfDay = 0, dayInSeason = 0, season = 0, year = 0;
    /// DMAP: drawing outlines the rooms.
    bool showDebugMap = false;
    /// An agent whose script fails is killed (creatures excepted).
    bool autoKill = false;
    /// A failing script is only stopped, and nothing is reported.
    bool autoStop = false;
    /// The C1 ground levels (GRND).
    std::vector<int32_t> groundlevels;
    /// The creature the player has selected (NORN).
    AgentRef selectedCreature;
    /// The agent whose part `focusPartId` has the keyboard focus.
    AgentRef focusAgent;
    int32_t focusPartId = 0;
    /// The pointer agent, owned by `agents` like any other once it has entered the world;
    /// null while there is none.
    PointerAgent* hand = nullptr;
    /// The C1/C2 hand between set-up and the saved world that enters it into the world.
    std::shared_ptr<PointerAgent> handOutsideWorld;

    // Life cycle.

    /// Makes the hand, resets the GAME variables to the engine's defaults and the calendar to
    /// its start; the old games tick every 100 ms. Called once during start-up, after the
    /// catalogue.
    void setUp();
    /// One world tick: agents, then the queued events, then the counters and calendar.
    void tick();
    /// Releases every agent and uncontrolled sound.
    void shutdown();

    /// Appends an event to the queue; agents go through `Agent::queueScript`. False when the
    /// queue is full (`eventQueueLimit`, `eventStringBytesLimit`) and the event is dropped.
    bool queueScriptEvent(uint16_t event, AgentRef target, AgentRef from, caosVar p1, caosVar p2);
    /// A reset machine owned by `owner` (null for none): the one returned last, or a new one.
    /// The caller owns it until it hands it back with `returnVM`.
    caosVM* takeVM(Agent* owner);
    /// Takes a machine back into the pool; it is reset when it is taken again.
    void returnVM(caosVM* vm);

    // Unique ids and the selected creature.

    /// A fresh id that no living agent holds, assigned to the agent: a random one from 1 to
    /// 32767, or when random draws keep hitting taken ids the lowest free one.
    int newUniqueId(Agent* agent);
    /// The agent must already be owned by the world (std::bad_weak_ptr otherwise).
    void setUniqueId(Agent* agent, int id);
    /// 0 and ids of agents that are gone give null; a dying agent is still returned.
    std::shared_ptr<Agent> lookupUniqueId(int id) const;
    void releaseUniqueId(int id) { agentsByUniqueId.erase(id); }
    /// Selects a creature (or nobody) and queues event 120 on every agent with the new and
    /// the previous selection. A reference to an agent that is not a creature fails the
    /// CAOS check "c".
    void setSelectedCreature(AgentRef creature);

    // Sounds and drawing.

    /// Starts a clip: at the agent (its controlled sound when `controlled`), or at the main
    /// camera's centre without one, following the camera when `followCamera`. Null for an
    /// empty name, and for a missing clip in C1/C2; the c2e games throw for a missing clip.
    std::shared_ptr<AudioSource> playAudio(const std::string& name, AgentRef agent, bool controlled,
                                           bool loop, bool followCamera);
    /// Draws the camera's view into the target, back to front: background tiles, parts, the
    /// debug map. A camera without a metaroom is moved to the first one; a map without any
    /// throws, and a metaroom without a background leaves the target cleared and unfinished.
    void drawWorld(Camera& camera, RenderTarget& target);
    /// Draws the main camera into the backend's main render target.
    void drawMainView();

    // Focus and hit tests.

    /// Gives the keyboard focus to the part (null: to nobody); the part that had it loses it.
    void setFocus(CompoundPart* part);
    /// The frontmost part at the world point, the pointer's own parts passed over. Obeying
    /// transparency skips click-transparent sprite parts (in the c2e games only at their
    /// transparent pixels); otherwise only parts of the agent that a search obeying it finds
    /// count. The other two ask for the agent's mouseable bit and the part's `canClick`.
    CompoundPart* partAt(unsigned int x, unsigned int y, bool obeyTransparency, bool needsMouseable,
                         bool needsActivateable = false);
    /// The agent of `partAt` (activateable not needed), or null.
    Agent* agentAt(unsigned int x, unsigned int y, bool obeyTransparency, bool needsMouseable);

    // Bootstrap and data lookup.

    /// Runs one bootstrap path: a file, or every ".cos" file of a directory in byte order.
    /// Only a directory that cannot be listed throws.
    void runBootstrap(const std::filesystem::path& path);
    /// Compiles and runs one CAOS file in the engine's dialect; a failure is reported on the
    /// error stream, naming the file, and costs only this file.
    void runScriptFile(const std::filesystem::path& path);
    /// The start-up bootstrap: in the c2e games every stage directory of "Bootstrap/" in
    /// every data directory, in byte order of the stage names ("000 Switcher" and "Startup"
    /// skipped); in C1/C2 the saved world "Eden.sfc" of the first data directory.
    void runInitialBootstrap();

    /// The path of a data file given relative to a data directory ("Images/x.c16"),
    /// searching from the last directory to the first; a name that is not there exactly is
    /// matched without regard to letter case. Empty when it is nowhere.
    std::string findDataFile(const std::string& name) const;
    /// The entries of `subdirectory` matching `wildcard` in every data directory, the last
    /// directory's first, each directory's in name order.
    std::vector<std::string> findDataFiles(const std::string& subdirectory,
                                           const std::string& wildcard) const;
    /// The last data directory; throws when there are none.
    std::string getUserDataDirectory() const;
    /// Reads "Catalogue/" of every data directory, first to last, in the engine's language.
    void readCatalogueDirs();
    /// The category of a classifier, -1 for none: a fixed table in C1/C2, the first matching
    /// entry of the catalogue tag "Agent Classifiers" in the c2e games.
    int findCategory(unsigned char family, unsigned char genus, uint16_t species) const;
    /// A genome from "Genetics/" + name + ".gen" (wildcards allowed; one match chosen at
    /// random), or null when nothing matches. A file that does not read throws. The chosen
    /// file's path goes to `chosenPath` when one is given.
    std::shared_ptr<genomeFile> loadGenomeFile(const std::string& name, std::string* chosenPath = nullptr);

    // Monikers.

    /// A moniker candidate. The c2e games: the 4-character basename ("xxxx" in place of any
    /// other length, with a message) and four groups of five hexadecimal digits; the old games
    /// ignore the basename and give a digit from 1 to 9 and three capital letters.
    std::string generateMoniker(const std::string& basename);
    /// A new moniker for the genome, its first event (2, with `text` as its second moniker)
    /// recorded and then its owner set.
    std::string newMonikerForGenome(const std::shared_ptr<genomeFile>& genome, const std::string& text,
                                    AgentRef owner);

private:
    /// Runs one step of the tick; an error is reported and the tick goes on.
    template <class Step>
    void guardedStep(const char* what, Step&& step);
    void tickAgents();
    /// The listener follows the main camera; uncontrolled sounds that ended are dropped, the
    /// others follow the camera or are muted outside its metaroom.
    void tickSounds();
    /// Starts the queued events, those that their scripts queue among them, up to the limits
    /// above; what is left waits for the next tick.
    void dispatchEvents();
    void advanceCalendar();
    /// The wires between agent ports, camera offset (cx, cy).
    void drawPortWires(RenderTarget& target, int32_t cx, int32_t cy) const;
    /// DMAP: the outlines of the metaroom's rooms, the one under the hand and its neighbours
    /// in their own colours.
    void drawRoomOutlines(const MetaRoom& m, RenderTarget& target, int32_t cx, int32_t cy) const;
    /// The hand from the catalogue tag "Pointer Information" (c2e), else from the sprite
    /// "hand" (c3) or "syst"; none, with a message, when there is no sprite.
    void makeHand();

    /// The bytes of the string parameters of the events in the queue.
    size_t queuedStringBytes = 0;
    /// Set while the dispatch runs: the events queued then are chained.
    bool dispatching = false;
    /// A dispatch that stopped short, and an event dropped from a full queue, are each reported
    /// once until the queue is empty again, not on every tick of a loop.
    bool dispatchCutReported = false;
    bool queueFullReported = false;
};

extern World world;
