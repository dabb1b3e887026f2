// The saved-world writer: the archive's object stream and the class bodies in file order.
#include "support/sfcWriter.h"

namespace testsupport::sfc {

// Turns a SavedWorld description into the bytes of a saved world. The Archive appends
// little-endian numbers, text and object headers to one byte string, and hands out a slot for each
// class description and each object. Writer::write then walks the world in file order, from the
// map through objects and scripts to the macros. Galleries and listed objects go through slot
// maps, so that the first use writes the body in place and a later one writes only a reference.
// Slots are numbered in writing order, so adding, dropping or moving a newObject call shifts the
// numbers after it.
Archive& Archive::u8(uint32_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    return *this;
}

// Low byte first. u8 masks its argument, so bits above the sixteenth are dropped and 0x1234 comes
// out as 34 12.
Archive& Archive::u16(uint32_t v) {
    u8(v);
    return u8(v >> 8);
}

Archive& Archive::u32(uint32_t v) {
    u16(v & 0xFFFF);
    return u16(v >> 16);
}

Archive& Archive::raw(const std::string& data) {
    bytes += data;
    return *this;
}

Archive& Archive::fixed(const std::string& text, size_t size) {
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    return raw(field);
}

Archive& Archive::string(const std::string& text) {
    // A length byte of 255 announces a 16-bit length, and 0xFFFF there a 32-bit one. A text of
    // exactly 255 bytes therefore already needs the second form, ff ff 00, and one of 65535 bytes
    // the third.
    if (text.size() < 255) {
        u8(static_cast<uint32_t>(text.size()));
    } else if (text.size() < 0xFFFF) {
        u8(255).u16(static_cast<uint32_t>(text.size()));
    } else {
        u8(255).u16(0xFFFF).u32(static_cast<uint32_t>(text.size()));
    }
    return raw(text);
}

// A class description takes a slot of its own. In an empty archive the first object's class gets
// slot 0 and the object slot 1; a second object of that class writes 0x8001 and gets slot 2.
size_t Archive::newObject(const std::string& className) {
    auto known = classSlots.find(className);
    if (known == classSlots.end()) {
        u16(0xFFFF).u16(1).u16(static_cast<uint32_t>(className.size())).raw(className);
        classSlots[className] = slots++;
    } else {
        // References count from 1 because 0 is the null reference. The top bit tells a class from
        // an object, which works as long as the slot plus one stays below 0x8000.
        u16(0x8000 | static_cast<uint32_t>(known->second + 1));
    }
    return slots++;
}

namespace {

/// Writes one world; galleries and listed objects are written once and referred to after.
class Writer {
public:
    explicit Writer(const SavedWorld& world) : w(world), c2(world.c2) {}

    std::string write();

private:
    void gallery(const Gallery& g);
    void door(const Door& d);
    void room(const SavedRoom& r);
    void entity(const Entity& e, bool compoundPart, bool scenery);
    void script(const Script& s);
    void objectHead(const Object& o);
    /// The object as a reference: written in place the first time.
    void objectRef(int index);
    void object(const Object& o, int index);
    void compoundBody(const Object& o);
    void macroBody(int owner, const Object* unlistedOwner, const std::string& text, uint16_t tail);

    // Held by reference, so the world must outlive the writer.
    const SavedWorld& w;
    bool c2;
    Archive a;
    // Keyed by value: two galleries with the same file, frames and first share one CGallery
    // object.
    std::map<Gallery, size_t> gallerySlots;
    // Keyed by the index in the world's object list. Objects written with index -1 get no entry.
    std::map<int, size_t> objectSlots;
};

const char* className(Kind kind) {
    switch (kind) {
    case Kind::Simple: return "SimpleObject";
    case Kind::Scenery: return "Scenery";
    case Kind::PointerTool: return "PointerTool";
    case Kind::CallButton: return "CallButton";
    case Kind::Compound: return "CompoundObject";
    case Kind::Blackboard: return "Blackboard";
    case Kind::Vehicle: return "Vehicle";
    case Kind::Lift: return "Lift";
    case Kind::Macro: return "Macro";
    }
    return "";
}

void Writer::gallery(const Gallery& g) {
    auto known = gallerySlots.find(g);
    if (known != gallerySlots.end()) {
        a.ref(known->second);
        return;
    }
    gallerySlots[g] = a.newObject("CGallery");
    a.u32(g.frames).fixed(g.file, 4).u32(g.first).u32(0);
    // One record of 15 zero bytes for each frame, so a gallery of 2 frames ends with 30 of them.
    for (uint32_t i = 0; i < g.frames; i++)
        a.u8(0).u8(0).u8(0).u32(0).u32(0).u32(0);
}

void Writer::door(const Door& d) {
    a.newObject("CDoor");
    a.u8(d.openness).u16(d.otherRoom).u16(d.tail);
}

// Used for c2 only; a c1 room is just the five numbers that write() puts out itself.
void Writer::room(const SavedRoom& r) {
    a.newObject("CRoom");
    a.u32(r.id).u16(r.marker);
    a.u32(r.left).u32(r.top).u32(r.right).u32(r.bottom);
    // Each side has its own count, so a side without doors still takes two bytes.
    for (const std::vector<Door>& side : r.doors) {
        a.u16(static_cast<uint32_t>(side.size()));
        for (const Door& d : side)
            door(d);
    }
    a.u32(r.type);
    a.u8(r.floorValue).u8(r.intr).u8(r.ontr).u8(r.temp);
    a.u32(r.hsrc).u8(r.pres).u32(r.psrc);
    a.u32(static_cast<uint32_t>(r.windx)).u32(static_cast<uint32_t>(r.windy));
    a.u8(r.lite).u32(r.lsrc).u8(r.radn).u32(r.rsrc);
    a.raw(std::string(800, '\0'));
    a.u16(static_cast<uint32_t>(r.floorPoints.size()));
    for (const auto& [x, y] : r.floorPoints)
        a.u32(static_cast<uint32_t>(x)).u32(static_cast<uint32_t>(y));
    a.u32(r.afterPoints).string(r.music).u32(r.dropStatus);
}

// How far the body goes depends on its user: scenery stops after the animation, a compound part
// after its relative position, and a simple object goes on to the clicks and, in c2, the carry
// points.
void Writer::entity(const Entity& e, bool compoundPart, bool scenery) {
    a.newObject("Entity");
    if (e.nullSprite)
        a.null();
    else
        gallery(e.gallery);
    a.u8(e.currentSprite).u8(e.imageOffset).u32(e.z);
    a.u32(static_cast<uint32_t>(e.x)).u32(static_cast<uint32_t>(e.y));
    // Without an animation a single zero byte stands for the whole group, which makes the entity
    // 33 bytes shorter in c1 and 100 in c2.
    if (e.animated)
        a.u8(e.animByte).u8(e.animFrame).fixed(e.anim, c2 ? 99 : 32);
    else
        a.u8(0);
    if (scenery)
        return;
    if (compoundPart) {
        a.u32(static_cast<uint32_t>(e.relx)).u32(static_cast<uint32_t>(e.rely));
        return;
    }
    a.u32(0).u8(e.clicks[0]).u8(e.clicks[1]).u8(e.clicks[2]).u8(0);
    if (!c2)
        return;
    for (const auto* points : {&e.carried, &e.carry}) {
        a.u16(static_cast<uint32_t>(points->size()));
        for (const auto& [x, y] : *points)
            a.u32(static_cast<uint32_t>(x)).u32(static_cast<uint32_t>(y));
    }
}

// The generations differ in order and in width. In c1 species and event have one byte each, so a
// species of 300 is written as 44.
void Writer::script(const Script& s) {
    if (c2)
        a.u8(s.genus).u8(s.family).u16(s.event).u16(s.species);
    else
        a.u8(s.event).u8(s.species).u8(s.genus).u8(s.family);
    a.string(s.text);
}

// The common start of each class but Macro, which object() handles before it gets here.
void Writer::objectHead(const Object& o) {
    if (c2)
        a.u8(o.genus).u8(o.family).u16(o.headZero).u16(o.species).u32(o.unid);
    else
        a.u8(0).u8(o.species).u8(o.genus).u8(o.family);
    a.u8(0);
    if (c2)
        a.u16(o.attr).u16(o.attrZero);
    else
        a.u8(o.attr);
    a.u32(0).u32(0).u32(0).u32(0).u16(0);
    a.u8(o.actv);
    if (o.nullSprite)
        a.null();
    else
        gallery(o.gallery);
    a.u32(o.tickReset).u32(o.tickState).u16(o.afterTick);
    a.fixed(o.sound, 4);
    size_t count = c2 ? 100 : 3;
    // Variables past the count are dropped: a c1 object given 5 keeps the first 3.
    for (size_t i = 0; i < count; i++)
        a.u32(i < o.variables.size() ? o.variables[i] : 0);
    if (c2) {
        a.u8(o.size).u32(o.range).u32(static_cast<uint32_t>(o.fall));
        for (int32_t v : {o.accg, o.velx, o.vely, o.rest, o.aero})
            a.u32(static_cast<uint32_t>(v));
        a.raw(std::string(6, '\0')).u8(o.threat).u8(o.flags);
    }
    a.u32(static_cast<uint32_t>(o.ownScripts.size()));
    for (const Script& s : o.ownScripts)
        script(s);
}

void Writer::compoundBody(const Object& o) {
    a.u32(static_cast<uint32_t>(o.parts.size()));
    for (const std::optional<Entity>& part : o.parts) {
        // A missing part still counts, and its two zero numbers take the place of relx and rely.
        if (part)
            entity(*part, true, false);
        else
            a.null().u32(0).u32(0);
    }
    for (const auto& h : o.hotspots)
        for (int32_t v : h)
            a.u32(static_cast<uint32_t>(v));
    for (uint32_t f : o.functions)
        a.u32(f);
    if (c2) {
        for (uint16_t m : o.messages)
            a.u16(m).u16(o.messageZero);
        for (uint8_t f : o.functionFlags)
            a.u8(f);
    }
}

void Writer::macroBody(int owner, const Object* unlistedOwner, const std::string& text, uint16_t tail) {
    a.raw(std::string(12, '\0')).string(text).u32(0).u32(0);
    a.raw(std::string(c2 ? 480 : 120, '\0'));
    // An unlisted owner takes precedence over the index. It is written with index -1, so nothing
    // later can refer to it.
    if (unlistedOwner)
        object(*unlistedOwner, -1);
    else
        objectRef(owner);
    a.null().u16(tail).null();
    a.raw(std::string(c2 ? 34 : 18, '\0'));
}

void Writer::objectRef(int index) {
    // Covers -1 as well, which is how a call button without a lift and a macro without an owner
    // get their null.
    if (index < 0 || index >= static_cast<int>(w.objects.size())) {
        a.null();
        return;
    }
    auto known = objectSlots.find(index);
    if (known != objectSlots.end()) {
        a.ref(known->second);
        return;
    }
    object(w.objects[static_cast<size_t>(index)], index);
}

void Writer::object(const Object& o, int index) {
    size_t slot = a.newObject(className(o.kind));
    // The slot must be known before the body is written, since the body can lead back to this
    // object. A Macro at index 0 with macroOwner 0 then refers to itself instead of recursing
    // without end.
    if (index >= 0)
        objectSlots[index] = slot;
    if (o.kind == Kind::Macro) {
        macroBody(o.macroOwner, nullptr, "", 0);
        return;
    }
    objectHead(o);
    switch (o.kind) {
    case Kind::Simple:
    case Kind::Scenery:
    case Kind::PointerTool:
    case Kind::CallButton:
        if (o.nullEntity)
            a.null();
        else
            entity(o.entity, false, o.kind == Kind::Scenery);
        if (o.kind == Kind::PointerTool)
            a.raw(std::string(c2 ? 51 : 35, '\0'));
        // A lift not written yet goes in whole between the button's entity and its floor byte; its
        // own turn in the list then gives only a reference.
        if (o.kind == Kind::CallButton) {
            objectRef(o.lift);
            a.u8(o.button);
        }
        return;
    default: break;
    }
    // Compound, Blackboard, Vehicle and Lift get here. The last three add their fields after the
    // compound body, a Lift after the vehicle fields.
    compoundBody(o);
    if (o.kind == Kind::Blackboard) {
        for (uint32_t colour : o.colours) {
            if (c2)
                a.u32(colour);
            else
                a.u8(colour);
        }
        a.u8(o.textx).u8(o.texty);
        size_t count = c2 ? 48 : 16;
        for (size_t i = 0; i < count; i++) {
            if (i < o.words.size())
                a.u32(o.words[i].first).fixed(o.words[i].second, 11);
            else
                a.u32(0).fixed("", 11);
        }
    }
    if (o.kind == Kind::Vehicle || o.kind == Kind::Lift) {
        a.u32(static_cast<uint32_t>(o.xvec)).u32(static_cast<uint32_t>(o.yvec)).u8(o.bump);
        a.u16(0).u16(o.vehicleZero16).u16(0).u8(o.vehicleZero8);
        for (int32_t v : o.cabin)
            a.u32(static_cast<uint32_t>(v));
        a.u32(o.vehicleTail);
    }
    if (o.kind == Kind::Lift) {
        a.u32(o.buttons).u32(o.currentButton).raw(o.liftMagic);
        for (int32_t floor : o.floors)
            a.u32(static_cast<uint32_t>(floor)).u16(o.floorTail);
        if (c2)
            a.u32(o.alignWithCabin ? 1 : 0);
    }
}

std::string Writer::write() {
    // The map.
    a.newObject("MapData");
    a.u32(w.version.value_or(c2 ? 1 : 0)).u32(0);
    if (c2)
        a.u32(0).u32(0);
    if (w.nullBackground)
        a.null();
    else
        gallery(w.background);
    a.u32(static_cast<uint32_t>(w.rooms.size()));
    if (c2) {
        for (size_t i = 0; i < w.rooms.size(); i++) {
            // The room count above leaves these nulls out, and an index past the last room writes
            // nothing.
            if (w.nullRoomsBefore.count(i))
                a.null();
            room(w.rooms[i]);
        }
    } else {
        for (const SavedRoom& r : w.rooms)
            a.u32(r.left).u32(r.top).u32(r.right).u32(r.bottom).u32(r.type);
        for (size_t i = 0; i < 261; i++)
            a.u32(static_cast<uint32_t>(i < w.groundLevels.size() ? w.groundLevels[i] : 0));
        a.raw(std::string(800, '\0'));
    }
    a.raw(std::string(w.zeros, '\0'));

    a.u32(static_cast<uint32_t>(w.objects.size()));
    // An entry with sameAs only passes on the other index; its own fields are ignored. Two
    // entries, the second with sameAs 0, give a count of 2, one body and one reference.
    for (size_t i = 0; i < w.objects.size(); i++)
        objectRef(w.objects[i].sameAs >= 0 ? w.objects[i].sameAs : static_cast<int>(i));
    a.u32(static_cast<uint32_t>(w.scenery.size()));
    // Scenery has no index, so each piece is written in full.
    for (const Object& o : w.scenery)
        object(o, -1);
    a.u32(static_cast<uint32_t>(w.scripts.size()));
    for (const Script& s : w.scripts)
        script(s);

    a.u32(static_cast<uint32_t>(w.scrollx)).u32(static_cast<uint32_t>(w.scrolly)).u16(w.afterScroll);
    a.string(w.favouritePlace).u16(0).u16(0);
    a.raw(std::string(c2 ? 29 : 25, '\0'));
    a.u16(static_cast<uint32_t>(w.speeches.size()));
    for (const std::string& s : w.speeches)
        a.string(s);

    a.u32(static_cast<uint32_t>(w.macros.size()));
    for (const Macro& m : w.macros) {
        a.newObject("Macro");
        // The object list is done by now, so an owner written there comes out as a two-byte
        // reference.
        macroBody(m.owner, m.unlistedOwner ? &*m.unlistedOwner : nullptr, m.text, m.tail);
    }
    return a.bytes;
}

} // namespace

std::string sfcFile(const SavedWorld& world) {
    return Writer(world).write();
}

} // namespace testsupport::sfc
