// A writer of C1 and C2 saved worlds ("Eden.sfc"), byte by byte, from a small description
// in code: the map, galleries, rooms, doors, every object class, scripts and macros. Fields
// that the reader tests have knobs, so that broken files are as easy to write as good ones.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace testsupport::sfc {

/// The archive's object stream: class descriptions, new objects and back-references, with
/// the slots numbered as the reader numbers them.
class Archive {
public:
    std::string bytes;

    Archive& u8(uint32_t v);
    Archive& u16(uint32_t v);
    Archive& u32(uint32_t v);
    Archive& raw(const std::string& data);
    /// A fixed-size field: the text, cut or padded with zero bytes to `size`.
    Archive& fixed(const std::string& text, size_t size);
    /// An archive string with the shortest length form.
    Archive& string(const std::string& text);
    Archive& null() { return u16(0); }

    /// Starts a new object of the class: the class's description the first time, a class
    /// reference afterwards. The object's slot is returned; its body follows.
    size_t newObject(const std::string& className);
    /// A reference to the entry in `slot`.
    Archive& ref(size_t slot) { return u16(static_cast<uint32_t>(slot + 1)); }

    /// The next slot to be handed out.
    size_t slots = 0;

private:
    std::map<std::string, size_t> classSlots;
};

/// A sprite file as the world names it: four characters, no extension.
struct Gallery {
    std::string file = "spr0";
    uint32_t frames = 1;
    uint32_t first = 0;
    bool operator<(const Gallery& o) const {
        return std::tie(file, frames, first) < std::tie(o.file, o.frames, o.first);
    }
};

struct Door {
    uint8_t openness = 100;
    uint16_t otherRoom = 0;
    uint16_t tail = 0;
};

struct SavedRoom {
    uint32_t id = 0;
    uint32_t left = 0, top = 0, right = 100, bottom = 100;
    uint32_t type = 0;
    /// Left, top, right, bottom (c2).
    std::array<std::vector<Door>, 4> doors;
    uint8_t floorValue = 0, intr = 0, ontr = 0, temp = 0, pres = 0, lite = 0, radn = 0;
    uint32_t hsrc = 0, psrc = 0, lsrc = 0, rsrc = 0;
    int32_t windx = 0, windy = 0;
    std::vector<std::pair<int32_t, int32_t>> floorPoints;
    std::string music;
    uint32_t dropStatus = 0;
    uint16_t marker = 2;
    uint32_t afterPoints = 0;
};

struct Entity {
    Gallery gallery;
    bool nullSprite = false;
    uint8_t currentSprite = 0, imageOffset = 0;
    uint32_t z = 0;
    int32_t x = 0, y = 0;
    bool animated = false;
    uint8_t animByte = 1;
    uint8_t animFrame = 0;
    std::string anim;
    /// Compound parts.
    int32_t relx = 0, rely = 0;
    /// Simple objects.
    std::array<uint8_t, 3> clicks{};
    /// c2 simple objects, by pose.
    std::vector<std::pair<int32_t, int32_t>> carried, carry;
};

struct Script {
    uint8_t family = 0, genus = 0;
    uint16_t species = 0, event = 0;
    std::string text;
};

enum class Kind { Simple, Scenery, PointerTool, CallButton, Compound, Blackboard, Vehicle, Lift, Macro };

struct Object {
    Kind kind = Kind::Simple;
    uint8_t family = 2, genus = 1;
    uint16_t species = 1;
    uint32_t unid = 0;
    uint16_t attr = 0;
    uint8_t actv = 0;
    Gallery gallery;
    bool nullSprite = false;
    uint32_t tickReset = 0, tickState = 0;
    std::string sound;
    /// Padded with zeros to 3 (c1) or 100 (c2).
    std::vector<uint32_t> variables;
    uint8_t size = 0, threat = 0, flags = 0;
    uint32_t range = 0;
    int32_t fall = -1;
    int32_t accg = 0, velx = 0, vely = 0, rest = 0, aero = 0;
    std::vector<Script> ownScripts;
    uint16_t headZero = 0, attrZero = 0, afterTick = 0;

    /// Simple objects, scenery, the pointer tool and call buttons.
    Entity entity;
    bool nullEntity = false;

    /// Compound objects; an empty entry is written as a null part and 8 more bytes.
    std::vector<std::optional<Entity>> parts;
    std::array<std::array<int32_t, 4>, 6> hotspots{};
    std::array<uint32_t, 6> functions{};
    std::array<uint16_t, 6> messages{};
    std::array<uint8_t, 6> functionFlags{};
    uint16_t messageZero = 0;

    /// Blackboards; the words are padded with empty ones to 16 (c1) or 48 (c2).
    std::array<uint32_t, 3> colours{};
    uint8_t textx = 0, texty = 0;
    std::vector<std::pair<uint32_t, std::string>> words;

    /// Vehicles and lifts.
    int32_t xvec = 0, yvec = 0;
    uint8_t bump = 0;
    std::array<int32_t, 4> cabin{};
    uint16_t vehicleZero16 = 0;
    uint8_t vehicleZero8 = 0;
    uint32_t vehicleTail = 0;

    /// Lifts: eight floors are always written.
    uint32_t buttons = 0, currentButton = 0;
    std::array<int32_t, 8> floors{};
    bool alignWithCabin = false;
    std::string liftMagic = std::string("\xff\xff\xff\xff\x00", 5);
    uint16_t floorTail = 0;

    /// Call buttons: the lift's index in the object list (-1 for a null reference; a lift not
    /// written yet is written in place and referred to later), and the button's floor.
    int lift = -1;
    uint8_t button = 0;

    /// A Macro put into the object list: its owner, an index into the object list.
    int macroOwner = 0;

    /// In the object list: lists the object of this index again instead of this one.
    int sameAs = -1;
};

struct Macro {
    /// An index into the object list; -1 writes a null owner.
    int owner = 0;
    std::string text;
    uint16_t tail = 0;
    /// When set, the owner is this object, written in place and listed nowhere.
    std::optional<Object> unlistedOwner = std::nullopt;
};

struct SavedWorld {
    bool c2 = true;
    /// The map's version field; by default 1 for c2 and 0 for c1.
    std::optional<uint32_t> version;
    Gallery background{"back", 1, 0};
    bool nullBackground = false;
    std::vector<SavedRoom> rooms;
    /// A null room reference is written before the room of each index (c2).
    std::set<size_t> nullRoomsBefore;
    /// c1, padded with zeros to 261.
    std::vector<int32_t> groundLevels;
    /// Zero bytes between the map and the object list.
    size_t zeros = 0;
    std::vector<Object> objects;
    std::vector<Object> scenery;
    std::vector<Script> scripts;
    int32_t scrollx = 0, scrolly = 0;
    uint16_t afterScroll = 0;
    std::string favouritePlace;
    std::vector<std::string> speeches;
    std::vector<Macro> macros;
};

/// The saved world as its bytes.
std::string sfcFile(const SavedWorld& world);

} // namespace testsupport::sfc
