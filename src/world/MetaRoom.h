// Metarooms: rectangles of the world plane with their backgrounds and rooms.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Map;
class Room;
class creaturesImage;

/// A rectangle of the world plane holding rooms; owned by the map once added to it.
class MetaRoom {
public:
    /// A name that is not empty is added as the first background (see `addBackground`).
    MetaRoom(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const std::string& background,
             std::shared_ptr<creaturesImage> image = nullptr, bool wraps = false);
    ~MetaRoom();
    MetaRoom(const MetaRoom&) = delete;
    MetaRoom& operator=(const MetaRoom&) = delete;

    uint32_t x, y, width, height;
    /// Size of the default background, over which drawing tiles it.
    uint32_t fullwidth = 0, fullheight = 0;
    int32_t id = 0;
    /// The right edge joins the left edge.
    bool wraps;
    std::string music;

    /// Backgrounds by name, in byte order of the names.
    std::map<std::string, std::shared_ptr<creaturesImage>> backgrounds;
    /// The first background added; the one drawn.
    std::shared_ptr<creaturesImage> defaultBackground;
    /// In the order added.
    std::vector<std::shared_ptr<Room>> rooms;
    /// The map this metaroom belongs to, set by `Map::addMetaRoom`.
    Map* map = nullptr;

    /// Adds a background under `name`: `image` when given (sized as the metaroom), else
    /// "Backgrounds/" + name from the world's gallery (sized as its first frame). A name
    /// already present changes nothing; one the gallery cannot find is not recorded. An empty
    /// name fails.
    void addBackground(const std::string& name, std::shared_ptr<creaturesImage> image = nullptr);
    /// The names in byte order.
    std::vector<std::string> backgroundNames() const;
    /// The named background; the empty name gives the default one. Null when there is none.
    std::shared_ptr<creaturesImage> getBackground(const std::string& name) const;

    /// Appends the room here and to the map's rooms and gives it the map's next room id,
    /// whether or not another room holds that id already. The metaroom must be in a map.
    int32_t addRoom(const std::shared_ptr<Room>& room);

    /// The first room, in the order added, that holds the point (edges included). In a
    /// wrapping metaroom an x beyond either edge is first brought back by the width.
    std::shared_ptr<Room> roomAt(float x, float y) const;
    /// Every room that holds the point, in the order added.
    std::vector<std::shared_ptr<Room>> roomsAt(float x, float y) const;
    /// The room whose floor lies nearest below (or on) the point, else nearest above it,
    /// among the rooms whose floor spans x; ties go to the room added first.
    std::shared_ptr<Room> roomWithNearestFloor(float x, float y) const;

private:
    float wrapX(float px) const;
};
