// Writes the generated part of the sample world into a data directory: its two backgrounds,
// its sprites (the hand's among them, the old games' system sprite and the toys), the bootstrap
// script that builds its map, its music, the catalogue of its chemicals, and the Norn that
// hatches from its egg: genome, body-part sprites and body data. Rooms are drawn into the
// backgrounds from the same table that the script is written from.
#include "nornBody.h"
#include "nornGenome.h"
#include "sampleColour.h"

#include "support/imageWriters.h"
#include "support/mngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

using namespace testsupport;
using namespace sample;

namespace {

// The one metaroom: its size in 128-pixel blocks.
constexpr unsigned blocksWide = 8, blocksHigh = 5;
constexpr int metaWidth = blocksWide * 128, metaHeight = blocksHigh * 128;

struct SampleRoom {
    const char* name;
    int xLeft, xRight;
    int ceilingLeft, ceilingRight;
    int floorLeft, floorRight;
    int type; // c3 room type: 1 wooden walkway, 3 indoor concrete, 5 soil, 7 drained soil, 8 fresh water
};

// A stone wall on the metaroom's left edge: the rooms begin right of it, so that a creature
// walking to the left wall still stands inside the metaroom (its foot keeps it on the floor
// only while the top left of its picture is inside one).
constexpr int wallWidth = 40;

const SampleRoom rooms[] = {
    {"house", wallWidth, 700, 60, 60, 300, 300, 3},    {"loft", 700, 1023, 60, 100, 300, 280, 1},
    {"garden", wallWidth, 400, 300, 300, 500, 530, 5}, {"pond", 400, 700, 300, 300, 530, 530, 8},
    {"meadow", 700, 1023, 300, 280, 530, 480, 7},
};

struct SampleDoor {
    int room1, room2, permeability;
};

// Indices into `rooms`.
const SampleDoor doors[] = {
    {0, 1, 100}, {0, 2, 50}, {0, 3, 0}, {1, 4, 50}, {2, 3, 100}, {3, 4, 100},
};

/// A straight line's height at x between its two ends.
double lineAt(int xLeft, int xRight, int yLeft, int yRight, double x) {
    return yLeft + (yRight - yLeft) * (x - xLeft) / double(xRight - xLeft);
}

RGB roomColour(int type) {
    switch (type) {
    case 1: return {150, 110, 70};
    case 3: return {170, 165, 150};
    case 5: return {110, 160, 70};
    case 7: return {160, 170, 90};
    case 8: return {70, 120, 200};
    default: return {128, 128, 128};
    }
}

/// The picture of the metaroom; `light` 1 is day, lower values darken it towards dusk. Below
/// the lowest floor lies earth.
std::vector<uint16_t> background(double light) {
    std::vector<uint16_t> picture(size_t(metaWidth) * metaHeight);
    for (int y = 0; y < metaHeight; y++) {
        for (int x = 0; x < metaWidth; x++) {
            double t = double(y) / metaHeight;
            RGB c{90 + 100 * t, 140 + 80 * t, 230};
            for (const SampleRoom& room : rooms) {
                // Rooms drawn below (the loop after this) cover what lies under upper floors.
                if (x >= room.xLeft && x <= room.xRight &&
                    y > lineAt(room.xLeft, room.xRight, room.floorLeft, room.floorRight, x))
                    c = (x * 7 + y * 3) % 29 == 0 ? RGB{70, 50, 30} : RGB{110, 80, 50};
            }
            if (x < wallWidth && y >= 40) {
                // Stones of 20 by 16 with mortar between them, each row shifted by half a stone.
                const bool mortar = y % 16 == 0 || (x + (y / 16) % 2 * 10) % 20 == 0;
                c = mortar ? RGB{80, 72, 64} : RGB{128, 114, 98};
            }
            for (const SampleRoom& room : rooms) {
                if (x < room.xLeft || x > room.xRight)
                    continue;
                double ceiling = lineAt(room.xLeft, room.xRight, room.ceilingLeft, room.ceilingRight, x);
                double floor = lineAt(room.xLeft, room.xRight, room.floorLeft, room.floorRight, x);
                if (y < ceiling || y > floor)
                    continue;
                RGB base = roomColour(room.type);
                // Lighter towards the floor, and a dark band along the floor and the walls.
                double shade = 0.75 + 0.25 * (y - ceiling) / std::max(1.0, floor - ceiling);
                bool edge = floor - y < 6 || y - ceiling < 3 || x - room.xLeft < 3 || room.xRight - x < 3;
                double f = edge ? 0.45 : shade;
                c = {base.r * f, base.g * f, base.b * f};
            }
            picture[size_t(y) * metaWidth + x] =
                colour(c.r * light, c.g * light, c.b * light + 20 * (1 - light));
        }
    }
    return picture;
}

/// An arrow pointing up and left, its tip at (1, 1); frame 1 is the arrow pressed.
std::vector<Frame16> handFrames() {
    std::vector<Frame16> frames;
    for (int pressed = 0; pressed < 2; pressed++) {
        Frame16 f{24, 32, std::vector<uint16_t>(24 * 32, 0)};
        for (int y = 0; y < 32; y++) {
            for (int x = 0; x < 24; x++) {
                bool inside = x >= 1 && y >= 1 && x <= y * 2 / 3 + 1 && y <= 26;
                bool outline = inside && (x == 1 || x == y * 2 / 3 + 1 || y == 26);
                if (inside)
                    f.pixels[size_t(y) * 24 + x] = outline   ? colour(10, 10, 10)
                                                   : pressed ? colour(250, 210, 60)
                                                             : colour(250, 250, 250);
            }
        }
        frames.push_back(f);
    }
    return frames;
}

/// The old games' system sprite, which their hand is drawn from when the world has no
/// pointer of its own: 18 frames of 16 x 16. Frame 0 is the hand, 15 and 16 the marks shown
/// over a creature (activate 2 and 1), 17 the cross of a refused drop; the others are plain
/// squares.
std::vector<Frame16> systFrames() {
    std::vector<Frame16> frames;
    for (int i = 0; i < 18; i++) {
        Frame16 f{16, 16, std::vector<uint16_t>(16 * 16, 0)};
        for (int y = 0; y < 16; y++) {
            for (int x = 0; x < 16; x++) {
                bool set = false;
                uint16_t c = colour(250, 250, 250);
                if (i == 0) {
                    set = x <= y * 2 / 3 && y < 13;
                } else if (i == 15 || i == 16) {
                    // A dot, with a ring around it for the second activation.
                    const int dx = x - 8, dy = y - 8, d = dx * dx + dy * dy;
                    set = d <= 9 || (i == 15 && d >= 36 && d <= 49);
                    c = colour(60, 200, 60);
                } else if (i == 17) {
                    set = x == y || x == 15 - y || x + 1 == y || x == 14 - y;
                    c = colour(220, 40, 40);
                } else {
                    set = x == 0 || y == 0 || x == 15 || y == 15;
                    c = colour(120, 120, 120);
                }
                if (set)
                    f.pixels[size_t(y) * 16 + x] = c;
            }
        }
        frames.push_back(f);
    }
    return frames;
}

/// A ball of the given colour in four frames, its highlight turning with each.
std::vector<Frame16> ballFrames(RGB c) {
    std::vector<Frame16> frames;
    for (int frame = 0; frame < 4; frame++) {
        Frame16 f{32, 32, std::vector<uint16_t>(32 * 32, 0)};
        double hx = 16 + 7 * std::cos(frame * std::numbers::pi / 2),
               hy = 16 + 7 * std::sin(frame * std::numbers::pi / 2);
        for (int y = 0; y < 32; y++) {
            for (int x = 0; x < 32; x++) {
                double d = std::hypot(x + 0.5 - 16, y + 0.5 - 16);
                if (d > 15)
                    continue;
                double h = std::hypot(x + 0.5 - hx, y + 0.5 - hy);
                double lift = h < 4 ? 1.4 : 1.0;
                double dim = 1 - 0.4 * d / 15;
                f.pixels[size_t(y) * 32 + x] = colour(c.r * dim * lift, c.g * dim * lift, c.b * dim * lift);
            }
        }
        frames.push_back(f);
    }
    return frames;
}

/// A wooden crate, one frame.
std::vector<Frame16> crateFrames() {
    Frame16 f{40, 40, std::vector<uint16_t>(40 * 40, 0)};
    for (int y = 0; y < 40; y++) {
        for (int x = 0; x < 40; x++) {
            bool edge = x < 3 || y < 3 || x > 36 || y > 36 || std::abs(x - y) < 2 || std::abs(x + y - 39) < 2;
            f.pixels[size_t(y) * 40 + x] = edge ? colour(100, 60, 25) : colour(190, 140, 80);
        }
    }
    return {f};
}

/// The beach ball toy: 24 x 24, six coloured segments with a white cap, in four frames that
/// turn it by a quarter of a segment each, so that it seems to roll as its frame follows its
/// place.
std::vector<Frame16> beachBallFrames() {
    const RGB segments[3] = {{230, 40, 40}, {40, 90, 230}, {250, 220, 40}};
    std::vector<Frame16> frames;
    for (int frame = 0; frame < 4; frame++) {
        Frame16 f{24, 24, std::vector<uint16_t>(24 * 24, 0)};
        for (int y = 0; y < 24; y++) {
            for (int x = 0; x < 24; x++) {
                const double dx = x + 0.5 - 12, dy = y + 0.5 - 12, d = std::hypot(dx, dy);
                if (d > 11.5)
                    continue;
                RGB c{40, 40, 60};
                if (d < 10.5) {
                    const double turn = std::atan2(dy, dx) / (2 * std::numbers::pi) * 6 + frame / 4.0 + 6;
                    const int segment = static_cast<int>(turn) % 6;
                    c = d < 3 ? RGB{250, 250, 250} : segment % 2 ? RGB{250, 250, 250} : segments[segment / 2];
                    // Lit from the top left.
                    c = shaded(c, 1.05 - 0.25 * (dx + dy + 15) / 30);
                }
                f.pixels[size_t(y) * 24 + x] = colour(c);
            }
        }
        frames.push_back(f);
    }
    return frames;
}

/// The toy block: a blue wooden cube, 20 x 20, with a yellow diamond painted on it.
std::vector<Frame16> toyBlockFrames() {
    Frame16 f{20, 20, std::vector<uint16_t>(20 * 20, 0)};
    for (int y = 0; y < 20; y++) {
        for (int x = 0; x < 20; x++) {
            const bool edge = x < 1 || y < 1 || x > 18 || y > 18;
            const bool rim = x < 3 || y < 3 || x > 16 || y > 16;
            const bool diamond = std::abs(x - 9.5) + std::abs(y - 9.5) < 5.5;
            const RGB c = edge      ? RGB{20, 40, 90}
                          : rim     ? RGB{90, 140, 240}
                          : diamond ? RGB{250, 210, 40}
                                    : RGB{50, 100, 210};
            f.pixels[size_t(y) * 20 + x] = colour(c);
        }
    }
    return {f};
}

/// An egg standing upright, cream with brown speckles, one frame.
std::vector<Frame16> eggFrames() {
    Frame16 f{24, 30, std::vector<uint16_t>(24 * 30, 0)};
    for (int y = 0; y < 30; y++) {
        for (int x = 0; x < 24; x++) {
            // Narrower at the top than at the bottom.
            double dx = (x + 0.5 - 12) / (y < 17 ? 10.0 : 11.5), dy = (y + 0.5 - 17) / (y < 17 ? 16.0 : 12.5);
            double d = dx * dx + dy * dy;
            if (d > 1)
                continue;
            bool speckle = (x * 7 + y * 13) % 23 == 0;
            double shade = 1 - 0.3 * d;
            f.pixels[size_t(y) * 24 + x] =
                speckle ? colour(120, 80, 40) : colour(250 * shade, 240 * shade, 200 * shade);
        }
    }
    return {f};
}

/// The c3 bootstrap script that builds the map from the tables above.
std::string mapScript() {
    std::string s = "* The map of the sample world: one metaroom with two backgrounds, five rooms and\n"
                    "* their doors. Written by samplegen, which draws the same rooms into the backgrounds.\n"
                    "MAPD 4096 2048\n";
    s += "SETV VA00 ADDM 0 0 " + std::to_string(metaWidth) + " " + std::to_string(metaHeight) +
         " \"sample\"\n";
    s += "ADDB VA00 \"sample_dusk\"\n";
    s += "MMSC 10 10 \"Sample\"\n";
    int i = 0;
    for (const SampleRoom& r : rooms) {
        char line[200];
        std::snprintf(line, sizeof line, "* %s\nSETV VA%02d ADDR VA00 %d %d %d %d %d %d\nRTYP VA%02d %d\n",
                      r.name, i + 1, r.xLeft, r.xRight, r.ceilingLeft, r.ceilingRight, r.floorLeft,
                      r.floorRight, i + 1, r.type);
        s += line;
        i++;
    }
    for (const SampleDoor& d : doors) {
        char line[100];
        std::snprintf(line, sizeof line, "DOOR VA%02d VA%02d %d\n", d.room1 + 1, d.room2 + 1, d.permeability);
        s += line;
    }
    return s;
}

/// A tone of `seconds` at `frequency` Hz, 22050 mono 16-bit values a second, fading away.
std::string tone(double frequency, double seconds, double loudness) {
    const size_t count = static_cast<size_t>(seconds * 22050);
    std::string out;
    for (size_t i = 0; i < count; i++) {
        const double t = static_cast<double>(i) / 22050;
        const double envelope =
            std::min(1.0, t * 50) * (1.0 - static_cast<double>(i) / static_cast<double>(count));
        const auto v =
            static_cast<int16_t>(loudness * envelope * std::sin(2 * std::numbers::pi * frequency * t));
        out += static_cast<char>(static_cast<uint16_t>(v) & 0xFF);
        out += static_cast<char>(static_cast<uint16_t>(v) >> 8);
    }
    return out;
}

/// The sample world's music: after some six seconds of quiet (while each layer's Wait rises
/// to 1, one step a buffer), a slow drone under bells that ring on an echo, more of them as the
/// bell layer's own mood rises and falls.
std::string musicFile() {
    const std::string script =
        "// The sample world's music.\n"
        "Effect(Echo) { Stage { Volume(1) } Stage { Delay(0.3) Volume(0.4) Pan(-0.6) }\n"
        "  Stage { Delay(0.3) Volume(0.2) Pan(0.6) } }\n"
        "Track(Sample) {\n"
        "  FadeIn(2) FadeOut(2) BeatLength(0.5)\n"
        "  AleotoricLayer(Drone) { Variable(Wait, 0) Update { Wait = Add(Wait, 0.03) }\n"
        "    Voice { Wave(Drone) Condition(Wait, 1, 1000) Interval(4) } }\n"
        "  AleotoricLayer(Bells) {\n"
        "    Effect(Echo) Volume(0.8) Interval(0.5) BeatSynch(1)\n"
        "    Variable(Wait, 0) Variable(Step, 0)\n"
        "    Update { Wait = Add(Wait, 0.03) Step = Add(Step, 1)\n"
        "      Mood = Add(0.5, Multiply(0.5, SineWave(Step, 16))) }\n"
        "    Voice { Wave(BellLow) Condition(Wait, 1, 1000) Interval(Random(0, 1)) }\n"
        "    Voice { Wave(BellHigh) Condition(Wait, 1, 1000) Condition(Mood, 0.6, 1) Interval(0.5) }\n"
        "  }\n"
        "}\n";
    return mngFileBytes(script, {tone(110, 4, 6000), tone(440, 1.5, 9000), tone(660, 1, 7000)});
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: samplegen DATA_DIRECTORY\n");
        return 2;
    }
    std::filesystem::path out = argv[1];
    try {
        std::filesystem::create_directories(out / "Backgrounds");
        std::filesystem::create_directories(out / "Images");
        writeFile(out / "Backgrounds" / "sample.blk", blkFile(blocksWide, blocksHigh, background(1.0)));
        writeFile(out / "Backgrounds" / "sample_dusk.blk", blkFile(blocksWide, blocksHigh, background(0.55)));
        writeFile(out / "Images" / "hand.c16", c16File(handFrames()));
        writeFile(out / "Images" / "syst.c16", c16File(systFrames()));
        writeFile(out / "Images" / "ball.c16", c16File(ballFrames({220, 60, 50})));
        writeFile(out / "Images" / "crate.c16", c16File(crateFrames()));
        writeFile(out / "Images" / "beachball.c16", c16File(beachBallFrames()));
        writeFile(out / "Images" / "toyblock.c16", c16File(toyBlockFrames()));
        writeText(out / "Bootstrap" / "001 World" / "map.cos", mapScript());
        std::filesystem::create_directories(out / "Sounds");
        writeText(out / "Sounds" / "Music.mng", musicFile());
        writeFile(out / "Images" / "egg.c16", c16File(eggFrames()));
        writeText(out / "Genetics" / "norn.gen", nornGenome());
        writeNornBody(out);
        writeText(out / "Catalogue" / "Chemicals.catalogue", chemicalCatalogue());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "samplegen: %s\n", e.what());
        return 1;
    }
    return 0;
}
