// Metarooms: backgrounds, room lists and point lookups.
#include "world/MetaRoom.h"

#include "caos/caosException.h"
#include "images/creaturesImage.h"
#include "world/Map.h"
#include "world/Room.h"
#include "world/World.h"

#include <cmath>
#include <iostream>

// Keeps one rectangle of the world with its pictures and rooms, and tells which room a point
// belongs to. The constructor hands a background name that is not empty to addBackground, where
// the first picture recorded becomes the default and fixes fullwidth and fullheight. Rooms come in
// through addRoom, which needs map to be set beforehand, since it also lists the room there and
// takes the id from the map's counter. The point lookups scan rooms in the order added; roomAt and
// roomsAt first pass x through wrapX, while roomWithNearestFloor takes it as given.
MetaRoom::MetaRoom(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const std::string& background,
                   std::shared_ptr<creaturesImage> image, bool wraps)
    : x(x), y(y), width(width), height(height), wraps(wraps) {
    if (!background.empty())
        addBackground(background, std::move(image));
}

MetaRoom::~MetaRoom() = default;

void MetaRoom::addBackground(const std::string& back, std::shared_ptr<creaturesImage> image) {
    caos_assert(!back.empty());
    if (backgrounds.count(back))
        return;
    uint32_t w, h;
    if (image) {
        w = width;
        h = height;
    } else {
        // The gallery refuses names that would leave "Backgrounds/", and reports a missing file.
        // A file that cannot be read counts as missing, so a damaged background costs the
        // metaroom its picture, not the map script its run.
        try {
            image = world.gallery.getImage(back, true);
        } catch (creaturesException& e) {
            std::cerr << "MetaRoom: couldn't read the background '" << back << "': " << e.what() << std::endl;
            return;
        }
        // Without a frame there is no width(0) to read. Returning before the name is recorded also
        // lets a later call try the same name again.
        if (!image || image->numframes() == 0)
            return;
        w = image->width(0);
        h = image->height(0);
    }
    backgrounds[back] = image;
    if (!defaultBackground) {
        defaultBackground = image;
        fullwidth = w;
        fullheight = h;
    }
}

std::vector<std::string> MetaRoom::backgroundNames() const {
    std::vector<std::string> names;
    for (const auto& entry : backgrounds)
        names.push_back(entry.first);
    return names;
}

std::shared_ptr<creaturesImage> MetaRoom::getBackground(const std::string& name) const {
    if (name.empty())
        return defaultBackground;
    auto it = backgrounds.find(name);
    return it == backgrounds.end() ? nullptr : it->second;
}

int32_t MetaRoom::addRoom(const std::shared_ptr<Room>& room) {
    caos_assert(map);
    rooms.push_back(room);
    map->rooms.push_back(room);
    room->id = map->nextRoomId;
    // Ids wrap around as CAOS integers do.
    map->nextRoomId = static_cast<int32_t>(static_cast<uint32_t>(map->nextRoomId) + 1);
    return room->id;
}

// Shifts x by one width at most. With x 1000 and width 500, 1510 becomes 1010 and 990 becomes
// 1490, while the edges 1000 and 1500 stay as they are.
float MetaRoom::wrapX(float px) const {
    if (!wraps)
        return px;
    // The sum is taken in 64 bits because x + width could overflow 32.
    if (px > static_cast<float>(uint64_t(x) + width))
        return px - static_cast<float>(width);
    if (px < static_cast<float>(x))
        return px + static_cast<float>(width);
    return px;
}

std::shared_ptr<Room> MetaRoom::roomAt(float px, float py) const {
    px = wrapX(px);
    for (const auto& room : rooms) {
        if (room->containsPoint(px, py))
            return room;
    }
    return nullptr;
}

std::vector<std::shared_ptr<Room>> MetaRoom::roomsAt(float px, float py) const {
    px = wrapX(px);
    std::vector<std::shared_ptr<Room>> found;
    for (const auto& room : rooms) {
        if (room->containsPoint(px, py))
            found.push_back(room);
    }
    return found;
}

std::shared_ptr<Room> MetaRoom::roomWithNearestFloor(float px, float py) const {
    std::shared_ptr<Room> below, above;
    float belowGap = 0, aboveGap = 0;
    for (const auto& room : rooms) {
        const Line& floor = room->floor();
        if (!(floor.start.x <= px && px <= floor.end.x))
            continue;
        // y grows downwards, so a gap of zero or more means a floor at or below the point. For y
        // 100 and floors at 130, 110 and 95 the gaps are 30, 10 and -5, and the floor at 110 wins
        // although the one at 95 is closer.
        float gap = floor.pointAtX(px).y - py;
        if (gap >= 0) {
            if (!below || gap < belowGap) {
                below = room;
                belowGap = gap;
            }
        } else if (!above || std::fabs(gap) < aboveGap) {
            above = room;
            aboveGap = std::fabs(gap);
        }
    }
    return below ? below : above;
}
