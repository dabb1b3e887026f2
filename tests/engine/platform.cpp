// The platform services and the user's directories: languages from the environment, the
// documents folder, the user data directory and the stop signals.
#include "engine/platform.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "support/byteFiles.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace testsupport;

namespace {
/// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
public:
    // An empty optional stands for a variable that did not exist before the test, so it is removed
    // again and not left behind as an empty string.
    ~Environment() {
        for (auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const char* value) {
        // Only the first change of a name records its old value. The documents folder test sets
        // XDG_DOCUMENTS_DIR twice; saving again on the second call would make the destructor
        // restore the test's own setting.
        if (!saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            // The old value is copied into a string before the variable changes, because the
            // pointer from getenv may not survive the setenv or unsetenv below.
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};

// One combination of the four variables: a null pointer means unset, "" means set but empty. The
// expected languages are in order of preference.
struct LanguageCase {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::vector<std::string> expected;
};
} // namespace

TEST(UserPreferredLanguages, ComeFromTheEnvironmentShortenedWithoutCAndRepeats) {
    // Names are cut at the first "_", "-" or "." and then compared. "fr_FR:de:fr_CA:en_GB" becomes
    // fr, de, fr, en, and the second fr is dropped. Empty values and empty list entries are passed
    // over, so "it::es" gives two languages. A plain C in LC_ALL still decides: with LANG=de_DE
    // the result is empty, not "de".
    const LanguageCase cases[] = {
        {nullptr, nullptr, nullptr, nullptr, {}},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de"}},
        {nullptr, nullptr, nullptr, "C", {}},
        {nullptr, nullptr, nullptr, "C.UTF-8", {}},
        {nullptr, nullptr, nullptr, "en-GB", {"en"}},
        {nullptr, nullptr, nullptr, "fr.ISO-8859-1", {"fr"}},
        {"fr_FR:de:fr_CA:en_GB", nullptr, nullptr, "en_US.UTF-8", {"fr", "de", "en"}},
        {"it::es", nullptr, nullptr, nullptr, {"it", "es"}},
        {"", nullptr, nullptr, "nl_NL", {"nl"}},
        // The first locale variable that is set decides; the others are not preferences.
        {nullptr, "sv_SE", "de_DE", "en_US", {"sv"}},
        {nullptr, nullptr, "de_DE", "en_US", {"de"}},
        {nullptr, "", "", "pt_BR", {"pt"}},
        {nullptr, "C", nullptr, "de_DE", {}},
        {"C:ja_JP", nullptr, nullptr, nullptr, {"ja"}},
    };
    for (const LanguageCase& c : cases) {
        // All four variables are set or cleared for each case, so nothing from the machine's own
        // environment gets in. The object dies at the end of the loop body, which restores the old
        // values before the next case.
        Environment env;
        env.set("LANGUAGE", c.language);
        env.set("LC_ALL", c.lcAll);
        env.set("LC_MESSAGES", c.lcMessages);
        env.set("LANG", c.lang);
        EXPECT_EQ(userPreferredLanguages(), c.expected)
            << "LANGUAGE=" << (c.language ? c.language : "(unset)")
            << " LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
            << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

TEST(Platform, GivesNoDataFolderAndTheProgramsOwnPath) {
    EXPECT_FALSE(platform::pickDataFolder().has_value());
    std::filesystem::path self = platform::programPath();
    ASSERT_TRUE(self.is_absolute()) << self;
    // The comparison is by file identity, not by spelling, so a path that reaches the running
    // executable through a link passes as well.
    EXPECT_TRUE(std::filesystem::equivalent(self, "/proc/self/exe"));
}

TEST(Platform, DocumentsFolderIsXdgDocumentsDirElseHomeDocumentsAndIsCreated) {
    // Declared before the environment and therefore destroyed after it: HOME has its old value
    // back before this directory object goes.
    TempDir home("home");
    Environment env;
    env.set("HOME", home.path.c_str());
    env.set("XDG_DOCUMENTS_DIR", nullptr);
    EXPECT_EQ(platform::documentsDirectory(), home.path / "Documents");
    EXPECT_TRUE(std::filesystem::is_directory(home.path / "Documents"));

    // Neither "elsewhere" nor "Docs" exists yet, so the folder can only appear if its missing
    // parent is made too.
    std::filesystem::path xdg = home.path / "elsewhere" / "Docs";
    env.set("XDG_DOCUMENTS_DIR", xdg.c_str());
    EXPECT_EQ(platform::documentsDirectory(), xdg);
    EXPECT_TRUE(std::filesystem::is_directory(xdg));
}

namespace {
struct UserDirectoryFixture : testing::Test {
    TempDir home{"home"};
    Environment env;
    // The engine is a global object shared by all tests of the process. Its name is saved while
    // the fixture is constructed, before SetUp overwrites it, and TearDown puts it back.
    std::string savedName = engine.gamename;

    void SetUp() override {
        env.set("HOME", home.path.c_str());
        env.set("XDG_DOCUMENTS_DIR", nullptr);
        engine.gamename = "Docking Station";
    }
    void TearDown() override { engine.gamename = savedName; }
};
} // namespace

TEST_F(UserDirectoryFixture, IsMadeUnderMyGamesInTheDocumentsFolder) {
    std::filesystem::path dir = engine.userDataDirectory();
    EXPECT_EQ(dir, home.path / "Documents" / "My Games" / "Docking Station");
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    // A second start finds it there.
    EXPECT_EQ(engine.userDataDirectory(), dir);
}

TEST_F(UserDirectoryFixture, RefusesFilesInTheWay) {
    std::filesystem::path games = home.path / "Documents" / "My Games";
    writeBytes(games, "not a directory");
    // The exception is caught by hand because its text is compared; if none comes, FAIL records
    // that and leaves the test.
    try {
        engine.userDataDirectory();
        FAIL() << "a file named My Games was accepted";
    } catch (const creaturesException& e) {
        EXPECT_EQ(std::string(e.what()), "Your bramvel data directory " + games.string() +
                                             " is a file, not a directory. That's bad.");
    }
    // With the first obstacle gone, the lookup gets past "My Games" and meets a file one level
    // further down. That level has its own message, with "game data directory" in place of "data
    // directory".
    std::filesystem::remove(games);
    writeBytes(games / "Docking Station", "not a directory");
    try {
        engine.userDataDirectory();
        FAIL() << "a file named after the game was accepted";
    } catch (const creaturesException& e) {
        EXPECT_EQ(std::string(e.what()), "Your bramvel game data directory " +
                                             (games / "Docking Station").string() +
                                             " is a file, not a directory. That's bad.");
    }
}

TEST_F(UserDirectoryFixture, DocumentsFolderThatCannotBeMadeIsReported) {
    // A file where the documents folder should be: it cannot be created.
    writeBytes(home.path / "Documents", "in the way");
    try {
        engine.myDocumentsDirectory();
        FAIL() << "a file was taken for the documents folder";
    } catch (const creaturesException& e) {
        EXPECT_EQ(std::string(e.what()), "Windows reported that your My Documents folder is at '" +
                                             (home.path / "Documents").string() +
                                             "' but there's no directory there!");
    }
}

// Each case runs in a child of its own: the handlers and the flag belong to the whole process.
TEST(StopSignals, FirstOneOnlyRaisesTheFlagAndASecondOneEndsTheProgram) {
    for (int first : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(first));
        // The child exits with 7 only if the flag was down before and up after the signal. If the
        // handler were not installed, raise would kill the child and the exit code check would
        // fail.
        EXPECT_EXIT(
            {
                bool before = platform::stopSignalled();
                platform::catchStopSignals();
                raise(first);
                std::exit(!before && platform::stopSignalled() ? 7 : 1);
            },
            testing::ExitedWithCode(7), "");
        // All four pairs are tried, so the second signal need not equal the first. The exit(0) is
        // reached only if the second signal is survived, and then the expected death by that
        // signal is missing.
        for (int second : {SIGINT, SIGTERM}) {
            EXPECT_EXIT(
                {
                    platform::catchStopSignals();
                    raise(first);
                    raise(second);
                    std::exit(0);
                },
                testing::KilledBySignal(second), "");
        }
    }
}
