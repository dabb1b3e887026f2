// Writers of creature body files: body-part sprites and ".att" body data.
#include "support/bodyData.h"

#include "support/imageWriters.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {

// Names, fills and writes the files of creature bodies, from a single part to a whole body or a
// crowded Images folder. `writeCreatureBody` walks the table of generated parts and hands each one
// to the sprite and body data writers, with `bodyPartName` giving the file names. Species must
// stay within 0 to 3, since 4 and up are the digits of females: letter 'a', species 1, female,
// stage 4 and variant 2 give "a54c", or "a542" in C1.
std::string bodyPartName(char letter, const std::string& gametype, int species, bool female, int variant,
                         int stage) {
    std::string name(1, letter);
    name += static_cast<char>('0' + species + (female ? 4 : 0));
    name += static_cast<char>('0' + stage);
    name += static_cast<char>((gametype == "c1" ? '0' : 'a') + variant);
    return name;
}

std::string attText(const std::vector<std::vector<int>>& lines) {
    std::string text;
    for (const std::vector<int>& line : lines) {
        // The space goes before each number but the first, so no line ends in a space; an empty
        // entry still gives a line of its own.
        for (size_t i = 0; i < line.size(); i++) {
            if (i)
                text += ' ';
            text += std::to_string(line[i]);
        }
        text += "\r\n";
    }
    return text;
}

void writeAttFile(const std::filesystem::path& dataDir, const std::string& name,
                  const std::vector<std::vector<int>>& lines) {
    // An output stream does not create missing directories, so the folder has to exist before the
    // file is opened.
    std::filesystem::create_directories(dataDir / "Body Data");
    std::ofstream out(dataDir / "Body Data" / (name + ".att"), std::ios::binary);
    out << attText(lines);
    // A failed open is caught here too, because writing to an unopened stream leaves it in a
    // failed state.
    if (!out)
        throw std::runtime_error("could not write the body data " + name);
}

void writeBodySprite(const std::filesystem::path& dataDir, const std::string& gametype,
                     const std::string& name, unsigned frames, unsigned width, unsigned height) {
    const std::filesystem::path images = dataDir / "Images";
    const auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
    if (gametype == "c1") {
        // C1 pixels are single bytes. The value 1 + i % 200 runs from 1 to 200 and then repeats,
        // so it never becomes 0, and neighbouring frames differ.
        std::vector<Frame8> list;
        for (unsigned i = 0; i < frames; i++)
            list.push_back(Frame8{w, h, std::vector<uint8_t>(size_t(w) * h, uint8_t(1 + i % 200))});
        writeFile(images / (name + ".spr"), sprFile(list));
        return;
    }
    // The pixel value grows by one per frame, which tells frames apart. It starts above 0 because
    // `c16Line` would turn zero pixels into transparent runs.
    std::vector<Frame16> list;
    for (unsigned i = 0; i < frames; i++)
        list.push_back(Frame16{w, h, std::vector<uint16_t>(size_t(w) * h, uint16_t(0x0841 + i))});
    writeFile(images / (name + (gametype == "c2" ? ".s16" : ".c16")),
              gametype == "c2" ? s16File(list) : c16File(list));
}

namespace {
// One part's sprite size and its points, flattened as x, y, x, y: {3, 0, 3, 10} is point 0 at (3,
// 0) and point 1 at (3, 10).
struct GeneratedPart {
    char letter;
    unsigned width, height;
    std::vector<int> points;
};

// The body's points carry the head, the thighs, the upper arms and the tail root; a limb
// hangs by its top and carries the next segment at its bottom; the head carries o, p, q.
const GeneratedPart generatedParts[] = {
    {'a', 16, 16, {8, 15, 8, 8, 2, 2, 14, 2, 8, 0}},
    {'b', 20, 16, {10, 0, 6, 14, 14, 14, 4, 4, 16, 4, 0, 10}},
    {'c', 6, 10, {3, 0, 3, 10}},
    {'d', 6, 10, {3, 0, 3, 10}},
    {'e', 8, 4, {3, 0, 4, 4}},
    {'f', 6, 10, {3, 0, 3, 10}},
    {'g', 6, 10, {3, 0, 3, 10}},
    {'h', 8, 4, {3, 0, 4, 4}},
    {'i', 4, 8, {2, 0, 2, 8}},
    {'j', 4, 8, {2, 0, 2, 8}},
    {'k', 4, 8, {2, 0, 2, 8}},
    {'l', 4, 8, {2, 0, 2, 8}},
    {'m', 12, 4, {11, 2, 0, 2}},
    {'n', 8, 4, {7, 2, 0, 2}},
    {'o', 4, 4, {2, 0, 2, 4}},
    {'p', 4, 4, {2, 0, 2, 4}},
    {'q', 4, 4, {2, 0, 2, 4}},
};

// The reference points into the static table, so it stays valid after the call. Letters outside
// 'a' to 'q' throw.
const GeneratedPart& generatedPart(char letter) {
    for (const GeneratedPart& p : generatedParts)
        if (p.letter == letter)
            return p;
    throw std::invalid_argument(std::string("no body part ") + letter);
}
} // namespace

std::vector<int> generatedBodyPoints(char letter) {
    return generatedPart(letter).points;
}

void writeCreatureBody(const std::filesystem::path& dataDir, const std::string& gametype, int species,
                       int variant, int stage, bool female) {
    // Any game type other than "c1" and "c2" counts as c2e here, matching how `writeBodySprite`
    // falls back to ".c16".
    const bool c2e = gametype != "c1" && gametype != "c2";
    // Poses of four views (one frame each for front and back in C1 and C2), then the sets
    // the head's expressions and closed eyes and the body's frame sets reach.
    const unsigned poseFrames = c2e ? 16 : 10;
    // The head and body need more frames than the limbs: in c2e the head gets 64, the body 32 and
    // other parts 16; in C1 and C2 these are 40, 20 and 10.
    for (const GeneratedPart& p : generatedParts) {
        unsigned frames = poseFrames;
        if (p.letter == 'a')
            frames = c2e ? 64 : 40;
        else if (p.letter == 'b')
            frames = 2 * poseFrames;
        writeBodySprite(dataDir, gametype, bodyPartName(p.letter, gametype, species, female, variant, stage),
                        frames, p.width, p.height);
        // The name is built with `female` false whatever the sex of the sprite, so writing both
        // sexes of a breed writes the same body data file twice with equal contents.
        writeAttFile(dataDir, bodyPartName(p.letter, gametype, species, false, variant, stage),
                     std::vector<std::vector<int>>(16, p.points));
    }
}

void writeBodyPartStandIns(const std::filesystem::path& dataDir, int firstVariant, int count) {
    std::filesystem::create_directories(dataDir / "Images");
    int written = 0;
    // One variant fills 7 stages x 8 sex and species pairs x 17 parts = 952 files, so a count of
    // 1000 takes 48 from the next variant. A count of 0 writes no file but still creates the
    // folder.
    for (int variant = firstVariant; written < count; variant++)
        for (int stage = 0; stage < 7 && written < count; stage++)
            for (int sexAndSpecies = 0; sexAndSpecies < 8 && written < count; sexAndSpecies++)
                for (const GeneratedPart& p : generatedParts) {
                    // This break leaves just the loop over parts; the outer loops end through
                    // their own `written < count` tests.
                    if (written == count)
                        break;
                    const std::string name =
                        bodyPartName(p.letter, "c3", sexAndSpecies % 4, sexAndSpecies >= 4, variant, stage) +
                        ".c16";
                    std::ofstream out(dataDir / "Images" / name, std::ios::binary);
                    out << "not a sprite";
                    if (!out)
                        throw std::runtime_error("could not write " + name);
                    written++;
                }
}

} // namespace testsupport
