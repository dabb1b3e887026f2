// Map commands: metarooms, rooms, room geometry, doors and the room cellular automata.
#include "caos/caosVM.h"
#include "engine/Engine.h"
#include "world/Agent.h"
#include "world/Map.h"
#include "world/Perception.h"
#include "world/World.h"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>

namespace {

MetaRoom* metaRoomWithId(int32_t id) {
    return world.map.getMetaRoom(id);
}

std::shared_ptr<Room> roomWithId(int32_t id) {
    return world.map.getRoom(id);
}

} // namespace

// Metarooms and the whole map.

/// ADDM (integer) x y width height background: makes a metaroom; its id.
void v_ADDM(caosVM& vm) {
    std::string background = vm.popString();
    int32_t height = vm.popInt();
    int32_t width = vm.popInt();
    int32_t y = vm.popInt();
    int32_t x = vm.popInt();
    auto m =
        std::make_unique<MetaRoom>(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                   static_cast<uint32_t>(width), static_cast<uint32_t>(height), background);
    vm.setResult(caosVar(world.map.addMetaRoom(std::move(m))));
}

/// ADDB metaroom background: adds a background to a metaroom.
void c_ADDB(caosVM& vm) {
    std::string background = vm.popString();
    int32_t id = vm.popInt();
    MetaRoom* m = metaRoomWithId(id);
    caos_assert(m);
    m->addBackground(background);
}

/// BKDS (string) metaroom: the background names in byte order, joined by commas.
void v_BKDS(caosVM& vm) {
    int32_t id = vm.popInt();
    MetaRoom* m = metaRoomWithId(id);
    caos_assert(m);
    std::string names;
    for (const std::string& name : m->backgroundNames()) {
        if (!names.empty())
            names += ",";
        names += name;
    }
    vm.setResult(caosVar(std::move(names)));
}

/// BRMI metaroom_base room_base: where new metaroom and room ids start.
void c_BRMI(caosVM& vm) {
    int32_t roomBase = vm.popInt();
    int32_t metaroomBase = vm.popInt();
    world.map.nextMetaRoomId = metaroomBase;
    world.map.nextRoomId = roomBase;
}

/// DELM metaroom: metarooms are never deleted; only the id is checked.
void c_DELM(caosVM& vm) {
    int32_t id = vm.popInt();
    MetaRoom* r = metaRoomWithId(id);
    caos_assert(r);
}

/// ERID (string) metaroom: the ids of its rooms in the order added; -1 gives "".
void v_ERID(caosVM& vm) {
    int32_t id = vm.popInt();
    std::string ids;
    if (id != -1) {
        MetaRoom* m = metaRoomWithId(id);
        caos_assert(m);
        for (const auto& room : m->rooms) {
            if (!ids.empty())
                ids += " ";
            ids += std::to_string(room->id);
        }
    }
    vm.setResult(caosVar(std::move(ids)));
}

/// GMAP (integer) x y: the metaroom at the point, or -1.
void v_GMAP(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    MetaRoom* m = world.map.metaRoomAt(Map::truncateCoordinate(x), Map::truncateCoordinate(y));
    vm.setResult(caosVar(m ? m->id : -1));
}

/// MLOC (string) metaroom: "x y width height".
void v_MLOC(caosVM& vm) {
    int32_t id = vm.popInt();
    MetaRoom* r = metaRoomWithId(id);
    caos_assert(r);
    vm.setResult(caosVar(fmt::format("{} {} {} {}", static_cast<int32_t>(r->x), static_cast<int32_t>(r->y),
                                     static_cast<int32_t>(r->width), static_cast<int32_t>(r->height))));
}

/// MAPD width height: the size of the world plane.
void c_MAPD(caosVM& vm) {
    int32_t height = vm.popInt();
    int32_t width = vm.popInt();
    world.map.width = width;
    world.map.height = height;
}

void v_MAPW(caosVM& vm) {
    vm.setResult(caosVar(world.map.width));
}

void v_MAPH(caosVM& vm) {
    vm.setResult(caosVar(world.map.height));
}

/// MAPK: empties the map; its size and the id bases stay.
void c_MAPK(caosVM&) {
    world.map.reset();
}

/// DMAP on: outlines the rooms while drawing.
void c_DMAP(caosVM& vm) {
    world.showDebugMap = vm.popInt() != 0;
}

/// WRAP (variable) metaroom: 1 when the metaroom wraps around, else 0.
void v_WRAP(caosVM& vm) {
    int32_t id = vm.popInt();
    MetaRoom* mr = metaRoomWithId(id);
    caos_assert(mr);
    vm.push(caosVar(mr->wraps ? 1 : 0));
}

/// SETV WRAP metaroom value: the metaroom is checked before the value is taken.
void s_WRAP(caosVM& vm) {
    int32_t id = vm.popInt();
    MetaRoom* mr = metaRoomWithId(id);
    caos_assert(mr);
    mr->wraps = vm.popInt() != 0;
}

// Rooms.

/// ADDR (integer) metaroom x_left x_right y_left_ceiling y_right_ceiling y_left_floor y_right_floor.
void v_ADDR(caosVM& vm) {
    uint32_t yRightFloor = static_cast<uint32_t>(vm.popInt());
    uint32_t yLeftFloor = static_cast<uint32_t>(vm.popInt());
    uint32_t yRightCeiling = static_cast<uint32_t>(vm.popInt());
    uint32_t yLeftCeiling = static_cast<uint32_t>(vm.popInt());
    uint32_t xRight = static_cast<uint32_t>(vm.popInt());
    uint32_t xLeft = static_cast<uint32_t>(vm.popInt());
    int32_t id = vm.popInt();
    auto room = std::make_shared<Room>(xLeft, xRight, yLeftCeiling, yRightCeiling, yLeftFloor, yRightFloor);
    MetaRoom* m = metaRoomWithId(id);
    caos_assert(m);
    vm.setResult(caosVar(m->addRoom(room)));
}

/// DELR room: rooms are never deleted; only the id is checked.
void c_DELR(caosVM& vm) {
    int32_t id = vm.popInt();
    std::shared_ptr<Room> r = roomWithId(id);
    caos_assert(r);
}

/// RLOC (string) room: "x_left x_right y_left_ceiling y_right_ceiling y_left_floor y_right_floor".
void v_RLOC(caosVM& vm) {
    int32_t id = vm.popInt();
    std::shared_ptr<Room> r = roomWithId(id);
    caos_assert(r);
    vm.setResult(caosVar(
        fmt::format("{} {} {} {} {} {}", static_cast<int32_t>(r->x_left), static_cast<int32_t>(r->x_right),
                    static_cast<int32_t>(r->y_left_ceiling), static_cast<int32_t>(r->y_right_ceiling),
                    static_cast<int32_t>(r->y_left_floor), static_cast<int32_t>(r->y_right_floor))));
}

/// GRAP (integer) x y: the room at the point, or -1.
void v_GRAP(caosVM& vm) {
    float y = vm.popFloat();
    float x = vm.popFloat();
    std::shared_ptr<Room> r = world.map.roomAt(x, y);
    vm.setResult(caosVar(r ? r->id : -1));
}

/// RTYP (integer) room: the room's type, or -1 when there is no such room.
void v_RTYP(caosVM& vm) {
    int32_t id = vm.popInt();
    std::shared_ptr<Room> r = roomWithId(id);
    vm.setResult(caosVar(r ? r->type().getInt() : -1));
}

/// RTYP room type: sets the room's type.
void c_RTYP(caosVM& vm) {
    int32_t type = vm.popInt();
    int32_t id = vm.popInt();
    std::shared_ptr<Room> room = roomWithId(id);
    caos_assert(room);
    room->type().setInt(type);
}

/// ROOM (integer) agent: the room holding the agent's centre, within the metaroom holding
/// its top-left corner; -1 for none.
void v_ROOM(caosVM& vm) {
    AgentRef agent = vm.popAgent();
    valid_agent(agent);
    std::shared_ptr<Room> r = roomOfAgent(*agent.alive());
    vm.setResult(caosVar(r ? r->id : -1));
}

namespace {

/// The middle of the room's walls and of the middles of its ceiling and floor, in floats.
Point roomCentre(const Room& r) {
    float ceiling = (float(r.y_left_ceiling) + float(r.y_right_ceiling)) / 2;
    float floor = (float(r.y_left_floor) + float(r.y_right_floor)) / 2;
    return Point(float(r.x_left) + (float(r.x_right) - float(r.x_left)) / 2, ceiling + (floor - ceiling) / 2);
}

} // namespace

/// TORX (float) room: the room centre's x less TARG's x (its left edge, not its centre).
void v_TORX(caosVM& vm) {
    int32_t id = vm.popInt();
    std::shared_ptr<Room> r = roomWithId(id);
    caos_assert(r);
    valid_agent(vm.targ);
    vm.setResult(caosVar(roomCentre(*r).x - vm.targ->x));
}

/// TORY (float) room: the room centre's y less TARG's y (its top edge, not its centre).
void v_TORY(caosVM& vm) {
    int32_t id = vm.popInt();
    std::shared_ptr<Room> r = roomWithId(id);
    caos_assert(r);
    valid_agent(vm.targ);
    vm.setResult(caosVar(roomCentre(*r).y - vm.targ->y));
}

/// GRID (integer) agent direction: the room beyond the nearest wall within the agent's range
/// from the middle of its side in that direction; -1 when no wall is that near or nothing can
/// be entered beyond it.
void v_GRID(caosVM& vm) {
    int32_t direction = vm.popInt();
    caos_assert(direction >= 0);
    caos_assert(direction <= 3);
    AgentRef agent = vm.popAgent();
    valid_agent(agent);

    Point from = agent.alive()->boundingBoxPoint(direction);
    float range = agent->range.getFloat();
    Point to = pointTowards(from, direction, range);

    std::shared_ptr<Room> room = world.map.roomAt(from.x, from.y);
    if (!room) {
        std::cerr << agent->identify() << " tried using GRID but isn't in the room system!\n";
        vm.setResult(caosVar(-1));
        return;
    }
    WallCrossing out;
    bool crossed = world.map.findWallCrossing(from, to, *room, out, agent->perm);
    vm.setResult(caosVar(crossed && out.newRoom ? out.newRoom->id : -1));
}

/// WALL (integer): the side on which TARG last hit a wall.
void v_WALL(caosVM& vm) {
    valid_agent(vm.targ);
    vm.setResult(caosVar(vm.targ->lastcollidedirection));
}

namespace {

/// HIRP and LORP: the index and the room are checked; the room itself is the answer.
void roomItself(caosVM& vm) {
    vm.popInt(); // which directions to search: there is no search
    int32_t caindex = vm.popInt();
    caos_assert(0 <= caindex && caindex <= 19);
    int32_t id = vm.popInt();
    std::shared_ptr<Room> r = roomWithId(id);
    caos_assert(r);
    vm.setResult(caosVar(id));
}

} // namespace

void v_HIRP(caosVM& vm) {
    roomItself(vm);
}

void v_LORP(caosVM& vm) {
    roomItself(vm);
}

void v_LEFT(caosVM& vm) {
    vm.setResult(caosVar(int32_t(wall_left)));
}

void v_RGHT(caosVM& vm) {
    vm.setResult(caosVar(int32_t(wall_right)));
}

void v__UP_(caosVM& vm) {
    vm.setResult(caosVar(int32_t(wall_ceiling)));
}

void v_DOWN(caosVM& vm) {
    vm.setResult(caosVar(int32_t(wall_floor)));
}

// Doors and links.

namespace {

void setDoor(int32_t room1, int32_t room2, int32_t perm) {
    std::shared_ptr<Room> r1 = roomWithId(room1);
    caos_assert(r1);
    std::shared_ptr<Room> r2 = roomWithId(room2);
    caos_assert(r2);
    // Stored modulo 65536 and never clamped: scripts may read back what they set.
    Map::setDoor(r1, r2, static_cast<uint16_t>(perm));
}

} // namespace

/// DOOR room1 room2 perm: the permeability of the door between two rooms, made when missing.
void c_DOOR(caosVM& vm) {
    int32_t perm = vm.popInt();
    int32_t room2 = vm.popInt();
    int32_t room1 = vm.popInt();
    setDoor(room1, room2, perm);
}

/// SETV DOOR perm room1 room2 extra: DOOR with the permeability first; extra is ignored.
void c_SETV_DOOR(caosVM& vm) {
    vm.popInt();
    int32_t room2 = vm.popInt();
    int32_t room1 = vm.popInt();
    int32_t perm = vm.popInt();
    setDoor(room1, room2, perm);
}

/// DOOR (integer) room1 room2: always -1.
void v_DOOR(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.setResult(caosVar(-1));
}

/// PERM perm: TARG's permeability, kept within 0 to 100.
void c_PERM(caosVM& vm) {
    int32_t perm = vm.popInt();
    valid_agent(vm.targ);
    vm.targ->perm = std::clamp(perm, 0, 100);
}

void v_PERM(caosVM& vm) {
    valid_agent(vm.targ);
    vm.setResult(caosVar(vm.targ->perm));
}

namespace {

void checkLink(caosVM& vm) {
    int32_t room2 = vm.popInt();
    int32_t room1 = vm.popInt();
    std::shared_ptr<Room> one = roomWithId(room1);
    std::shared_ptr<Room> two = roomWithId(room2);
    caos_assert(one && two);
}

} // namespace

/// LINK room1 room2 probability: links are not kept; only the rooms are checked.
void c_LINK(caosVM& vm) {
    vm.popInt();
    checkLink(vm);
}

/// LINK (integer) room1 room2: 0 once both rooms exist.
void v_LINK(caosVM& vm) {
    checkLink(vm);
    vm.setResult(caosVar(0));
}

// Room cellular automata.

/// RATE roomtype caindex gain loss diffusion: replaces the rates of a room type and CA.
void c_RATE(caosVM& vm) {
    float diffusion = vm.popFloat();
    float loss = vm.popFloat();
    float gain = vm.popFloat();
    int32_t caindex = vm.popInt();
    int32_t roomtype = vm.popInt();
    world.caRates[static_cast<uint32_t>(roomtype)][static_cast<uint32_t>(caindex)] =
        CARates{gain, loss, diffusion};
}

/// EMIT caindex amount: TARG feeds the amount into the CA of the room at its top-left corner
/// every tick; -1 stops it.
void c_EMIT(caosVM& vm) {
    float amount = vm.popFloat();
    int32_t caindex = vm.popInt();
    caos_assert((0 <= caindex && caindex <= 19) || caindex == -1);
    valid_agent(vm.targ);
    vm.targ->emitca_index = caindex;
    vm.targ->emitca_amount = amount;
}

/// ALTR room caindex change: adds to a CA level, keeping it within 0 to 1. Room -1 is the
/// room at TARG's centre.
void c_ALTR(caosVM& vm) {
    float change = vm.popFloat();
    int32_t caindex = vm.popInt();
    int32_t roomid = vm.popInt();
    caos_assert(0 <= caindex && caindex <= 19);
    std::shared_ptr<Room> room;
    if (roomid == -1) {
        valid_agent(vm.targ);
        Point centre = agentCentre(*vm.targ.alive());
        room = world.map.roomAt(centre.x, centre.y);
    } else {
        room = roomWithId(roomid);
    }
    caos_assert(room);
    float& level = room->ca[static_cast<size_t>(caindex)];
    level = std::clamp(level + change, 0.0f, 1.0f);
}

/// PROP room caindex value: sets a CA level; values above 1 are stored as 1.
void c_PROP(caosVM& vm) {
    float cavalue = vm.popFloat();
    int32_t caindex = vm.popInt();
    int32_t roomid = vm.popInt();
    if (cavalue > 1.0f)
        cavalue = 1.0f;
    else
        caos_assert(0.0f <= cavalue); // NaN fails too
    caos_assert(0 <= caindex && caindex <= 19);
    std::shared_ptr<Room> room = roomWithId(roomid);
    caos_assert(room);
    room->ca[static_cast<size_t>(caindex)] = cavalue;
}

/// PROP (float) room caindex: a CA level; room -1 gives 0.
void v_PROP(caosVM& vm) {
    int32_t caindex = vm.popInt();
    int32_t roomid = vm.popInt();
    caos_assert(0 <= caindex && caindex <= 19);
    if (roomid == -1) {
        vm.setResult(caosVar(0.0f));
        return;
    }
    std::shared_ptr<Room> room = roomWithId(roomid);
    caos_assert(room);
    vm.setResult(caosVar(room->ca[static_cast<size_t>(caindex)]));
}

/// CACL family genus species caindex: checks its arguments, last first; nothing is kept.
void c_CACL(caosVM& vm) {
    int32_t caindex = vm.popInt();
    caos_assert(0 <= caindex && caindex <= 19);
    int32_t species = vm.popInt();
    caos_assert(0 <= species && species <= 65535);
    int32_t genus = vm.popInt();
    caos_assert(0 <= genus && genus <= 255);
    int32_t family = vm.popInt();
    caos_assert(0 <= family && family <= 255);
}

/// DOCA count: the CAs are updated once per tick whatever the count.
void c_DOCA(caosVM& vm) {
    vm.popInt();
}

// Rooms of C1 and C2: rectangles made and reshaped by id, with a type and, in C2, the
// environment values the games' scripts keep in them.

namespace {

/// Makes room `id` with the rectangle, or reshapes the room that has the id. A new room joins
/// metaroom 0, which must exist; nothing changes when it does not.
std::shared_ptr<Room> placeOldRoom(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    uint32_t l = static_cast<uint32_t>(left), r = static_cast<uint32_t>(right);
    uint32_t t = static_cast<uint32_t>(top), b = static_cast<uint32_t>(bottom);
    std::shared_ptr<Room> room = roomWithId(id);
    if (room) {
        room->setEdges(l, r, t, t, b, b);
        return room;
    }
    MetaRoom* metaroom = metaRoomWithId(0);
    caos_assert(metaroom);
    room = std::make_shared<Room>(l, r, t, t, b, b);
    metaroom->addRoom(room);
    room->id = id;
    return room;
}

/// The room holding TARG's centre within the metaroom holding its top-left corner; TARG must
/// live and the room must exist.
Room& targRoom(caosVM& vm) {
    valid_agent(vm.targ);
    std::shared_ptr<Room> r = roomOfAgent(*vm.targ.alive());
    caos_assert(r);
    return *r;
}

/// The room at TARG's centre, metaroom and room both looked up there; TARG must live.
std::shared_ptr<Room> roomAtTargCentre(caosVM& vm) {
    valid_agent(vm.targ);
    Point centre = agentCentre(*vm.targ.alive());
    return world.map.roomAt(centre.x, centre.y);
}

} // namespace

/// ROOM id left top right bottom type (C1): makes or reshapes the room and sets its type.
void c_ROOM(caosVM& vm) {
    int32_t type = vm.popInt();
    int32_t bottom = vm.popInt();
    int32_t right = vm.popInt();
    int32_t top = vm.popInt();
    int32_t left = vm.popInt();
    int32_t id = vm.popInt();
    placeOldRoom(id, left, top, right, bottom)->type() = caosVar(type);
}

/// ROOM id left top right bottom type floor_value organic inorganic temperature pressure light
/// radiation heat_source pressure_source light_source radiation_source drop_status (C2): makes
/// or reshapes the room and sets its thirteen values; the wind stays.
void c_ROOM_c2(caosVM& vm) {
    // The values in the order the command takes them.
    static constexpr roomProperty order[] = {rp_type, rp_floorvalue, rp_ontr,      rp_intr, rp_temp,
                                             rp_pres, rp_lite,       rp_radn,      rp_hsrc, rp_psrc,
                                             rp_lsrc, rp_rsrc,       rp_dropstatus};
    static_assert(std::size(order) == rp_count);
    int32_t values[rp_count];
    for (int i = rp_count - 1; i >= 0; i--)
        values[i] = vm.popInt();
    int32_t bottom = vm.popInt();
    int32_t right = vm.popInt();
    int32_t top = vm.popInt();
    int32_t left = vm.popInt();
    int32_t id = vm.popInt();
    std::shared_ptr<Room> room = placeOldRoom(id, left, top, right, bottom);
    for (int i = 0; i < rp_count; i++)
        room->properties[order[i]] = caosVar(values[i]);
}

/// ROOM (integer) id data (C1, C2): value number data of the room, 0 when no room has the id.
/// C1 has the edges and the type (0 to 4); C2 adds its environment values (5 to 19).
void v_ROOM_c1_c2(caosVM& vm) {
    int32_t data = vm.popInt();
    caos_assert(data >= 0 && data <= (engine.version == 1 ? 4 : 19));
    int32_t id = vm.popInt();
    std::shared_ptr<Room> r = roomWithId(id);
    if (!r) {
        vm.setResult(caosVar(0));
        return;
    }
    // Property by data number; -1 marks the values that are no property.
    static constexpr int propertyOf[20] = {
        -1, -1, -1,      -1,      rp_type, rp_floorvalue, rp_ontr, rp_intr, rp_temp, rp_pres,
        -1, -1, rp_lite, rp_radn, rp_hsrc, rp_psrc,       rp_lsrc, rp_rsrc, -1,      rp_dropstatus};
    int32_t value = 0;
    switch (data) {
    case 0: value = static_cast<int32_t>(r->x_left); break;
    case 1: value = static_cast<int32_t>(r->y_left_ceiling); break;
    case 2: value = static_cast<int32_t>(r->x_right); break;
    case 3: value = static_cast<int32_t>(r->y_left_floor); break;
    case 10: value = r->windx; break;
    case 11: value = r->windy; break;
    case 18: value = 0; break; // the visited flag is not kept
    default: value = r->properties[static_cast<size_t>(propertyOf[data])].getInt(); break;
    }
    vm.setResult(caosVar(value));
}

/// DELN a b (C2): takes its two numbers; nothing else.
void c_DELN_c2(caosVM& vm) {
    vm.popInt();
    vm.popInt();
}

/// RTYP (integer) (C2): the type of the room at TARG's centre, or -1.
void v_RTYP_c2(caosVM& vm) {
    std::shared_ptr<Room> r = roomAtTargCentre(vm);
    vm.setResult(caosVar(r ? r->type().getInt() : -1));
}

/// SETV RTYP type: sets the type of the room at TARG's centre; no room, no change.
void c_SETV_RTYP(caosVM& vm) {
    int32_t type = vm.popInt();
    std::shared_ptr<Room> r = roomAtTargCentre(vm);
    if (r)
        r->type() = caosVar(type);
}

/// SSFC room count x1 y1 ...: replaces the room's floor points. Each pair is checked in turn
/// and stored when it passes, so a bad pair leaves the ones before it in place.
void c_SSFC(caosVM& vm) {
    int32_t id = vm.popInt();
    int32_t coordcount = vm.popInt();
    caos_assert(coordcount >= 0);
    std::shared_ptr<Room> r = roomWithId(id);
    caos_assert(r);
    r->floorpoints.clear();
    int32_t lastx = -1;
    for (int32_t i = 0; i < coordcount; i++) {
        int32_t x = vm.popInt();
        int32_t y = vm.popInt();
        caos_assert(x >= 0);
        caos_assert(y >= 0);
        caos_assert(x > lastx);
        if (static_cast<unsigned int>(x) > r->x_right - r->x_left)
            throwCaosAssertion("(unsigned int)x <= (r->x_right - r->x_left)", __FILE__, __LINE__);
        if (static_cast<unsigned int>(y) > r->y_left_floor - r->y_left_ceiling)
            throwCaosAssertion("(unsigned int)y <= (r->y_left_floor - r->y_left_ceiling)", __FILE__,
                               __LINE__);
        r->floorpoints.emplace_back(x, y);
        lastx = x;
    }
}

/// FLOR (integer): the floor's y below TARG's centre, truncated; 0 outside every room.
void v_FLOR(caosVM& vm) {
    valid_agent(vm.targ);
    Agent& a = *vm.targ.alive();
    std::shared_ptr<Room> r = roomOfAgent(a);
    vm.setResult(caosVar(r ? static_cast<int32_t>(r->floorYAtX(agentCentre(a).x)) : 0));
}

/// WNDX (integer): the horizontal wind of TARG's room.
void v_WNDX(caosVM& vm) {
    vm.setResult(caosVar(targRoom(vm).windx));
}

/// WNDY (integer): the vertical wind of TARG's room.
void v_WNDY(caosVM& vm) {
    vm.setResult(caosVar(targRoom(vm).windy));
}

/// GRND (integer) index (C1): an entry of the ground-level table.
void v_GRND(caosVM& vm) {
    int32_t index = vm.popInt();
    caos_assert(index >= 0 && (unsigned int)index < world.groundlevels.size());
    vm.setResult(caosVar(world.groundlevels[static_cast<size_t>(index)]));
}

/// GNDW (integer) (C1): the pixels of width each ground level covers.
void v_GNDW(caosVM& vm) {
    vm.setResult(caosVar(32));
}

/// WIND (integer) (C1): always 0.
void v_WIND(caosVM& vm) {
    vm.setResult(caosVar(0));
}

// Room properties: any CAOS value, kept with its type, in the room holding TARG's centre.

namespace {

void pushRoomProperty(caosVM& vm, roomProperty p) {
    vm.push(targRoom(vm).properties[p]);
}

void setRoomProperty(caosVM& vm, roomProperty p) {
    Room& r = targRoom(vm);
    r.properties[p] = vm.popValue();
}

} // namespace

/// TEMP (variable): the temperature of TARG's room.
void v_TEMP(caosVM& vm) {
    pushRoomProperty(vm, rp_temp);
}
void s_TEMP(caosVM& vm) {
    setRoomProperty(vm, rp_temp);
}

/// LITE (variable): the light of TARG's room.
void v_LITE(caosVM& vm) {
    pushRoomProperty(vm, rp_lite);
}
void s_LITE(caosVM& vm) {
    setRoomProperty(vm, rp_lite);
}

/// RADN (variable): the radiation of TARG's room.
void v_RADN(caosVM& vm) {
    pushRoomProperty(vm, rp_radn);
}
void s_RADN(caosVM& vm) {
    setRoomProperty(vm, rp_radn);
}

/// ONTR (variable): the organic nutrient of TARG's room.
void v_ONTR(caosVM& vm) {
    pushRoomProperty(vm, rp_ontr);
}
void s_ONTR(caosVM& vm) {
    setRoomProperty(vm, rp_ontr);
}

/// INTR (variable): the inorganic nutrient of TARG's room.
void v_INTR(caosVM& vm) {
    pushRoomProperty(vm, rp_intr);
}
void s_INTR(caosVM& vm) {
    setRoomProperty(vm, rp_intr);
}

/// PRES (variable): the pressure of TARG's room.
void v_PRES(caosVM& vm) {
    pushRoomProperty(vm, rp_pres);
}
void s_PRES(caosVM& vm) {
    setRoomProperty(vm, rp_pres);
}

/// HSRC (variable): the heat source of TARG's room.
void v_HSRC(caosVM& vm) {
    pushRoomProperty(vm, rp_hsrc);
}
void s_HSRC(caosVM& vm) {
    setRoomProperty(vm, rp_hsrc);
}

/// LSRC (variable): the light source of TARG's room.
void v_LSRC(caosVM& vm) {
    pushRoomProperty(vm, rp_lsrc);
}
void s_LSRC(caosVM& vm) {
    setRoomProperty(vm, rp_lsrc);
}

/// RSRC (variable): the radiation source of TARG's room.
void v_RSRC(caosVM& vm) {
    pushRoomProperty(vm, rp_rsrc);
}
void s_RSRC(caosVM& vm) {
    setRoomProperty(vm, rp_rsrc);
}

/// PSRC (variable): the pressure source of TARG's room.
void v_PSRC(caosVM& vm) {
    pushRoomProperty(vm, rp_psrc);
}
void s_PSRC(caosVM& vm) {
    setRoomProperty(vm, rp_psrc);
}

/// RMN# (integer) a b: always 0.
void v_RMN(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.setResult(caosVar(0));
}

/// RMND (variable) a b c: always 0; assigning keeps nothing.
void v_RMND(caosVM& vm) {
    vm.popInt();
    vm.popInt();
    vm.popInt();
    vm.push(caosVar(0));
}
void s_RMND(caosVM& vm) {
    for (int i = 0; i < 4; i++)
        vm.popInt();
}

/// RMNR (variable) a b c: the same as RMND.
void v_RMNR(caosVM& vm) {
    v_RMND(vm);
}
void s_RMNR(caosVM& vm) {
    s_RMND(vm);
}

/// RMNO (integer): always 0.
void v_RMNO(caosVM& vm) {
    vm.setResult(caosVar(0));
}
