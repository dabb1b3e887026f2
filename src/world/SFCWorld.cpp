// The world built from a C1/C2 saved world: the map, the installed scripts, one agent per
// saved object with its parts, the scripts that were running and the view.
#include "world/SFCFile.h"

#include "caos/caosCompiler.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "world/Blackboard.h"
#include "world/Camera.h"
#include "world/CompoundAgent.h"
#include "world/CompoundPart.h"
#include "world/Map.h"
#include "world/MetaRoom.h"
#include "world/PointerAgent.h"
#include "world/Room.h"
#include "world/SimpleAgent.h"
#include "world/Vehicle.h"
#include "world/World.h"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>
#include <sstream>

// The failing condition's text and the given number go to `SFCFile::fail`, which does not return,
// so code after a check may rely on it. The number is written by hand and need not be unique: all
// the compound builders share 982. The do/while makes the check one statement, as its use under an
// unbraced `if` needs.
#define sfccheck(condition, line)                                                                            \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            SFCFile::fail(#condition, line);                                                                 \
    } while (0)

namespace {

/// The c2 objects that keep another object's unique id in one of their variables.
struct IdVariable {
    unsigned char family, genus;
    uint16_t species;
    int variable;
};
// Each row holds family, genus, species and the index of the variable: {2, 17, 2, 1} means that an
// agent 2 17 2 keeps an id in `object_variables[1]`.
constexpr IdVariable idVariables[] = {
    {2, 20, 10, 10}, {2, 17, 2, 1}, {2, 1, 50, 0}, {2, 25, 1, 1}, {2, 25, 6, 1},
};

} // namespace

// The order of the steps matters. Scripts are installed before any object queues an event, macros
// need both the scripts and their owners' agents, and `fixVariables` needs every agent made,
// because a variable may name an object that comes later in the file.
void SFCFile::buildWorld() {
    // The world's own hand becomes the saved pointer; without one there is nothing to
    // become it. Tested first, so that such a file changes nothing.
    for (SFCObject* object : objects)
        if (dynamic_cast<SFCPointerTool*>(object))
            sfccheck(world.hand, 1150);

    mapdata->buildMap();

    // `install` catches its own failures, so a script that does not compile leaves the others and
    // the rest of the build untouched.
    for (const SFCScript& script : scripts)
        script.install();

    // File order counts here: a call button takes its lift's agent, so the lift must come earlier
    // in `objects`, or the button's check throws.
    for (SFCObject* object : objects)
        object->createAgent();
    for (SFCScenery* object : scenery)
        object->createAgent();

    for (SFCMacro* macro : macros)
        macro->restart();

    engine.camera->moveTo(scrollx, scrolly, false);

    // Only c2 objects carry a `unid`, so a c1 world has no ids to resolve.
    if (!isC1())
        fixVariables();
}

// Goes through every agent in the world, picks those whose classifier is in `idVariables`, and
// swaps the integer id in the listed variable for a reference to the agent made from the object
// with that `unid`.
void SFCFile::fixVariables() {
    for (const std::shared_ptr<Agent>& agent : world.agents) {
        if (!agent)
            continue;
        for (const IdVariable& row : idVariables) {
            if (agent->family != row.family || agent->genus != row.genus || agent->species != row.species)
                continue;
            // Taken by reference, so the assignments below change the agent's own variable.
            caosVar& variable = agent->object_variables[row.variable];
            // A variable that no longer holds an integer is left alone.
            if (!variable.hasInt())
                continue;
            int32_t id = variable.getInt();
            // Both sides are compared as signed 32-bit values, because `copyToAgent` stored the
            // unsigned variable that way: a `unid` of 0xFFFFFFFF matches a stored -1.
            auto matches = [id](const SFCObject* object) { return static_cast<int32_t>(object->unid) == id; };
            // In file order: the listed objects, then the scenery.
            if (auto it = std::find_if(objects.begin(), objects.end(), matches); it != objects.end())
                variable = caosVar(AgentRef((*it)->createdAgent()));
            else if (auto sc = std::find_if(scenery.begin(), scenery.end(), matches); sc != scenery.end())
                variable = caosVar(AgentRef((*sc)->createdAgent()));
            // An id that names no saved object refers to nothing.
            if (variable.hasInt())
                variable = caosVar(AgentRef());
        }
    }
}

// Works in two passes: all rooms are added first, then the c2 doors, since a door can only be made
// when the rooms on both sides can be looked up by id.
void MapData::buildMap() {
    std::shared_ptr<creaturesImage> spr = world.gallery.getImage(background->filename);
    // Tested before anything is added, so a missing background leaves the map as it was.
    sfccheck(spr, 847);

    auto metaroom =
        std::make_unique<MetaRoom>(0, 0, 8352, isC1() ? 1200 : 2400, background->filename, spr, true);
    // The plain pointer is taken before the metaroom is moved into the map, because `metaroom` is
    // empty afterwards and rooms still have to be added.
    MetaRoom* m = metaroom.get();
    world.map.addMetaRoom(std::move(metaroom));

    for (CRoom* src : rooms) {
        // Saved rooms are rectangles, so top and bottom are each passed twice, giving a level
        // ceiling and floor.
        auto room =
            std::make_shared<Room>(src->left, src->right, src->top, src->top, src->bottom, src->bottom);
        room->type() = caosVar(static_cast<int32_t>(src->roomtype));
        // Ids rise through the file, gaps allowed: the next id is raised to the saved one.
        if (int64_t(world.map.nextRoomId) < int64_t(src->id) && src->id <= uint32_t(INT32_MAX))
            world.map.nextRoomId = static_cast<int32_t>(src->id);
        // The id given must equal the saved one, since doors name rooms by it. With the next id at
        // 3, a saved 5 raises it to 5; a saved 2 does not lower it, so a repeated or falling id
        // fails the check.
        int64_t roomid = m->addRoom(room);
        sfccheck(roomid == src->id, 866);

        if (isC1())
            continue;
        room->floorpoints = src->floorpoints;
        room->properties[rp_intr] = caosVar(int32_t(src->inorganicnutrients));
        room->properties[rp_ontr] = caosVar(int32_t(src->organicnutrients));
        room->properties[rp_temp] = caosVar(int32_t(src->temperature));
        room->properties[rp_pres] = caosVar(int32_t(src->pressure));
        room->properties[rp_lite] = caosVar(int32_t(src->lightlevel));
        room->properties[rp_radn] = caosVar(int32_t(src->radiation));
        room->properties[rp_floorvalue] = caosVar(int32_t(src->floorvalue));
        room->properties[rp_hsrc] = caosVar(src->heatsource);
        room->properties[rp_psrc] = caosVar(src->pressuresource);
        room->properties[rp_lsrc] = caosVar(src->lightsource);
        room->properties[rp_rsrc] = caosVar(src->radiationsource);
        room->properties[rp_dropstatus] = caosVar(static_cast<int32_t>(src->dropstatus));
        room->windx = src->windx;
        room->windy = src->windy;
        room->music = src->music;
    }

    if (isC1()) {
        // Appended to whatever levels the world already holds, not put in their place.
        world.groundlevels.insert(world.groundlevels.end(), groundlevels.begin(), groundlevels.end());
        return;
    }

    // Each door is written from both of its rooms; the first makes it, the second must agree.
    for (CRoom* src : rooms) {
        // The side is not carried over: a door is known only by the two rooms it joins, so several
        // doors between the same pair share one record and must have the same openness.
        for (const std::vector<CDoor*>& side : src->doors) {
            for (CDoor* door : side) {
                std::shared_ptr<Room> source = world.map.getRoom(static_cast<int32_t>(src->id));
                std::shared_ptr<Room> target = world.map.getRoom(door->otherroom);
                // The reader made sure of both.
                if (!source || !target)
                    continue;
                auto found = source->doors.find(target);
                if (found == source->doors.end()) {
                    // One record is stored in both rooms, so a change of `perm` is seen from
                    // either side. If room 1 lists a door to room 2 with openness 50, the record
                    // is made here; room 2's door back then finds it and must also say 50, or the
                    // build throws.
                    auto roomdoor = std::make_shared<RoomDoor>();
                    roomdoor->first = source;
                    roomdoor->second = target;
                    roomdoor->perm = door->openness;
                    source->doors[target] = roomdoor;
                    target->doors[source] = roomdoor;
                } else {
                    const std::shared_ptr<RoomDoor>& roomdoor = found->second;
                    sfccheck(roomdoor->perm == door->openness, 924);
                }
            }
        }
    }
}

void SFCScript::install() const {
    // Names the script both to the compiler and in the error messages, for example "<SFC script 2,
    // 20, 10: 4>".
    std::string scriptinfo = fmt::format("<SFC script {}, {}, {}: {}>", family, genus, species, eventno);
    try {
        caosCompiler compiler(engine.gametype, scriptinfo);
        std::istringstream in(data);
        compiler.parse(in);
        compiler.installAsEventScript(family, genus, species, eventno);
        compiler.installScripts();
    } catch (creaturesException& e) {
        std::cerr << "installation of \"" << scriptinfo << "\" failed due to exception " << e.describe()
                  << std::endl;
    } catch (std::exception& e) {
        std::cerr << "installation of \"" << scriptinfo << "\" failed due to exception " << e.what()
                  << std::endl;
    }
}

// Used by simple, compound and pointer objects alike. The classifier must be set on the agent
// beforehand, since an event is queued here.
void SFCObject::copyToAgent(Agent* agent, const SFCEntity* position, const SFCEntity* clicks) {
    agent->finishInit();
    agent->moveTo(static_cast<float>(position->x), static_cast<float>(position->y));
    agent->queueScript(7);
    if (!isC1())
        world.setUniqueId(agent, static_cast<int>(unid));

    agent->attr = attr;
    agent->actv = caosVar(int32_t(actv));
    // Compound objects pass null and keep the agent's own click settings.
    if (clicks)
        for (int i = 0; i < 3; i++)
            agent->clac[i] = clicks->clickmsgs[i];

    agent->timerrate = static_cast<int32_t>(tickreset);
    // A count that has reached the interval starts again at 0: with `tickreset` 20, a `tickstate`
    // of 20 becomes 0, while 5 stays 5.
    agent->tickssincelasttimer = tickstate == tickreset ? 0 : static_cast<int32_t>(tickstate);

    // Every value goes in as a plain integer, saved ids included; `fixVariables` turns those into
    // references later.
    for (size_t i = 0; i < variables.size(); i++)
        agent->object_variables[i] = caosVar(static_cast<int32_t>(variables[i]));

    if (!isC1()) {
        agent->size = caosVar(int32_t(size));
        agent->thrt = caosVar(int32_t(threat));
        agent->range = caosVar(static_cast<int32_t>(range));
        agent->accg = caosVar(accg);
        agent->velx = caosVar(velx);
        agent->vely = caosVar(vely);
        agent->rest = caosVar(rest);
        agent->aero = caosVar(aero);
        agent->falling = gravdata != -1;
        // Tests the bit of value 2: flags of 6 pause the agent, flags of 5 do not.
        agent->paused = (flags & 2) != 0;
    }
}

void SFCObject::startSound(Agent* agent) {
    if (!currentsound.empty())
        agent->playAudio(currentsound, true, true);
}

void SFCObject::applyEntity(Agent* agent, SpritePart* part, unsigned int partId, const SFCEntity* entity) {
    part->setBase(entity->imgoffset);
    // `currsprite` counts from the start of the sprite file, but a pose counts from the base:
    // sprite 12 with an offset of 8 is pose 4.
    part->setPose(static_cast<unsigned int>(entity->currsprite - entity->imgoffset));

    if (entity->haveanim) {
        for (size_t i = 0; i < entity->animstring.size(); i++) {
            // Each character is one step: a digit is a pose and 'R' becomes 255, the mark for
            // repeating, so "012R" gives 0, 1, 2, 255.
            if (entity->animstring[i] == 'R')
                part->animation.push_back(255);
            else {
                // 48 to 57 are the character codes of '0' to '9'; anything else throws.
                sfccheck(entity->animstring[i] >= 48 && entity->animstring[i] <= 57, 944);
                part->animation.push_back(static_cast<unsigned char>(entity->animstring[i] - 48));
            }
        }
        // `animframe` is an index into the steps. For "012R", 2 continues at step 2, 3 stands on
        // the repeat mark and so restarts at 0, and 4 is past the end, which drops the animation
        // and leaves the pose set above. An empty string also ends in the clearing branch.
        if (entity->animframe < part->animation.size())
            part->setFrameNo(part->animation[entity->animframe] == 255 ? 0 : entity->animframe);
        else
            part->animation.clear();
    }

    // The points belong to the agent rather than to a part, so only part 0 may set them.
    if (isC1() || partId != 0)
        return;
    // The index is the pose. Poses without a point are left out of the agent's table rather than
    // stored as (-1, -1).
    for (size_t i = 0; i < entity->carriedpoints.size(); i++)
        if (entity->carriedpoints[i] != std::make_pair(-1, -1))
            agent->carried_points[static_cast<unsigned int>(i)] = entity->carriedpoints[i];
    for (size_t i = 0; i < entity->carrypoints.size(); i++)
        if (entity->carrypoints[i] != std::make_pair(-1, -1))
            agent->carry_points[static_cast<unsigned int>(i)] = entity->carrypoints[i];
}

void SFCSimpleObject::fillSimple(Agent* agent) {
    // `ourAgent` is a plain pointer and does not keep the agent alive. It is what call buttons,
    // macros and `fixVariables` use to find the agent.
    ourAgent = agent;
    copyToAgent(agent, entity, entity);
    if (auto* part = dynamic_cast<SpritePart*>(agent->part(0)))
        applyEntity(agent, part, 0, entity);
    startSound(agent);
}

void SFCSimpleObject::createAgent() {
    auto agent = std::make_shared<SimpleAgent>(family, genus, species, static_cast<int32_t>(entity->zorder),
                                               sprite->filename, sprite->firstimg);
    fillSimple(agent.get());
}

void SFCScenery::createAgent() {
    SFCSimpleObject::createAgent();
    if (auto* part = dynamic_cast<SpritePart*>(ourAgent->part(0)))
        part->is_transparent = true;
}

void SFCCallButton::createAgent() {
    auto agent = std::make_shared<CallButton>(family, genus, species, static_cast<int32_t>(entity->zorder),
                                              sprite->filename, sprite->firstimg);
    fillSimple(agent.get());
    // Set only once the lift's own `createAgent` has run.
    sfccheck(ourLift->ourAgent, 1192);
    agent->lift = AgentRef(ourLift->ourAgent);
    agent->buttonid = liftid;
}

void SFCPointerTool::createAgent() {
    // No agent is made: the world's existing hand takes on the saved classifier, plane and state.
    PointerAgent* hand = world.hand;
    sfccheck(hand, 1150);
    hand->setClassifier(family, genus, species);
    hand->setZOrder(static_cast<int32_t>(entity->zorder));
    hand->setHotspot(2, 2);
    // Entering the world here is what brings the old games' hand into it.
    fillSimple(hand);
}

// The callers make the right kind of agent and this fills it. `parts[0]` must be present, as it
// gives the position.
void SFCCompoundObject::fillCompound(CompoundAgent* agent) {
    ourAgent = agent;
    agent->setClassifier(family, genus, species);
    copyToAgent(agent, parts[0], nullptr);

    // Part planes are kept relative to the lowest one.
    uint32_t minzorder = 0x7FFFFFFF;
    // With saved planes 500 and 503 the lowest is 500: the parts get 0 and 3, and the agent itself
    // is put on 500 below. Empty entries are passed over.
    for (SFCEntity* e : parts)
        if (e && e->zorder < minzorder)
            minzorder = e->zorder;
    // Parts keep their saved index as their number, so an empty entry leaves a gap: with entry 1
    // empty, parts 0 and 2 are made.
    for (size_t j = 0; j < parts.size(); j++) {
        SFCEntity* e = parts[j];
        if (!e)
            continue;
        auto part = std::make_unique<DullPart>(agent, static_cast<unsigned int>(j), e->sprite->filename,
                                               e->sprite->firstimg, e->relx, e->rely,
                                               static_cast<int32_t>(e->zorder - minzorder));
        // Kept because `part` is empty once moved into the agent, and the entity is applied only
        // after the part has been added.
        DullPart* made = part.get();
        agent->addPart(std::move(part));
        applyEntity(agent, made, static_cast<unsigned int>(j), e);
    }

    // The lowest plane is the agent's own, so that its parts stand among the simple objects'
    // planes as they were saved rather than behind everything.
    agent->setZOrder(static_cast<int32_t>(minzorder));

    for (unsigned int k = 0; k < 6; k++) {
        agent->setHotspotLoc(k, hotspots[k].left, hotspots[k].top, hotspots[k].right, hotspots[k].bottom);
        agent->setHotspotFunc(k, static_cast<int32_t>(functions[k]));
        if (!isC1())
            agent->setHotspotFuncDetails(k, messages[k], functionflags[k]);
    }

    startSound(agent);
}

void SFCCompoundObject::createAgent() {
    sfccheck(parts.size() > 0, 982);
    CGallery* gallery = parts[0]->sprite;
    auto agent = std::make_shared<CompoundAgent>(gallery->filename, gallery->firstimg, gallery->noframes);
    fillCompound(agent.get());
}

void SFCBlackboard::createAgent() {
    sfccheck(parts.size() > 0, 982);
    CGallery* gallery = parts[0]->sprite;
    auto agent = std::make_shared<Blackboard>(gallery->filename, gallery->firstimg, gallery->noframes, textx,
                                              texty, colours[0], colours[1], colours[2]);
    fillCompound(agent.get());
    // The board has as many words as its game saves.
    for (size_t i = 0; i < words.size() && i < agent->words.size(); i++)
        agent->setWord(static_cast<unsigned int>(i), static_cast<int32_t>(words[i].first),
                       engine.translateWord(words[i].second));
}

// Shared by vehicles and lifts; the compound build comes first, then the cabin and movement fields
// go on top.
void SFCVehicle::fillVehicle(Vehicle* agent) {
    fillCompound(agent);
    agent->cabinleft = cabinleft;
    agent->cabintop = cabintop;
    agent->cabinright = cabinright;
    agent->cabinbottom = cabinbottom;
    agent->bump = bump;
    agent->xvec = caosVar(xvec);
    agent->yvec = caosVar(yvec);
}

void SFCVehicle::createAgent() {
    sfccheck(parts.size() > 0, 982);
    CGallery* gallery = parts[0]->sprite;
    auto agent = std::make_shared<Vehicle>(gallery->filename, gallery->firstimg, gallery->noframes);
    fillVehicle(agent.get());
}

void SFCLift::createAgent() {
    sfccheck(parts.size() > 0, 982);
    CGallery* gallery = parts[0]->sprite;
    auto agent = std::make_shared<Lift>(gallery->filename, gallery->firstimg, gallery->noframes);
    fillVehicle(agent.get());
    // Both buttons get the same value, so the lift starts with no different floor requested.
    agent->currentbutton = agent->newbutton = static_cast<int32_t>(currentbutton);
    // Only the first `nobuttons` of the eight saved floors are used, so the count must not exceed
    // 8; a count of 3 copies three floors.
    agent->floors.assign(floors.begin(), floors.begin() + nobuttons);
    if (!isC1())
        agent->bottomFromCabin = alignwithcabin;
}

// The script does not resume where it stopped: its event is queued afresh. The event is found by
// comparing the macro's text and the owner's classifier with the file's scripts.
void SFCMacro::restart() {
    Agent* agent = owner->createdAgent();
    if (!agent)
        return;
    // The first match in file order wins, so if two events of one classifier have identical text,
    // the earlier is queued.
    for (const SFCScript& candidate : parent->scripts) {
        if (candidate.family != agent->family || candidate.genus != agent->genus ||
            candidate.species != agent->species || candidate.data != script)
            continue;
        // Replaces the value `copyToAgent` set: 1 when the event is 0, otherwise 0.
        agent->actv = caosVar(int32_t(candidate.eventno == 0 ? 1 : 0));
        agent->queueScript(candidate.eventno);
        return;
    }
    // A macro without a matching script only gives a warning, and the build goes on.
    std::cout << "Warning: SFCFile failed to find the real script for an SFCMacro owned by "
              << agent->identify() << std::endl;
}

#undef sfccheck
