// Body data files and the loading of a skeletal creature's body-part sprites and body data.
//
// A body data file (".att" in "Body Data/") is text: one line per pose frame of the part's
// sprite, in frame order, each holding whitespace-separated decimal x, y pairs in pixels
// from the frame's top-left corner:
//
//   line n:  x0 y0 x1 y1 ...    point 0 is where the part hangs from its parent; the others
//                               are where its children hang (at most 10 points, 16 lines)
#include "creatures/SkeletalCreature.h"

#include "creatures/Creature.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "world/World.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

namespace {
bool isAttSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A leading sign and digits; anything else gives 0. Values beyond the range saturate.
int32_t attNumber(std::string_view token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+'))
        negative = token[i++] == '-';
    int64_t value = 0;
    for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); i++)
        value = std::min<int64_t>(value * 10 + (token[i] - '0'), int64_t(1) << 32);
    if (negative)
        value = -value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The pieces between runs of whitespace, as views into the line: an empty first piece when
// the line begins with whitespace, but no empty piece after trailing whitespace.
void attTokens(std::string_view line, std::vector<std::string_view>& tokens) {
    tokens.clear();
    size_t i = 0;
    if (!line.empty() && isAttSpace(line[0]))
        tokens.emplace_back();
    while (i < line.size()) {
        while (i < line.size() && isAttSpace(line[i]))
            i++;
        if (i == line.size())
            break;
        const size_t start = i;
        while (i < line.size() && !isAttSpace(line[i]))
            i++;
        tokens.push_back(line.substr(start, i - start));
    }
}
} // namespace

void readAttData(std::istream& in, attData& table) {
    table = attData();
    std::string line;
    std::vector<std::string_view> tokens;
    while (table.lineCount < attData::maxLines && std::getline(in, line)) {
        // Files written on Windows end their lines in CR LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        attTokens(line, tokens);
        const int n = table.lineCount;
        for (size_t t = 0; t + 1 < tokens.size() && table.pointCounts[n] < attData::maxPoints; t += 2) {
            const int point = table.pointCounts[n];
            table.positions[n][point * 2] = attNumber(tokens[t]);
            table.positions[n][point * 2 + 1] = attNumber(tokens[t + 1]);
            table.pointCounts[n]++;
        }
        table.lineCount++;
    }
}

void SkeletalCreature::loadBodyParts() {
    const Creature* c = getCreature();
    if (!c)
        return;
    static constexpr unsigned int regionOfSlot[maxParts] = {1, 0, 2, 2, 3, 3, 4, 2, 2,
                                                            3, 3, 2, 2, 4, 0, 0, 0};
    const int sex = c->isFemale() ? 1 : 0;
    const int stage = c->getLifeStage();
    for (unsigned int slot = 0; slot < partCount(); slot++) {
        if (!slotUsed(slot))
            continue;
        sprites[slot].reset();
        const char letter = partLetter(slot);
        const creatureAppearanceGene* g = appearance[regionOfSlot[slot]];
        int species = c->getGenus(), variant = c->getVariant();
        if (g) {
            variant = g->breed;
            // C1 genes carry no species: the genus stands in for it.
            if (engine.version != 1)
                species = g->species;
        }

        // Own sex first, then male; each from the variant and stage down to 0.
        std::shared_ptr<creaturesImage> sprite;
        for (int sx = sex; sx >= 0 && !sprite; sx--)
            for (int v = variant; v >= 0 && !sprite; v--)
                for (int s = stage; s >= 0 && !sprite; s--)
                    sprite = world.gallery.getImage(letter + bodyPartStem(s, sx, species, v));
        if (!sprite)
            throw creaturesException(fmt::format(
                "SkeletalCreature couldn't find an image for part {} of species {}, variant {}, stage {}",
                letter, species, variant, stage));

        // Body data is always the male one.
        std::string path;
        for (int v = variant; v >= 0 && path.empty(); v--)
            for (int s = stage; s >= 0 && path.empty(); s--)
                path = world.findDataFile("Body Data/" + (letter + bodyPartStem(s, 0, species, v)) + ".att");
        if (path.empty())
            throw creaturesException(fmt::format(
                "SkeletalCreature couldn't find body data for part {} of species {}, variant {}, stage {}",
                letter, species, variant, stage));
        std::ifstream in(path, std::ios::binary);
        // A directory opens but cannot be read.
        if (!in || !std::filesystem::is_regular_file(path))
            throw creaturesException(
                fmt::format("SkeletalCreature couldn't load body data for part {} of species "
                            "{}, variant {}, stage {} (tried file {})",
                            letter, species, variant, stage, path));
        readAttData(in, bodyData[slot]);

        sprites[slot] =
            engine.version == 3
                ? world.gallery.tint(sprite, c->getTint(Creature::tintRed), c->getTint(Creature::tintGreen),
                                     c->getTint(Creature::tintBlue), c->getTint(Creature::tintRotation),
                                     c->getTint(Creature::tintSwap))
                : sprite;
    }
}
