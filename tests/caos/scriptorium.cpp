// The scriptorium: lookup with classifier fallback, replacement, removal and installation.
#include "caos/Scriptorium.h"
#include "caos/caosCompiler.h"
#include "caos/caosScript.h"
#include "caos/dialect.h"
#include "engine/Engine.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
std::shared_ptr<script> eventScript(int family, int genus, int species, int event) {
    // The script carries its own classifier, while addScript() takes the key separately. The two
    // can therefore differ, as a later test shows.
    return std::make_shared<script>(nullptr, "test.cos", family, genus, species, event);
}
} // namespace

TEST(Scriptorium, FallsBackToMoreGeneralClassifiers) {
    Scriptorium s;
    auto family = eventScript(2, 0, 0, 1);
    auto genus = eventScript(2, 13, 0, 1);
    auto exact = eventScript(2, 13, 7, 1);
    auto any = eventScript(0, 0, 0, 1);

    // The scripts are added from the most general to the most exact, so each addition must take
    // over the same lookup. The order tried is (f, g, s), (f, g, 0), (f, 0, 0), (0, 0, 0).
    EXPECT_EQ(s.getScript(2, 13, 7, 1), nullptr);
    s.addScript(0, 0, 0, 1, any);
    EXPECT_EQ(s.getScript(2, 13, 7, 1), any);
    EXPECT_EQ(s.getScript(255, 255, 65535, 1), any);
    s.addScript(2, 0, 0, 1, family);
    EXPECT_EQ(s.getScript(2, 13, 7, 1), family);
    s.addScript(2, 13, 0, 1, genus);
    EXPECT_EQ(s.getScript(2, 13, 7, 1), genus);
    s.addScript(2, 13, 7, 1, exact);
    EXPECT_EQ(s.getScript(2, 13, 7, 1), exact);
    // Each lookup differs from the exact key in one part and falls back as far as needed: another
    // species to the genus, another genus to the family, another family to the general script.
    EXPECT_EQ(s.getScript(2, 13, 8, 1), genus);
    EXPECT_EQ(s.getScript(2, 14, 7, 1), family);
    EXPECT_EQ(s.getScript(3, 13, 7, 1), any);

    // There is no fallback over event numbers, nor from (f, 0, s) to (f, g, s).
    EXPECT_EQ(s.getScript(2, 13, 7, 2), nullptr);
    // The script has a species but no genus, a key that is not in the chain of fallbacks, so it is
    // found only when asked for directly.
    s.addScript(2, 0, 7, 3, eventScript(2, 0, 7, 3));
    EXPECT_EQ(s.getScript(2, 13, 7, 3), nullptr);
}

TEST(Scriptorium, ReplacesAndDeletes) {
    Scriptorium s;
    auto first = eventScript(1, 2, 3, 9);
    auto second = eventScript(1, 2, 3, 9);
    s.addScript(1, 2, 3, 9, first);
    s.addScript(1, 2, 3, 9, second);
    EXPECT_EQ(s.getScript(1, 2, 3, 9), second);
    EXPECT_EQ(first.use_count(), 1); // a machine holding the first one keeps it alive alone

    // Deleting a key that is not there does nothing. Each of these calls is wrong in a different
    // part, the event or the classifier, and must leave the real entry in place.
    s.delScript(1, 2, 3, 8); // not there
    s.delScript(7, 7, 7, 9);
    EXPECT_EQ(s.getScript(1, 2, 3, 9), second);
    s.delScript(1, 2, 3, 9);
    EXPECT_EQ(s.getScript(1, 2, 3, 9), nullptr);
    // A deleted key can be filled again, and nothing of the old entry is in the way.
    s.addScript(1, 2, 3, 9, first);
    EXPECT_EQ(s.getScript(1, 2, 3, 9), first);
}

TEST(Scriptorium, ClassifierPartsDoNotCollide) {
    Scriptorium s;
    // Each part is at its highest value while the others are 0, then all together. Parts that
    // overlap in a combined key would give two classifiers the same entry.
    const int classifiers[][3] = {{255, 0, 0},   {0, 255, 0},       {0, 0, 255},
                                  {0, 0, 65535}, {255, 255, 65535}, {1, 1, 1}};
    for (const auto& c : classifiers)
        s.addScript(static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                    static_cast<uint16_t>(c[2]), 65535, eventScript(c[0], c[1], c[2], 65535));
    // The lookups start only after all scripts are in, because a collision shows when a later
    // script has overwritten an earlier one.
    for (const auto& c : classifiers) {
        auto found = s.getScript(static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                                 static_cast<uint16_t>(c[2]), 65535);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->family, c[0]);
        EXPECT_EQ(found->genus, c[1]);
        EXPECT_EQ(found->species, c[2]);
    }
}

namespace {
// Compiles against a dialect of two commands, BLAH and OUTV.
std::unique_ptr<caosCompiler> compileInstalling(const std::string& text) {
    // These are static because the compiler returned to the caller outlives this call and works
    // with the dialect, which in turn points into the tables.
    static const cmdArgType noArgs[] = {CI_END};
    static const cmdArgType decimal[] = {CI_NUMERIC, CI_END};
    static const cmdinfo installTable[] = {
        {2, 2, "cmd blah", "", "", "BLAH", "", 0, 0, noArgs, CI_COMMAND, 1},
        {2, 2, "cmd outv", "", "", "OUTV", "", 1, -1, decimal, CI_COMMAND, 1},
        {},
    };
    static const Dialect dialect(installTable, "t3");
    engine.version = 3;
    auto c = std::make_unique<caosCompiler>(dialect, "test.cos");
    std::istringstream in(text);
    c->parse(in);
    return c;
}
} // namespace

TEST(Scriptorium, CompilerInstallsEventScriptsNarrowed) {
    world.scriptorium = std::make_unique<Scriptorium>();
    // The first and third scripts have the same key. The second has values too large for their
    // fields: 258 - 256 = 2, 65537 - 65536 = 1 and 65542 - 65536 = 6.
    auto c = compileInstalling(
        "scrp 2 3 4 5 outv 1 endm scrp 258 1 65537 65542 outv 2 endm scrp 2 3 4 5 outv 3 endm");
    EXPECT_EQ(world.scriptorium->getScript(2, 3, 4, 5), nullptr); // parsing installs nothing
    c->installScripts();
    // Later scripts replace earlier ones with the same key.
    EXPECT_EQ(world.scriptorium->getScript(2, 3, 4, 5), c->scripts[2]);
    // Family and genus keep 8 bits, species and event 16.
    EXPECT_EQ(world.scriptorium->getScript(2, 1, 1, 6), c->scripts[1]);
    EXPECT_EQ(c->scripts[1]->family, 258); // the script keeps what the source said

    auto saved = compileInstalling("outv 4");
    // The same narrowing, with 257 becoming 1 and 65539 becoming 3. Here the script's own
    // classifier is changed too, unlike that of the scripts installed above.
    saved->installAsEventScript(257, 2, 65539, 9);
    EXPECT_EQ(world.scriptorium->getScript(1, 2, 3, 9), saved->installer);
    EXPECT_EQ(saved->installer->family, 1);
    EXPECT_EQ(saved->installer->species, 3);
    world.scriptorium = std::make_unique<Scriptorium>();
}
