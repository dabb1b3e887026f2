// The FILE commands and the input expressions over journal files in a test data directory,
// run as CAOS; also what they do to an output stream lent to the machine.
#include "commands/worldCaos.h"

#include <chrono>
#include <cstdio>
#include <memory>

using namespace worldtest;
namespace fs = std::filesystem;

namespace {
class JournalTest : public WorldCommandTest {
protected:
    fs::path journal(const std::string& name) const { return dataDir.path / "Journal" / name; }
};
} // namespace

TEST_F(JournalTest, WrittenJournalsReadBack) {
    // Once FILE OOPE has replaced the machine's output stream, FILE OCLO leaves it none.
    EXPECT_EQ(runOnWorld("file oope 0 \"t.txt\" 0 outs \"hello\\n12 3.5 rest\" file oclo outs \"lost\""), "");
    expectOutputs({
        {"file iope 1 \"t.txt\" outs innl outs \"|\" outv inni outs \"|\" outv innf outs \"|\" outs innl "
         "outs \"|\" outv inok outs \"|\" outs innl outv inok file iclo outv inok",
         "hello|12|3.500000| rest|1|00"},
    });
    EXPECT_EQ(readFile(journal("t.txt")), "hello\n12 3.5 rest");
    // Numbers that are not there read as 0, and the stream has failed.
    writeFile("Journal/words.txt", "words");
    expectOutputs({{"file iope 1 \"words.txt\" outv inni outv inok", "00"}});
}

TEST_F(JournalTest, AppendingAndTruncating) {
    const char* writeTwice = "file oope 0 \"log.txt\" %d outs \"one\\n\" file oclo "
                             "file oope 2 \"log.txt\" %d outs \"two\\n\" file oflu file oclo";
    char text[200];
    std::snprintf(text, sizeof text, writeTwice, 1, 1);
    EXPECT_EQ(runOnWorld(text), "");
    EXPECT_EQ(readFile(journal("log.txt")), "one\ntwo\n");
    std::snprintf(text, sizeof text, writeTwice, 0, 0);
    EXPECT_EQ(runOnWorld(text), "");
    EXPECT_EQ(readFile(journal("log.txt")), "two\n");
}

TEST_F(JournalTest, NamesStayInsideTheJournalDirectory) {
    fs::create_directories(dataDir.path / "inner");
    expectOutputs({
        {"file oope 0 \"../x\" 0 outs \"a\" file oclo", ""},
        {"file oope 1 \"sub/dir\\\\name\" 0 outs \"b\" file oclo", ""},
        {"file oope 1 \"/abs\" 0 outs \"c\" file oclo", ""},
        {"file oope 1 \"....hidden\" 0 outs \"d\" file oclo", ""},
    });
    EXPECT_EQ(readFile(journal("_x")), "a");
    EXPECT_EQ(readFile(journal("sub_dir_name")), "b");
    EXPECT_EQ(readFile(journal("_abs")), "c");
    EXPECT_EQ(readFile(journal("hidden")), "d");
    EXPECT_FALSE(fs::exists(dataDir.path / "x"));
    // Reading resolves the same way: ../notes.txt is _notes.txt of the journal directory.
    writeFile("notes.txt", "outside");
    writeFile("Journal/_notes.txt", "inside");
    expectOutputs({{"file iope 1 \"../notes.txt\" outs innl", "inside"}});
    // Nothing the rule leaves is a usable name.
    expectErrors({{"file oope 0 \"..\" 0", "FILE OOPE failed to open "}});
    expectOutputs({{"file iope 0 \"..\" outv inok", "0"}});
}

TEST_F(JournalTest, MissingJournalsAndUnknownDirectories) {
    expectOutputs({{"file iope 1 \"missing.txt\" outv inok", "0"}});
    expectErrors({
        {"file iope 1 \"missing.txt\" outv inni", "no input stream in INNI!"},
        {"outv innf", "no input stream in INNF!"},
        {"outs innl", "no input stream in INNL!"},
        {"file iope 7 \"missing.txt\"", "unknown Journal directory"},
        {"file oope 3 \"a.txt\" 0", "unknown Journal directory"},
        {"file jdel -1 \"a.txt\"", "unknown Journal directory"},
    });
    // A journal that exists is found whatever the directory number.
    writeFile("Journal/found.txt", "here\n");
    expectOutputs({{"file iope 7 \"found.txt\" outs innl", "here"}});
}

TEST_F(JournalTest, JdelMakesTheDirectoryAndRemovesNothing) {
    EXPECT_FALSE(fs::exists(dataDir.path / "Journal"));
    expectOutputs({{"file jdel 0 \"a.txt\"", ""}});
    EXPECT_TRUE(fs::is_directory(dataDir.path / "Journal"));
    writeFile("Journal/keep.txt", "k");
    expectOutputs({{"file jdel 1 \"keep.txt\"", ""}});
    EXPECT_TRUE(fs::exists(journal("keep.txt")));
}

TEST_F(JournalTest, GlobListsJournalsOfEveryDataDirectory) {
    testsupport::TempDir mainDir("worldcmd-main");
    world.dataDirectories = {mainDir.path, dataDir.path};
    fs::create_directories(mainDir.path / "Journal");
    std::ofstream(mainDir.path / "Journal" / "b.TXT") << "b";
    std::ofstream(mainDir.path / "Journal" / "a.dat") << "a";
    writeFile("Journal/z.txt", "z");
    writeFile("Journal/y.txt", "y");
    writeFile("Journal/sub/s.txt", "s");
    writeFile("secret.txt", "outside");
    writeFile("Catalogue/c.txt", "outside");
    const std::string user = (dataDir.path / "Journal").string();
    const std::string main = (mainDir.path / "Journal").string();
    // The user directory's journals first, each directory's in name order.
    EXPECT_EQ(
        runOnWorld("file glob 1 \"*.TXT\" outs innl outs \";\" outs innl outs \";\" outs innl outs \";\" "
                   "outs innl outs \";\""),
        "3;" + user + "/y.txt;" + user + "/z.txt;" + main + "/b.TXT;");
    EXPECT_EQ(runOnWorld("file glob 1 \"sub/*\" outs innl outs \";\" outs innl"), "1;" + user + "/sub/s.txt");
    EXPECT_EQ(runOnWorld("file glob 1 \"sub\\\\*\" outs innl"), "1");
    // Nothing outside the journal directories is listed.
    expectOutputs({
        {"file glob 1 \"../*\" outs innl outs innl", "0"},
        {"file glob 1 \"../Catalogue/*\" outs innl outs innl", "0"},
        {"file glob 1 \"sub/../../*\" outs innl outs innl", "0"},
        {"file glob 1 \"..\\\\*\" outs innl outs innl", "0"},
        {("file glob 1 \"" + dataDir.path.string() + "/*\" outs innl outs innl").c_str(), "0"},
        {"file glob 1 \"nothing*\" outs innl", "0"},
    });
    // Patterns built by doubling: 262,144 characters, and a pattern whose stars would make a
    // backtracking matcher take minutes over one name.
    writeFile("Journal/" + std::string(40, 'a'), "");
    expectOutputs({
        {"sets va00 \"*a\" reps 17 adds va00 va00 repe file glob 1 va00 outs innl", "0"},
        {"sets va00 \"*a*a*a*a*a*a*a*a*a*a*a*a\" adds va00 \"b\" file glob 1 va00 outs innl", "0"},
        {"sets va00 \"*a*a*a*a*a*a*a*a*a*a*a*a\" file glob 1 va00 outs innl", "1"},
    });
    expectErrors(
        {{"file glob 0 \"*\"", "whoops, bramvel doesn't support FILE GLOB in world journal directory "
                               "yet, bug vorrik"}});
}

TEST_F(JournalTest, SmallHelpers) {
    expectOutputs({
        {"outs fvwm \"world\"", "world_something"},
        {"webb \"example.com\" outs \"on\"", "on"},
    });
}

// A stream lent to the machine (by the network port, the developer tools or the CAOS
// expression) belongs to the lender: the FILE commands and a reset only detach it.
TEST_F(JournalTest, LentOutputStreamIsOnlyDetached) {
    // runOnWorld lends a stream of its own that lives on after the script.
    EXPECT_EQ(runOnWorld("outs \"a\" file oope 0 \"t.txt\" 0 outs \"b\" file oclo outs \"c\""), "a");
    EXPECT_EQ(readFile(journal("t.txt")), "b");
    EXPECT_EQ(runOnWorld("outs \"a\" file oclo outs \"b\" file oflu"), "a");
    // The same inside a CAOS expression, whose stream is lent too.
    EXPECT_EQ(
        runOnWorld("outs caos 0 0 0 0 \"outs \\\"x\\\" file oope 0 \\\"c.txt\\\" 0 outs \\\"y\\\"\" 0 0 va00 "
                   "outs \"|\" outs caos 0 0 0 0 \"outs \\\"p\\\" file oclo outs \\\"q\\\"\" 0 0 va00"),
        "x|p");
    EXPECT_EQ(readFile(journal("c.txt")), "y");

    // A reset detaches a lent stream too; the lender's stream stays usable.
    auto lent = std::make_unique<std::ostringstream>();
    caosVM* vm = world.takeVM(nullptr);
    vm->setOutputStream(lent.get());
    vm->reset();
    EXPECT_EQ(vm->outputstream, nullptr);
    vm->setOutputStream(lent.get());
    vm->closeOutputStream();
    EXPECT_EQ(vm->outputstream, nullptr);
    world.returnVM(vm);
    *lent << "still mine";
    EXPECT_EQ(lent->str(), "still mine");
}

namespace {
/// Journal commands run by an agent's timer script inside the world's ticks, in a data
/// directory whose directories were last changed an hour ago, as an installed game's were: a
/// tick checks each of them for changes from outside at most once.
class JournalTickTest : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        writeFile("Journal/old.txt", "old");
        for (const fs::path& directory : {dataDir.path, dataDir.path / "Journal"})
            fs::last_write_time(directory, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    /// Makes `script` the timer script of an agent that runs it every tick.
    std::shared_ptr<TestAgent> everyTick(const std::string& script) {
        install("scrp 2 1 1 9 inst " + script + " endm");
        auto agent = spawn(2, 1, 1);
        agent->timerrate = 1;
        return agent;
    }
};
} // namespace

TEST_F(JournalTickTest, AJournalWrittenInATickIsFoundAndListedInThatTick) {
    // The first lookup checks the journal directory; the journal the script then writes is
    // found in another case and listed without another check.
    auto agent = everyTick("file iope 1 \"DIARY.TXT\" dbg: outv inok "
                           "file oope 0 \"diary.txt\" 0 outs \"entry\" file oclo "
                           "file iope 1 \"DIARY.TXT\" dbg: outv inok file iclo "
                           "file glob 1 \"*.TXT\" dbg: outv inni");
    world.tick();
    EXPECT_EQ(outv, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(readFile(journal("diary.txt")), "entry");
}

TEST_F(JournalTickTest, AJournalCopiedInIsFoundFromTheNextTick) {
    auto agent = everyTick("file iope 1 \"COPIED.TXT\" dbg: outv inok file iclo");
    world.tick();
    writeFile("Journal/Copied.txt", "from the player");
    world.tick();
    fs::remove(journal("Copied.txt"));
    world.tick();
    EXPECT_EQ(outv, (std::vector<int>{0, 1, 0}));
}

TEST_F(JournalTickTest, AJournalDirectoryMadeInATickIsUsedInThatTick) {
    fs::remove_all(dataDir.path / "Journal");
    fs::last_write_time(dataDir.path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto agent = everyTick("file glob 1 \"*\" dbg: outv inni file jdel 0 \"x\" "
                           "file oope 0 \"Made.txt\" 0 file oclo file iope 1 \"MADE.TXT\" dbg: outv inok "
                           "file glob 1 \"*\" dbg: outv inni");
    world.tick();
    EXPECT_EQ(outv, (std::vector<int>{0, 1, 1}));
}
