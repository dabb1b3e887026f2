// Bootstrap scripts and the world's data lookup: running files and stage directories,
// reporting files that fail, catalogue directories, categories and genomes.
#include "world/worldFixture.h"

#include "creatures/genomeFile.h"
#include "support/tempDir.h"
#include "world/Random.h"

#include <fstream>
#include <set>

using namespace worldtest;
namespace fs = std::filesystem;

namespace {
// Gives a test an empty temporary directory to fill with scripts, catalogues or genomes, and two
// ways to see what the world did with them. installedFrom asks the scriptorium which file supplied
// a script, so it shows what was kept; failedFiles reads the error stream, so it shows which files
// ran and in what order, provided that they fail.
class BootstrapTest : public WorldTest {
protected:
    testsupport::TempDir dir{"world"};

    /// Writes a file below the temporary directory, making its directories.
    fs::path write(const fs::path& relative, const std::string& text) {
        fs::path path = dir.path / relative;
        // Directories that exist already are left alone, so several files can be written below the
        // same stage.
        fs::create_directories(path.parent_path());
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test runs it. Binary mode keeps "\n" a single byte on every platform.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    /// Runs `step` and gives the paths that the "exec of" lines on the error stream name,
    /// in order.
    template <class Step>
    static std::vector<std::string> failedFiles(Step&& step) {
        testing::internal::CaptureStderr();
        step();
        std::string err = testing::internal::GetCapturedStderr();
        std::vector<std::string> paths;
        const std::string prefix = "exec of \"";
        // Searching again from at + 1 steps past the match just handled; without it the loop would
        // find the same line forever.
        for (size_t at = err.find(prefix); at != std::string::npos; at = err.find(prefix, at + 1)) {
            // The path runs from the end of the prefix to the next quote: exec of "/t/a.cos"
            // failed gives /t/a.cos.
            size_t start = at + prefix.size();
            paths.push_back(err.substr(start, err.find('"', start) - start));
        }
        return paths;
    }

    // Gives the bare name of the file whose script is installed for this classifier and event, or
    // an empty string when there is none. When two files install the same script, the name tells
    // which one came last.
    static std::string installedFrom(int family, int genus, int species, int event) {
        auto s = world.scriptorium->getScript(static_cast<unsigned char>(family),
                                              static_cast<unsigned char>(genus),
                                              static_cast<uint16_t>(species), static_cast<uint16_t>(event));
        return s ? fs::path(s->filename).filename().string() : "";
    }
};

// Every file of these tests is broken at its end, so that its error line shows that it ran.
const char* broken = "scrp 1 1 1 1 endm\nnot a command\n";
} // namespace

// Upper case sorts before lower case in byte order ('A' is 65, 'b' is 98), so A.cos runs first
// although b.cos is written first. Event 1 is in both files and shows the order; events 2 and 3
// are in one file each and show that both ran.
TEST_F(BootstrapTest, ADirectoryRunsItsCosFilesInByteOrder) {
    write("boot/b.cos", "scrp 1 1 1 1 endm scrp 1 1 1 2 endm");
    write("boot/A.cos", "scrp 1 1 1 1 endm scrp 1 1 1 3 endm");
    write("boot/c.COS", "scrp 1 1 1 4 endm");
    // A directory whose own name ends in .cos is neither run as a script nor searched for scripts.
    write("boot/d.cos/e.cos", "scrp 1 1 1 5 endm");
    write("boot/notes.txt", "scrp 1 1 1 6 endm");
    world.runBootstrap(dir.path / "boot");
    EXPECT_EQ(installedFrom(1, 1, 1, 3), "A.cos");
    EXPECT_EQ(installedFrom(1, 1, 1, 2), "b.cos");
    EXPECT_EQ(installedFrom(1, 1, 1, 1), "b.cos"); // b.cos ran after A.cos
    for (int event : {4, 5, 6})
        EXPECT_EQ(installedFrom(1, 1, 1, event), "") << event;
}

TEST_F(BootstrapTest, AFileThatFailsToCompileCostsOnlyThatFile) {
    // The two good scripts stand before the bad line, so they would be installed if the file were
    // handled piece by piece.
    fs::path bad = write("boot/1.cos", "scrp 1 1 1 1 endm\nscrp 1 1 1 2 endm\nnot a command\n");
    write("boot/2.cos", "scrp 1 1 1 3 endm");
    testing::internal::CaptureStderr();
    world.runBootstrap(dir.path / "boot");
    std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the very start, so this is a "starts with" test: 0
    // on a match, npos otherwise.
    EXPECT_EQ(err.rfind("exec of \"" + bad.string() + "\" failed due to exception Parse error at line 3", 0),
              0u)
        << err;
    // Starting at 1 skips the report checked above, so a second report would be found.
    EXPECT_EQ(err.find("exec of", 1), std::string::npos) << err;
    // Nothing of the broken file is installed.
    EXPECT_EQ(installedFrom(1, 1, 1, 1), "");
    EXPECT_EQ(installedFrom(1, 1, 1, 3), "2.cos");
}

TEST_F(BootstrapTest, AFailingInstallationScriptKeepsItsEventScripts) {
    // "dbg: fail" compiles but fails when it runs, unlike the parse error in the test above. The
    // event script after it is therefore still installed.
    fs::path file = write("one.cos", "dbg: fail\nscrp 1 1 1 1 endm\n");
    EXPECT_EQ(failedFiles([&] { world.runScriptFile(file); }), std::vector<std::string>{file.string()});
    EXPECT_EQ(installedFrom(1, 1, 1, 1), "one.cos");
}

TEST_F(BootstrapTest, ASingleFileRunsWhateverItsName) {
    fs::path file = write("script.txt", "scrp 1 1 1 1 endm");
    // The .cos filter applies to the contents of a directory, not to a file that is named
    // directly.
    world.runBootstrap(file);
    EXPECT_EQ(installedFrom(1, 1, 1, 1), "script.txt");
}

TEST_F(BootstrapTest, AFileThatCannotBeReadIsReported) {
    fs::path missing = dir.path / "missing.cos";
    fs::create_directories(dir.path / "folder.cos");
    testing::internal::CaptureStderr();
    world.runScriptFile(missing);
    world.runScriptFile(dir.path / "folder.cos");
    std::string err = testing::internal::GetCapturedStderr();
    // Comparing the whole output also shows that the first failure does not stop the second call,
    // and that each report ends its line.
    EXPECT_EQ(err, "exec of \"" + missing.string() +
                       "\" failed due to exception the file could not be opened for reading\n"
                       "exec of \"" +
                       (dir.path / "folder.cos").string() +
                       "\" failed due to exception it is a directory, not a script file\n");
}

// Stages are merged by name over the data directories, so 005 of the second runs before 010 of the
// first. Within 010, both files of the first directory run before a.cos of the second, so file
// names are sorted per directory. The switcher stage, Startup and loose files are left out.
TEST_F(BootstrapTest, TheInitialBootstrapRunsTheStagesOfEveryDataDirectory) {
    fs::path one = dir.path / "one", two = dir.path / "two";
    world.dataDirectories = {one, two};
    fs::path a = write("one/Bootstrap/010 World/a.cos", broken);
    fs::path a2 = write("one/Bootstrap/010 World/b.cos", broken);
    write("one/Bootstrap/000 Switcher/switch.cos", broken);
    write("one/Bootstrap/Startup/start.cos", broken);
    write("one/Bootstrap/loose.cos", broken);
    fs::path b = write("two/Bootstrap/010 World/a.cos", broken);
    fs::path early = write("two/Bootstrap/005 Early/e.cos", broken);
    fs::path late = write("two/Bootstrap/020 Late/z.cos", broken);
    write("two/Bootstrap/Startup/start.cos", broken);
    EXPECT_EQ(failedFiles([] { world.runInitialBootstrap(); }),
              (std::vector<std::string>{early.string(), a.string(), a2.string(), b.string(), late.string()}));
}

TEST_F(BootstrapTest, DataDirectoriesWithoutABootstrapRunNothing) {
    // The first directory does not exist; the second exists but has no Bootstrap directory.
    world.dataDirectories = {dir.path / "nothing", dir.path};
    EXPECT_TRUE(failedFiles([] { world.runInitialBootstrap(); }).empty());
}

TEST_F(BootstrapTest, TheOldGamesNeedEdenInTheFirstDataDirectory) {
    useGame("c2");
    // Gives the message of the exception, so the same call can be checked again as the data
    // directories change.
    auto errorOf = [] {
        try {
            world.runInitialBootstrap();
        } catch (creaturesException& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(errorOf(), "C1/2 can't run without data directories!");
    world.dataDirectories = {dir.path / "game", dir.path / "user"};
    // Eden.sfc in a later directory is not enough: the first one must have it.
    write("user/Eden.sfc", "");
    EXPECT_EQ(errorOf(), "couldn't find file Eden.sfc, required for C1/2");
    // A directory named Eden.sfc does not count as the file.
    fs::create_directories(dir.path / "game/Eden.sfc");
    EXPECT_EQ(errorOf(), "couldn't find file Eden.sfc, required for C1/2");
}

TEST_F(BootstrapTest, DataFilesComeFromTheLatestDirectoryThatHasThem) {
    world.dataDirectories = {dir.path / "game", dir.path / "user"};
    write("game/Images/a.c16", "game");
    fs::path user = write("user/Images/a.c16", "user");
    fs::path onlyGame = write("game/Images/b.c16", "game");
    // Both directories have a.c16 and the later one wins; b.c16 below falls back to the earlier
    // one, and a name found nowhere gives an empty string.
    EXPECT_EQ(world.findDataFile("Images/a.c16"), user.string());
    EXPECT_EQ(world.findDataFile("Images/b.c16"), onlyGame.string());
    EXPECT_EQ(world.findDataFile("Images/c.c16"), "");
    EXPECT_EQ(world.getUserDataDirectory(), (dir.path / "user").string());
    world.dataDirectories.clear();
    EXPECT_THROW(
        {
            try {
                world.getUserDataDirectory();
            } catch (creaturesException& e) {
                // The message is checked here and the exception thrown on, because EXPECT_THROW
                // must still see it leave the block.
                EXPECT_STREQ(e.what(), "Can't get user data directory when there are no data directories");
                throw;
            }
        },
        creaturesException);
}

TEST_F(BootstrapTest, CatalogueDirectoriesAreReadFirstToLast) {
    // The missing directory in the middle must not stop the reading of the one after it.
    world.dataDirectories = {dir.path / "game", dir.path / "nothing", dir.path / "user"};
    write("game/Catalogue/a.catalogue", "TAG \"shared\"\n\"game\"\nTAG \"game only\"\n\"1\"\n");
    write("user/Catalogue/b.catalogue", "TAG \"shared\"\n\"user\"\n");
    world.readCatalogueDirs();
    // This tag is in the first directory alone, so it shows that the first was read even though
    // its "shared" text was replaced by the later one.
    ASSERT_TRUE(catalogue.hasTag("game only"));
    EXPECT_EQ(catalogue.getTag("shared"), std::vector<std::string>{"user"});
}

TEST_F(WorldTest, OldGamesHaveFixedCategories) {
    useGame("c1");
    struct Case {
        int family, genus, species, category;
    };
    // In the family 2 rows that match, the category is the genus. Family 3 adds 25 to it, so genus
    // 9 gives 34, and family 4 adds 35, so genus 4 gives 39. The -1 rows lie just outside these
    // ranges, or have a species that genus 1 does not take.
    const Case cases[] = {
        {2, 1, 1, 1},  {2, 1, 2, -1}, {2, 2, 9, 2},   {2, 25, 0, 25}, {2, 26, 0, -1}, {2, 0, 0, -1},
        {3, 0, 9, 25}, {3, 9, 0, 34}, {3, 10, 0, -1}, {4, 4, 1, 39},  {4, 5, 1, -1},  {1, 1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(world.findCategory(static_cast<unsigned char>(c.family),
                                     static_cast<unsigned char>(c.genus), static_cast<uint16_t>(c.species)),
                  c.category)
            << c.family << " " << c.genus << " " << c.species;
}

TEST_F(WorldTest, c2eCategoriesAreTheFirstMatchingClassifierEntry) {
    EXPECT_EQ(world.findCategory(2, 13, 5), -1);
    catalogue.setTag("Agent Classifiers", false, 0, {});
    EXPECT_EQ(world.findCategory(2, 13, 5), -1);
    // A 0 in an entry matches any value, and the result is the index of the entry. 2 13 5 fails "3
    // 0 0" and matches "2 0 0" at index 1, although a more exact entry follows.
    catalogue.setTag("Agent Classifiers", false, 4, {"3 0 0", "2 0 0", "2 13 0", "2 13 5"});
    EXPECT_EQ(world.findCategory(2, 13, 5), 1);
    EXPECT_EQ(world.findCategory(3, 200, 5), 0);
    EXPECT_EQ(world.findCategory(4, 13, 5), -1);
    // Setting the tag again replaces the list. With "2 13 0" in front, genus 13 gives 0, while
    // genus 12 passes it by and matches "2 0 0" at 1.
    catalogue.setTag("Agent Classifiers", false, 3, {"2 13 0", "2 0 0", "2 13 5"});
    EXPECT_EQ(world.findCategory(2, 13, 5), 0);
    EXPECT_EQ(world.findCategory(2, 12, 5), 1);
    // These are the largest values that the parameter types hold.
    EXPECT_EQ(world.findCategory(255, 255, 65535), -1);
}

TEST_F(BootstrapTest, GenomesAreFoundByWildcardAndChosenAtRandom) {
    world.dataDirectories = {dir.path / "game", dir.path / "user"};
    EXPECT_EQ(world.loadGenomeFile("norn*"), nullptr);
    // The digit in the header is the version that getVersion gives, so it identifies the file that
    // was chosen.
    write("game/Genetics/norn.a.gen", "dna3gend");
    write("user/Genetics/norn.b.gen", "dna2gend");
    write("user/Genetics/ettin.gen", "dna1gend");
    std::set<int> versions;
    // A fixed seed makes the 40 draws the same on every run, so the test cannot fail by chance.
    seedRandom(99);
    for (int i = 0; i < 40; i++) {
        auto genome = world.loadGenomeFile("norn*");
        ASSERT_NE(genome, nullptr);
        versions.insert(genome->getVersion());
    }
    // Both directories supply candidates, unlike findDataFile, where the later directory hides the
    // earlier. Version 1 is absent because ettin.gen does not match the pattern.
    EXPECT_EQ(versions, (std::set<int>{2, 3}));
    EXPECT_EQ(world.loadGenomeFile("ettin")->getVersion(), 1);
}

TEST_F(BootstrapTest, ABrokenGenomeFileThrowsTheReadersError) {
    world.dataDirectories = {dir.path};
    write("Genetics/bad.gen", "dnx3gend");
    try {
        world.loadGenomeFile("bad");
        // Reached only when nothing was thrown; without it the test would pass in silence.
        FAIL() << "a broken genome was read";
    } catch (genomeException& e) {
        EXPECT_STREQ(e.what(), "bad majic for genome");
    }
}
