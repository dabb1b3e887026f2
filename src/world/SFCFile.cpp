// The C1/C2 saved-world reader: the archive's object references and every class body.
//
// The file is an object archive (all values little-endian):
//
//   object reference   u16 tag
//                        0               null
//                        0xFFFF          a new class: u16 schema, u16 name length, name;
//                                        an object of that class follows at once
//                        0x8000 | n      an object of the class described in slot n - 1
//                                        follows
//                        1 .. 0x7FFF     the object read earlier into slot tag - 1
//                      Slots count from 0 in order of appearance; class descriptions and
//                      objects share them.
//   string             u8 length; 255: u16 length follows; 0xFFFF: u32 length follows;
//                      then the bytes
//
//   file               ref MapData (sets c1 or c2)
//                      zero bytes, skipped
//                      u32 count, refs to objects (classes 6 to 13)
//                      u32 count, refs to scenery (class 13)
//                      u32 count, script records
//                      u32 scroll x, u32 scroll y
//                      u16 0, string, u16, u16, 25 (c1) or 29 (c2) bytes
//                      u16 count, strings
//                      u32 count, refs to macros (class 14), nulls dropped
//
// The class bodies are read by the `read` operations below, field by field.
#include "world/SFCFile.h"

#include "engine/Engine.h"
#include "fileformats/creaturesException.h"

#include <iterator>
#include <set>
#include <string_view>

namespace {

/// The archive's class names; the class number is the index + 1.
constexpr std::string_view sfcClassNames[] = {
    "MapData", "CGallery", "CDoor",        "CRoom",       "Entity",     "CompoundObject", "Blackboard",
    "Vehicle", "Lift",     "SimpleObject", "PointerTool", "CallButton", "Scenery",        "Macro",
};

enum sfcClass : unsigned int {
    sfcMapData = 1,
    sfcGallery,
    sfcDoor,
    sfcRoom,
    sfcEntity,
    sfcCompoundObject,
    sfcBlackboard,
    sfcVehicle,
    sfcLift,
    sfcSimpleObject,
    sfcPointerTool,
    sfcCallButton,
    sfcScenery,
    sfcMacro,
    /// Asked for where any object may stand.
    sfcAnyObject = 100,
};

std::unique_ptr<SFCClass> newSFCObject(unsigned int type, SFCFile* file) {
    switch (type) {
    case sfcMapData: return std::make_unique<MapData>(file);
    case sfcGallery: return std::make_unique<CGallery>(file);
    case sfcDoor: return std::make_unique<CDoor>(file);
    case sfcRoom: return std::make_unique<CRoom>(file);
    case sfcEntity: return std::make_unique<SFCEntity>(file);
    case sfcCompoundObject: return std::make_unique<SFCCompoundObject>(file);
    case sfcBlackboard: return std::make_unique<SFCBlackboard>(file);
    case sfcVehicle: return std::make_unique<SFCVehicle>(file);
    case sfcLift: return std::make_unique<SFCLift>(file);
    case sfcSimpleObject: return std::make_unique<SFCSimpleObject>(file);
    case sfcPointerTool: return std::make_unique<SFCPointerTool>(file);
    case sfcCallButton: return std::make_unique<SFCCallButton>(file);
    case sfcScenery: return std::make_unique<SFCScenery>(file);
    default: return std::make_unique<SFCMacro>(file);
    }
}

/// A fixed-size text field, cut at its first zero byte.
std::string cutAtZero(std::string text) {
    size_t end = text.find('\0');
    if (end != std::string::npos)
        text.resize(end);
    return text;
}

} // namespace

// A check of the file; the line numbers are part of the messages that the games' tools know.
#define sfccheck(condition, line)                                                                            \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            SFCFile::fail(#condition, line);                                                                 \
    } while (0)

bool validSFCType(unsigned int type, unsigned int reqtype) {
    if (reqtype == 0 || type == reqtype)
        return true;
    if (reqtype == sfcAnyObject && type >= sfcCompoundObject)
        return true;
    return reqtype == sfcCompoundObject && type >= sfcCompoundObject && type <= sfcLift;
}

uint8_t SFCClass::read8() {
    return parent->read8();
}
uint16_t SFCClass::read16() {
    return parent->read16();
}
uint32_t SFCClass::read32() {
    return parent->read32();
}
std::string SFCClass::readBytes(size_t n) {
    return parent->readBytes(n);
}
void SFCClass::skip(size_t n) {
    parent->skip(n);
}
std::string SFCClass::readString() {
    return parent->readString();
}
SFCClass* SFCClass::readObject(unsigned int reqtype) {
    return parent->readObject(reqtype);
}
bool SFCClass::isC1() const {
    return parent->isC1();
}

SFCFile::SFCFile() = default;
SFCFile::~SFCFile() = default;

void SFCFile::fail(const char* condition, int line) {
    throw creaturesException(std::string("failure while reading SFC file: '") + condition +
                             "' in ..\\src\\SFCFile at line " + std::to_string(line));
}

void SFCFile::attach(std::istream& in) {
    streamFailed = in.fail();
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    pos = 0;
}

// Every read goes through here: nothing past the end of the data is ever used.
#define needBytes(n)                                                                                         \
    do {                                                                                                     \
        if (bytesLeft() < (n))                                                                               \
            fail("bytesLeft() >= n", 118);                                                                   \
    } while (0)

uint8_t SFCFile::read8() {
    needBytes(1);
    return static_cast<uint8_t>(data[pos++]);
}

uint16_t SFCFile::read16() {
    needBytes(2);
    auto b = reinterpret_cast<const unsigned char*>(data.data() + pos);
    pos += 2;
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t SFCFile::read32() {
    needBytes(4);
    auto b = reinterpret_cast<const unsigned char*>(data.data() + pos);
    pos += 4;
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

std::string SFCFile::readBytes(size_t n) {
    needBytes(n);
    std::string bytes = data.substr(pos, n);
    pos += n;
    return bytes;
}

void SFCFile::skip(size_t n) {
    needBytes(n);
    pos += n;
}

std::string SFCFile::readString() {
    uint32_t length = read8();
    if (length == 0xFF) {
        length = read16();
        if (length == 0xFFFF)
            length = read32();
    }
    return readBytes(length);
}

SFCClass* SFCFile::readObject(unsigned int reqtype) {
    if (streamFailed)
        fail("!ourStream->fail()", 134);

    uint16_t tag = read16();
    size_t pid;
    if (tag == 0)
        return nullptr;
    if (tag == 0xFFFF) {
        read16(); // the schema number
        uint16_t length = read16();
        std::string name = readBytes(length);
        unsigned int type = 0;
        for (size_t i = 0; i < std::size(sfcClassNames); i++)
            if (name == sfcClassNames[i])
                type = static_cast<unsigned int>(i + 1);
        if (type == 0)
            throw creaturesException("SFCFile doesn't understand class name '" + name + "'!");
        pid = storage.size();
        storage.emplace_back();
        types.push_back(type);
    } else if (tag & 0x8000) {
        // Wraps round for 0x8000, which refers to no slot.
        pid = size_t(tag & 0x7FFF) - 1;
        sfccheck(pid < storage.size(), 200);
        sfccheck(!(storage[pid]), 201);
    } else {
        pid = size_t(tag) - 1;
        sfccheck(pid < storage.size(), 190);
        sfccheck(validSFCType(types[pid], reqtype), 191);
        SFCClass* temp = storage[pid].get();
        sfccheck(temp, 193);
        return temp;
    }

    sfccheck(validSFCType(types[pid], reqtype), 207);
    // Objects read inside objects nest five deep at most (a macro's call button, its lift,
    // a part, its gallery); only a macro owned by a macro owned by a macro could go on.
    sfccheck(depth < 8, 208);
    unsigned int type = types[pid];
    std::unique_ptr<SFCClass> made = newSFCObject(type, this);
    SFCClass* object = made.get();
    types.push_back(type);
    storage.push_back(std::move(made));
    bool& flag = type == sfcScenery ? readingscenery : readingcompound;
    bool setsFlag = type == sfcScenery || (type >= sfcCompoundObject && type <= sfcLift);
    if (setsFlag)
        flag = true;
    depth++;
    object->read();
    depth--;
    if (setsFlag)
        flag = false;
    return object;
}

void SFCFile::read(std::istream& in) {
    attach(in);

    mapdata = dynamic_cast<MapData*>(readObject(sfcMapData));
    sfccheck(mapdata, 70);

    // Zero bytes up to the first that is not; the end of the data also ends them.
    while (bytesLeft() > 0 && data[pos] == 0)
        pos++;

    // Each listed object becomes one agent, so it may be listed only once, and only an
    // object of classes 6 to 13 has an agent to become.
    std::set<SFCObject*> listed;
    uint32_t count = read32();
    for (uint32_t i = 0; i < count; i++) {
        SFCClass* o = readObject(sfcAnyObject);
        sfccheck(o, 80);
        sfccheck(!dynamic_cast<SFCMacro*>(o), 82);
        auto object = static_cast<SFCObject*>(o);
        bool alreadylisted = !listed.insert(object).second;
        sfccheck(!alreadylisted, 84);
        objects.push_back(object);
    }

    count = read32();
    for (uint32_t i = 0; i < count; i++) {
        SFCClass* o = readObject(sfcScenery);
        sfccheck(o, 87);
        auto object = static_cast<SFCScenery*>(o);
        bool alreadylisted = !listed.insert(object).second;
        sfccheck(!alreadylisted, 89);
        scenery.push_back(object);
    }

    count = read32();
    for (uint32_t i = 0; i < count; i++) {
        SFCScript script;
        script.read(this);
        scripts.push_back(std::move(script));
    }

    scrollx = static_cast<int32_t>(read32());
    scrolly = static_cast<int32_t>(read32());

    sfccheck(read16() == 0, 101);

    favplacename = readString();
    favplacex = read16();
    favplacey = read16();

    skip(isC1() ? 25 : 29);

    uint16_t speeches = read16();
    for (uint16_t i = 0; i < speeches; i++)
        speechhistory.push_back(readString());

    // A running script restarts on its owner's agent, so the owner must be an object
    // that gets one.
    count = read32();
    for (uint32_t i = 0; i < count; i++) {
        auto macro = static_cast<SFCMacro*>(readObject(sfcMacro));
        if (!macro)
            continue;
        bool ownerlisted = listed.count(macro->owner) > 0;
        sfccheck(ownerlisted, 108);
        macros.push_back(macro);
    }
}

void MapData::read() {
    uint32_t ver = read32();
    if (ver == 0)
        sfccheck(engine.gametype == "c1", 275);
    else if (ver == 1)
        sfccheck(engine.gametype == "c2", 277);
    sfccheck((ver == 0) || (ver == 1), 290);
    parent->version = ver;

    read32();
    if (!isC1()) {
        read32();
        read32();
    }

    background = dynamic_cast<CGallery*>(readObject(sfcGallery));
    sfccheck(background, 302);

    uint32_t noRooms = read32();
    if (isC1()) {
        for (uint32_t i = 0; i < noRooms; i++) {
            auto temp = std::make_unique<CRoom>(parent);
            temp->id = i;
            temp->left = static_cast<int32_t>(read32());
            temp->top = static_cast<int32_t>(read32());
            temp->right = static_cast<int32_t>(read32());
            temp->bottom = static_cast<int32_t>(read32());
            temp->roomtype = read32();
            sfccheck(temp->roomtype < 3, 315);
            rooms.push_back(temp.get());
            ownedRooms.push_back(std::move(temp));
        }
        for (int i = 0; i < 261; i++)
            groundlevels.push_back(static_cast<int32_t>(read32()));
        skip(800);
        return;
    }

    // A null reference does not count as a room.
    for (uint32_t i = 0; i < noRooms; i++) {
        auto room = dynamic_cast<CRoom*>(readObject(sfcRoom));
        if (room)
            rooms.push_back(room);
        else
            i--;
    }
    // Every door must lead to a room of this map.
    for (CRoom* room : rooms)
        for (const std::vector<CDoor*>& side : room->doors)
            for (CDoor* door : side)
                sfccheck(roomWithId(door->otherroom), 330);
}

CRoom* MapData::roomWithId(uint32_t id) const {
    for (CRoom* room : rooms)
        if (room->id == id)
            return room;
    return nullptr;
}

void CGallery::read() {
    noframes = read32();
    filename = cutAtZero(readBytes(4));
    firstimg = read32();
    read32();
    // Per frame: u8, u8, u8, u32, u32, u32, none of them used.
    for (uint32_t i = 0; i < noframes; i++)
        skip(15);
}

void CDoor::read() {
    openness = read8();
    otherroom = read16();
    sfccheck(read16() == 0, 366);
}

void CRoom::read() {
    id = read32();
    sfccheck(read16() == 2, 373);

    left = static_cast<int32_t>(read32());
    top = static_cast<int32_t>(read32());
    right = static_cast<int32_t>(read32());
    bottom = static_cast<int32_t>(read32());

    for (std::vector<CDoor*>& side : doors) {
        uint16_t count = read16();
        for (uint16_t j = 0; j < count; j++) {
            auto temp = dynamic_cast<CDoor*>(readObject(sfcDoor));
            sfccheck(temp, 384);
            side.push_back(temp);
        }
    }

    roomtype = read32();
    sfccheck(roomtype < 4, 389);

    floorvalue = read8();
    inorganicnutrients = read8();
    organicnutrients = read8();
    temperature = read8();
    // The sources keep only their low byte, as a signed value.
    heatsource = static_cast<int8_t>(read32() & 0xFF);
    pressure = read8();
    pressuresource = static_cast<int8_t>(read32() & 0xFF);
    windx = static_cast<int32_t>(read32());
    windy = static_cast<int32_t>(read32());
    lightlevel = read8();
    lightsource = static_cast<int8_t>(read32() & 0xFF);
    radiation = read8();
    radiationsource = static_cast<int8_t>(read32() & 0xFF);

    skip(800);

    uint16_t nopoints = read16();
    for (uint16_t i = 0; i < nopoints; i++) {
        auto x = static_cast<int32_t>(read32());
        auto y = static_cast<int32_t>(read32());
        floorpoints.emplace_back(x, y);
    }

    sfccheck(read32() == 0, 420);
    music = readString();
    dropstatus = read32();
    sfccheck(dropstatus < 3, 423);
}

void SFCEntity::read() {
    sprite = dynamic_cast<CGallery*>(readObject(sfcGallery));
    sfccheck(sprite, 452);

    currsprite = read8();
    imgoffset = read8();
    zorder = read32();
    x = static_cast<int32_t>(read32());
    y = static_cast<int32_t>(read32());

    uint8_t animbyte = read8();
    if (animbyte) {
        sfccheck(animbyte == 1, 466);
        haveanim = true;
        animframe = read8();
        animstring = cutAtZero(readBytes(isC1() ? 32 : 99));
    }

    if (parent->readingscenery)
        return;
    if (parent->readingcompound) {
        relx = static_cast<int32_t>(read32());
        rely = static_cast<int32_t>(read32());
        return;
    }

    read32();
    for (uint8_t& message : clickmsgs)
        message = read8();
    read8();
    if (isC1())
        return;
    for (auto* points : {&carriedpoints, &carrypoints}) {
        uint16_t count = read16();
        for (uint16_t i = 0; i < count; i++) {
            auto px = static_cast<int32_t>(read32());
            auto py = static_cast<int32_t>(read32());
            points->emplace_back(px, py);
        }
    }
}

void SFCScript::read(SFCFile* file) {
    if (file->isC1()) {
        eventno = file->read8();
        species = file->read8();
        genus = file->read8();
        family = file->read8();
    } else {
        genus = file->read8();
        family = file->read8();
        eventno = file->read16();
        species = file->read16();
    }
    data = file->readString();
}

void SFCObject::read() {
    if (isC1()) {
        read8();
        species = read8();
        genus = read8();
        family = read8();
    } else {
        genus = read8();
        family = read8();
        sfccheck(read16() == 0, 525);
        species = read16();
        unid = read32();
    }

    read8();
    attr = isC1() ? read8() : read16();
    if (!isC1())
        sfccheck(read16() == 0, 548);

    skip(4 * 4 + 2);
    actv = read8();

    sprite = dynamic_cast<CGallery*>(readObject(sfcGallery));
    sfccheck(sprite, 564);

    tickreset = read32();
    tickstate = read32();
    sfccheck(tickreset >= tickstate, 568);
    sfccheck(read16() == 0, 571);

    std::string sound = readBytes(4);
    if (sound[0] != 0)
        currentsound = cutAtZero(sound);

    variables.resize(isC1() ? 3 : 100);
    for (uint32_t& variable : variables)
        variable = read32();

    if (!isC1()) {
        size = read8();
        range = read32();
        gravdata = static_cast<int32_t>(read32());
        accg = static_cast<int32_t>(read32());
        velx = static_cast<int32_t>(read32());
        vely = static_cast<int32_t>(read32());
        rest = static_cast<int32_t>(read32());
        aero = static_cast<int32_t>(read32());
        skip(6);
        threat = read8();
        flags = read8();
    }

    // The object's own copy of its scripts; the file's script list is the one installed.
    uint32_t noscripts = read32();
    for (uint32_t i = 0; i < noscripts; i++) {
        SFCScript script;
        script.read(parent);
    }
}

void SFCCompoundObject::read() {
    SFCObject::read();

    uint32_t noparts = read32();
    for (uint32_t i = 0; i < noparts; i++) {
        auto e = dynamic_cast<SFCEntity*>(readObject(sfcEntity));
        parts.push_back(e);
        if (!e) {
            sfccheck(i != 0, 625);
            skip(8);
            continue;
        }
        if (i == 0)
            sfccheck((e->relx == 0) && (e->rely == 0), 629);
    }

    for (Hotspot& h : hotspots) {
        h.left = static_cast<int32_t>(read32());
        h.top = static_cast<int32_t>(read32());
        h.right = static_cast<int32_t>(read32());
        h.bottom = static_cast<int32_t>(read32());
    }
    for (uint32_t& function : functions)
        function = read32();

    if (!isC1()) {
        for (uint16_t& message : messages) {
            message = read16();
            sfccheck(read16() == 0, 653);
        }
        for (uint8_t& flag : functionflags)
            flag = read8();
    }
}

void SFCBlackboard::read() {
    SFCCompoundObject::read();

    for (uint32_t& colour : colours)
        colour = isC1() ? read8() : read32();
    textx = read8();
    texty = read8();

    int count = isC1() ? 16 : 48;
    for (int i = 0; i < count; i++) {
        uint32_t id = read32();
        words.emplace_back(id, cutAtZero(readBytes(11)));
    }
}

void SFCVehicle::read() {
    SFCCompoundObject::read();

    xvec = static_cast<int32_t>(read32());
    yvec = static_cast<int32_t>(read32());
    bump = read8();
    read16();
    uint16_t x = read16();
    if (!isC1())
        sfccheck(x == 0, 700);
    read16();
    sfccheck(read8() == 0, 702);

    cabinleft = static_cast<int32_t>(read32());
    cabintop = static_cast<int32_t>(read32());
    cabinright = static_cast<int32_t>(read32());
    cabinbottom = static_cast<int32_t>(read32());

    sfccheck(read32() == 0, 711);
}

void SFCLift::read() {
    SFCVehicle::read();

    // The lift moves between its saved floors only: eight at most, and it stands at one.
    nobuttons = read32();
    sfccheck(nobuttons <= 8, 716);
    currentbutton = read32();
    sfccheck(currentbutton < nobuttons, 717);

    sfccheck(readBytes(5) == std::string("\xff\xff\xff\xff\x00", 5), 721);

    for (int32_t& floor : floors) {
        floor = static_cast<int32_t>(read32());
        sfccheck(read16() == 0, 727);
    }

    if (!isC1())
        alignwithcabin = read32() != 0;
}

void SFCSimpleObject::read() {
    SFCObject::read();

    entity = dynamic_cast<SFCEntity*>(readObject(sfcEntity));
    // The agent is placed, drawn and clicked by its entity.
    sfccheck(entity, 740);
}

void SFCPointerTool::read() {
    SFCSimpleObject::read();
    skip(isC1() ? 35 : 51);
}

void SFCCallButton::read() {
    SFCSimpleObject::read();

    // A button calls its lift to one of the lift's floors.
    ourLift = dynamic_cast<SFCLift*>(readObject(sfcLift));
    sfccheck(ourLift, 756);
    liftid = read8();
    sfccheck(liftid < ourLift->nobuttons, 757);
}

void SFCMacro::read() {
    skip(12);
    script = readString();
    read32();
    read32();
    skip(isC1() ? 120 : 480);

    SFCClass* owner = readObject(sfcAnyObject);
    sfccheck(owner, 438);
    // Only an object has an agent to run the script on.
    this->owner = dynamic_cast<SFCObject*>(owner);
    sfccheck(this->owner, 439);
    readObject(sfcAnyObject);
    sfccheck(read16() == 0, 440);
    readObject(sfcAnyObject);

    skip(18);
    if (!isC1())
        skip(16);
}

#undef needBytes
#undef sfccheck
