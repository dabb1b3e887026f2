// The C1/C2 saved world ("Eden.sfc"): an archive of class descriptions, objects and
// back-references read into reader objects, and the world built from them.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Agent;
class SFCFile;

/// Every archive entry of a saved world: its class body is read by `read`.
class SFCClass {
public:
    explicit SFCClass(SFCFile* file) : parent(file) {}
    virtual ~SFCClass() = default;
    SFCClass(const SFCClass&) = delete;
    SFCClass& operator=(const SFCClass&) = delete;

    /// Reads the class body from the file.
    virtual void read() = 0;

protected:
    // The file's reading functions, for the class bodies.
    uint8_t read8();
    uint16_t read16();
    uint32_t read32();
    std::string readBytes(size_t n);
    void skip(size_t n);
    std::string readString();
    SFCClass* readObject(unsigned int reqtype);
    bool isC1() const;

    SFCFile* parent;
};

/// A sprite file: its name (without extension), first image and frame count.
class CGallery : public SFCClass {
public:
    using SFCClass::SFCClass;
    void read() override;

    uint32_t noframes = 0;
    std::string filename;
    uint32_t firstimg = 0;
};

/// One side of a door between two c2 rooms.
class CDoor : public SFCClass {
public:
    using SFCClass::SFCClass;
    void read() override;

    /// The permeability, 0 to 100.
    uint8_t openness = 0;
    uint16_t otherroom = 0;
};

/// A rectangular room: inline in a c1 map, an archive entry in a c2 map.
class CRoom : public SFCClass {
public:
    using SFCClass::SFCClass;
    void read() override;

    uint32_t id = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t roomtype = 0;
    /// The doors of the left, top, right and bottom side.
    std::array<std::vector<CDoor*>, 4> doors;
    uint8_t floorvalue = 0, inorganicnutrients = 0, organicnutrients = 0, temperature = 0;
    uint8_t pressure = 0, lightlevel = 0, radiation = 0;
    /// Heat, pressure, light and radiation sources: signed bytes.
    int32_t heatsource = 0, pressuresource = 0, lightsource = 0, radiationsource = 0;
    int32_t windx = 0, windy = 0;
    std::vector<std::pair<int32_t, int32_t>> floorpoints;
    std::string music;
    uint32_t dropstatus = 0;
};

/// The map: the background, the rooms and (c1) the ground levels. Reading it sets the
/// file's version.
class MapData : public SFCClass {
public:
    using SFCClass::SFCClass;
    void read() override;
    /// The metaroom, rooms, doors and ground levels in the world.
    void buildMap();

    CGallery* background = nullptr;
    /// In file order; a c1 map owns its rooms (`ownedRooms`), a c2 map's are archive entries.
    std::vector<CRoom*> rooms;
    std::vector<std::unique_ptr<CRoom>> ownedRooms;
    std::vector<int32_t> groundlevels;

private:
    /// The room with the id, or null.
    CRoom* roomWithId(uint32_t id) const;
};

/// One sprite of an object: a simple object's only one, a part of a compound object, or a
/// scenery object's.
class SFCEntity : public SFCClass {
public:
    using SFCClass::SFCClass;
    void read() override;

    CGallery* sprite = nullptr;
    uint8_t currsprite = 0, imgoffset = 0;
    uint32_t zorder = 0;
    int32_t x = 0, y = 0;
    bool haveanim = false;
    uint8_t animframe = 0;
    std::string animstring;
    /// The part's offset in its compound object.
    int32_t relx = 0, rely = 0;
    /// A simple object's three click messages.
    std::array<uint8_t, 3> clickmsgs{};
    /// c2, by pose: by which point the object is held, and where it holds others; (-1, -1)
    /// for a pose without a point.
    std::vector<std::pair<int32_t, int32_t>> carriedpoints, carrypoints;
};

/// An installed script: its classifier, event and source text.
struct SFCScript {
    uint8_t family = 0, genus = 0;
    uint16_t species = 0, eventno = 0;
    std::string data;

    /// Reads one record from the file.
    void read(SFCFile* file);
    /// Compiles the text and installs it under its classifier and event; a failure is
    /// reported on the error stream and installs nothing of this script.
    void install() const;
};

/// The head shared by every saved object, and the agent it becomes.
class SFCObject : public SFCClass {
public:
    using SFCClass::SFCClass;
    void read() override;

    /// Makes the world agent.
    virtual void createAgent() = 0;
    /// The agent `createAgent` made; null before.
    Agent* createdAgent() const { return ourAgent; }
    Agent* ourAgent = nullptr;

    uint8_t family = 0, genus = 0;
    uint16_t species = 0;
    /// c2: the object's id in the saved world.
    uint32_t unid = 0;
    uint16_t attr = 0;
    uint8_t actv = 0;
    CGallery* sprite = nullptr;
    uint32_t tickreset = 0, tickstate = 0;
    /// The looping sound; empty for none.
    std::string currentsound;
    /// OV00 on: 3 in c1, 100 in c2.
    std::vector<uint32_t> variables;
    uint8_t size = 0, threat = 0;
    uint32_t range = 0;
    /// -1 when the object is not falling.
    int32_t gravdata = -1;
    int32_t accg = 0, velx = 0, vely = 0, rest = 0, aero = 0;
    /// Bit 1: paused.
    uint8_t flags = 0;

protected:
    /// The steps every object runs on its agent; `position` gives x and y, `clicks` (a simple
    /// object's entity) the click messages.
    void copyToAgent(Agent* agent, const SFCEntity* position, const SFCEntity* clicks);
    /// Starts the looping sound, when there is one.
    void startSound(Agent* agent);
    /// The entity's base, pose and animation on the part; c2 part 0 also takes the points.
    void applyEntity(Agent* agent, class SpritePart* part, unsigned int partId, const SFCEntity* entity);
};

/// An object of many parts with click hotspots.
class SFCCompoundObject : public SFCObject {
public:
    using SFCObject::SFCObject;
    void read() override;
    void createAgent() override;

    /// An empty entry is a part that was not saved.
    std::vector<SFCEntity*> parts;
    struct Hotspot {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    std::array<Hotspot, 6> hotspots{};
    std::array<uint32_t, 6> functions{};
    /// c2.
    std::array<uint16_t, 6> messages{};
    std::array<uint8_t, 6> functionflags{};

protected:
    /// The build after the agent exists: classifier, common steps, parts, hotspots, sound.
    void fillCompound(class CompoundAgent* agent);
};

/// A C1/C2 teaching board with its word list.
class SFCBlackboard : public SFCCompoundObject {
public:
    using SFCCompoundObject::SFCCompoundObject;
    void read() override;
    void createAgent() override;

    std::array<uint32_t, 3> colours{};
    uint8_t textx = 0, texty = 0;
    std::vector<std::pair<uint32_t, std::string>> words;
};

/// A compound object with a cabin that carries others.
class SFCVehicle : public SFCCompoundObject {
public:
    using SFCCompoundObject::SFCCompoundObject;
    void read() override;
    void createAgent() override;

    int32_t xvec = 0, yvec = 0;
    uint8_t bump = 0;
    int32_t cabinleft = 0, cabintop = 0, cabinright = 0, cabinbottom = 0;

protected:
    /// The vehicle's own fields on its agent.
    void fillVehicle(class Vehicle* agent);
};

/// A vehicle travelling between up to eight floors.
class SFCLift : public SFCVehicle {
public:
    using SFCVehicle::SFCVehicle;
    void read() override;
    void createAgent() override;

    uint32_t nobuttons = 0, currentbutton = 0;
    std::array<int32_t, 8> floors{};
    /// c2.
    bool alignwithcabin = false;
};

/// An object of one sprite.
class SFCSimpleObject : public SFCObject {
public:
    using SFCObject::SFCObject;
    void read() override;
    void createAgent() override;

    SFCEntity* entity = nullptr;

protected:
    /// The common steps and the entity on part 0 of an agent made already.
    void fillSimple(Agent* agent);
};

/// The hand: the world's own is used.
class SFCPointerTool : public SFCSimpleObject {
public:
    using SFCSimpleObject::SFCSimpleObject;
    void read() override;
    void createAgent() override;
};

/// A button that calls its lift to its floor.
class SFCCallButton : public SFCSimpleObject {
public:
    using SFCSimpleObject::SFCSimpleObject;
    void read() override;
    void createAgent() override;

    SFCLift* ourLift = nullptr;
    uint8_t liftid = 0;
};

/// A simple object drawn in the background, transparent to clicks.
class SFCScenery : public SFCSimpleObject {
public:
    using SFCSimpleObject::SFCSimpleObject;
    void createAgent() override;
};

/// A script that was running when the world was saved.
class SFCMacro : public SFCClass {
public:
    using SFCClass::SFCClass;
    void read() override;
    /// Queues again the event whose script it was, on the owner's agent.
    void restart();

    std::string script;
    SFCObject* owner = nullptr;
};

/// A saved world: read it, build the world from it, then let it go. It owns every object it
/// read; the references between them are plain pointers.
class SFCFile {
public:
    SFCFile();
    ~SFCFile();
    SFCFile(const SFCFile&) = delete;
    SFCFile& operator=(const SFCFile&) = delete;

    /// Reads the whole file; a broken one throws creaturesException and changes nothing in
    /// the world.
    void read(std::istream& in);
    /// Takes the stream's bytes for the reading functions without reading anything of them.
    void attach(std::istream& in);
    /// The world from the objects read: map, scripts, agents, running scripts, view.
    void buildWorld();

    // Reading: little-endian values; reading past the end of the data throws.
    uint8_t read8();
    uint16_t read16();
    uint32_t read32();
    std::string readBytes(size_t n);
    void skip(size_t n);
    /// A length (8 bits; 255: 16 bits follow; 0xFFFF: 32 bits follow), then the bytes.
    std::string readString();
    /// One object reference: null, a new object (of a new or a known class) or an object
    /// read before, which must be acceptable where `reqtype` is asked for.
    SFCClass* readObject(unsigned int reqtype);
    /// The offset of the next byte to read.
    size_t tell() const { return pos; }
    size_t bytesLeft() const { return data.size() - pos; }

    /// Throws the reader's creaturesException for a failed check.
    [[noreturn]] static void fail(const char* condition, int line);

    bool readingcompound = false, readingscenery = false;
    /// 0 for a c1 file, 1 for a c2 file.
    uint32_t version = 0;
    bool isC1() const { return version == 0; }

    /// One slot per archive entry; a class description's slot holds null.
    std::vector<std::unique_ptr<SFCClass>> storage;
    /// The class number of every slot.
    std::vector<unsigned int> types;

    MapData* mapdata = nullptr;
    std::vector<SFCObject*> objects;
    std::vector<SFCScenery*> scenery;
    std::vector<SFCScript> scripts;
    std::vector<SFCMacro*> macros;
    int32_t scrollx = 0, scrolly = 0;
    /// Kept, not used.
    std::string favplacename;
    uint16_t favplacex = 0, favplacey = 0;
    std::vector<std::string> speechhistory;

private:
    /// c2 objects that keep other objects' unique ids in a variable get references instead.
    void fixVariables();

    std::string data;
    size_t pos = 0;
    /// The stream had already failed when it was attached.
    bool streamFailed = false;
    /// How many objects are being read, one inside the other.
    int depth = 0;
};

/// Whether an entry of class `type` may stand where class `reqtype` is asked for: 0 takes
/// anything, 100 any object (6 and up), 6 any compound object (6 to 9).
bool validSFCType(unsigned int type, unsigned int reqtype);
