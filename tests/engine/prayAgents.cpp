// Agent packages shaped like the games' own, generated here, put into "My Agents/" of a copy of
// the sample world and injected by the running engine.
#include "support/agentPackage.h"
#include "support/byteFiles.h"
#include "support/runProgram.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/wait.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

/// A bouncing toy (a Docking Station package) whose sprite travels compressed and whose sound
/// does not; its timer and activate scripts come with the installation script.
AgentPackage bouncerPackage() {
    AgentPackage p;
    p.type = "DSAG";
    p.name = "Toy Bouncer";
    p.scripts = {"new: simp 3 7 100 \"pkgbouncer\" 2 0 500\n"
                 "attr 4\n"
                 "bhvr 1\n"
                 "mvto 300 200\n"
                 "tick 5\n"
                 "scrp 3 7 100 9\n"
                 "    doif ov00 eq 0\n"
                 "        dbg: outs \"bouncer timer\"\n"
                 "        mesg writ targ 0\n"
                 "    endi\n"
                 "    setv ov00 1\n"
                 "endm\n"
                 "scrp 3 7 100 1\n"
                 "    dbg: outs \"bouncer activated\"\n"
                 "    pose 1\n"
                 "endm\n"};
    p.files = {{"pkgbouncer.c16", 2, toySprite(2, 0x07e0), true}, {"pkgbeep.wav", 1, toySound(), false}};
    return p;
}

/// A clock (a Creatures 3 package) that counts its ticks and ends the run after 1,000; its
/// event script is a script tag of its own.
AgentPackage clockPackage() {
    AgentPackage p;
    p.type = "AGNT";
    p.name = "Toy Clock";
    p.scripts = {"new: simp 3 7 101 \"pkgclock\" 1 0 600\nmvto 100 100\ntick 1\n",
                 "scrp 3 7 101 9\n"
                 "    addv ov00 1\n"
                 "    doif ov00 eq 1000\n"
                 "        dbg: outs \"clock reached 1000 ticks\"\n"
                 "        quit\n"
                 "    endi\n"
                 "endm\n"};
    p.files = {{"pkgclock.c16", 2, toySprite(1, 0xf800), false}};
    return p;
}

} // namespace

TEST(PrayAgentPackages, theEngineInstallsGamePackagesAndRunsThemUntilTheClockQuits) {
    TempDir home{"prayhome"}, work{"praywork"};
    useHomeAndCLocale(home.path);
    fs::path world = work.path / "world";
    fs::copy(BRAMVEL_SAMPLE_WORLD, world, fs::copy_options::recursive);
    writeBytes(world / "My Agents/bouncer.agents", agentPackageBytes(bouncerPackage()));
    writeBytes(world / "My Agents/clock.agents", agentPackageBytes(clockPackage()));
    fs::path inject = writeBytes(work.path / "inject.cos", "dbg: outv pray injt \"Toy Bouncer\" 1 va00\n"
                                                           "dbg: outv pray injt \"Toy Clock\" 1 va01\n"
                                                           "dbg: outv totl 3 7 0\n");

    RunningProgram program(BRAMVEL_PROGRAM,
                           {"-k", "null", "-o", "null", "-g", "c3", "-d", world.string(), "-b",
                            (world / "Bootstrap/001 World").string(), "-b", inject.string()},
                           work.path);
    std::optional<int> status = program.waitFor(std::chrono::seconds(120));
    ASSERT_TRUE(status.has_value()) << program.text();
    ASSERT_TRUE(WIFEXITED(*status)) << program.text();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << program.text();

    std::string out = program.text();
    std::vector<std::string> all = outputLines(out);
    auto done = std::find(all.begin(), all.end(), "* Done startup.");
    ASSERT_NE(done, all.end()) << out;
    // Both injections succeed before start-up ends and make their agents.
    std::vector<std::string> before(all.begin(), done);
    ASSERT_GE(before.size(), 3u) << out;
    EXPECT_EQ(std::vector<std::string>(done - 3, done), (std::vector<std::string>{"0", "0", "2"})) << out;
    // Afterwards only the event scripts speak, the clock last.
    EXPECT_EQ(std::vector<std::string>(done + 1, all.end()),
              (std::vector<std::string>{"bouncer timer", "bouncer activated", "clock reached 1000 ticks"}))
        << out;
    for (const std::string& line : all) {
        EXPECT_EQ(line.find("caused an exception"), std::string::npos) << line;
        EXPECT_EQ(line.find("autokilled"), std::string::npos) << line;
        EXPECT_EQ(line.find("PRAY INJT"), std::string::npos) << line;
        EXPECT_EQ(line.find("PRAY FILE"), std::string::npos) << line;
    }

    // The files went to the user data directory, which lies below the home directory.
    fs::path userImages;
    for (const auto& entry : fs::recursive_directory_iterator(home.path))
        if (entry.path().filename() == "pkgbouncer.c16")
            userImages = entry.path().parent_path();
    ASSERT_FALSE(userImages.empty()) << "no sprite installed below " << home.path;
    EXPECT_EQ(userImages.filename(), "Images");
    fs::path user = userImages.parent_path();
    EXPECT_EQ(readBytes(user / "Images/pkgbouncer.c16"), toySprite(2, 0x07e0));
    EXPECT_EQ(readBytes(user / "Images/pkgclock.c16"), toySprite(1, 0xf800));
    EXPECT_EQ(readBytes(user / "Sounds/pkgbeep.wav"), toySound());
    EXPECT_FALSE(fs::exists(world / "Images/pkgbouncer.c16"));
}
