// The bramvel program run as a whole, headless: its command line, game detection, start-up
// messages and failures, on the sample world and on small data directories made here.
#include "support/byteFiles.h"
#include "support/runProgram.h"
#include "support/tempDir.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

/// Every program run gets a fresh home directory (the user data directory is made in it)
/// and the C locale, so that the language is "en".
struct ProgramTest : testing::Test {
    TempDir home{"home"};
    TempDir work{"work"};

    // Runs before each test body, so a test that wants another language or display setting changes
    // the variables afterwards. The program inherits them from the test process.
    void SetUp() override { useHomeAndCLocale(home.path); }

    // The program starts in the work directory, so relative arguments such as "mine" or
    // "no/such/dir" are looked up there.
    ProgramResult run(const std::vector<std::string>& arguments) {
        return runProgram(BRAMVEL_PROGRAM, arguments, work.path);
    }
    /// A headless start-up that stops after the bootstrap.
    ProgramResult runNorun(std::vector<std::string> arguments) {
        // The vector is the method's own copy, so adding to it leaves the caller's arguments
        // alone. Tests that need another backend or a running world call run or RunningBramvel
        // instead, since these options are added to every call.
        for (const char* a : {"-k", "null", "-o", "null", "--norun"})
            arguments.push_back(a);
        return run(arguments);
    }
    /// A CAOS file in the work directory.
    std::string cos(const std::string& name, const std::string& text) {
        // The returned path goes straight after "-b". Giving any such file replaces the data
        // directory's own bootstrap, so a test that also needs the sample map must name
        // "Bootstrap/001 World" as well.
        return writeBytes(work.path / name, text).string();
    }
};

/// Runs of blanks and line ends made one blank, so that wrapped help texts compare whole.
std::string oneLine(const std::string& text) {
    // A blank is written only after a non-blank character. "  -h\n   Display" becomes "-h
    // Display": the leading blanks vanish because the result is still empty, and the line end with
    // its indentation gives one blank. Blanks at the very end leave a single one.
    std::string result;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n';
        if (!blank)
            result += c;
        else if (!result.empty() && result.back() != ' ')
            result += ' ';
    }
    return result;
}

/// The lines that begin with "* ", with the last two lines of a norun start-up.
std::vector<std::string> progressLines(const std::string& out) {
    // rfind with position 0 can only match at the start of the line, so it serves as a prefix
    // test. Warnings are kept too, which makes an unexpected one break a comparison with the whole
    // list.
    std::vector<std::string> result;
    for (const std::string& line : outputLines(out))
        if (line.rfind("* ", 0) == 0 || line.rfind("Told not to run", 0) == 0 ||
            line.rfind("Warning: ", 0) == 0)
            result.push_back(line);
    return result;
}

// Ends just before the build date, so tests can compare it as a prefix without knowing the date.
const std::string banner = "bramvel (development build), built ";
const std::string fatal = "bramvel - Fatal exception encountered:\n";

} // namespace

TEST_F(ProgramTest, HelpListsTheOptionsInOrderAfterTheBannerAndExitsWith1) {
    ProgramResult r = run({"--help"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind(banner, 0), 0u) << r.out;
    std::string help = oneLine(r.out);
    const char* entries[] = {
        "-h, --help Display help on command-line options",
        "-V, --version Display bramvel version",
        "-s, --silent Disable all sounds",
        "-l, --language arg Select the language; default is 'en'",
        "-k, --backend arg Select the backend (options: null, qt, sdl); default is qt",
        "-o, --audiobackend arg Select the audio backend (options: null, sdlmixer); default is sdlmixer",
        "-d, --data-path arg Sets or adds a path to a data directory",
        "-b, --bootstrap arg Sets or adds a path or COS file to bootstrap from",
        "-g, --gametype arg Set the game type (options: c1, c2, c3, cv, sm); if unspecified the engine will "
        "try "
        "to detect it automatically or fall back to c3",
        "-m, --gamename arg Set the game name",
        "-n, --norun Don't run the game, just execute scripts",
        "-a, --autokill Enable autokill",
        "--autostop Enable autostop (or disable it, for CV)",
    };
    // Every search starts at the beginning of the help, not at the last hit. An entry that stands
    // too early is therefore still found and reported as out of order, not as missing. The banner
    // comes first, so even the first entry lies beyond 0.
    size_t at = 0;
    for (const char* entry : entries) {
        size_t found = help.find(entry);
        ASSERT_NE(found, std::string::npos) << "missing: " << entry << "\nin: " << help;
        EXPECT_GT(found, at) << "out of order: " << entry;
        at = found;
    }
    EXPECT_EQ(r.out.find("* "), std::string::npos) << "help went on to start up";
}

TEST_F(ProgramTest, LanguageDefaultComesFromTheEnvironment) {
    setenv("LANG", "de_DE.UTF-8", 1);
    ProgramResult r = run({"-h"});
    EXPECT_NE(oneLine(r.out).find("Select the language; default is 'de'"), std::string::npos) << r.out;
}

TEST_F(ProgramTest, VersionPrintsTheBannerAndTheVersionAndExitsWith1) {
    ProgramResult r = run({"-V"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.rfind(banner, 0), 0u) << r.out;
    // The build date is the one the About box shows too.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), banner + buildDate() + "\n") << r.out;
    // The search begins behind the start of the banner, which contains the words "development
    // build" itself, so the match has to come from the text that follows.
    EXPECT_NE(r.out.find("development build\n", banner.size()), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("* "), std::string::npos);
}

TEST_F(ProgramTest, NorunOnTheSampleWorldPrintsTheStartUpLinesInOrderAndExitsWith0) {
    ProgramResult r = runNorun({"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(banner, 0), 0u);
    std::vector<std::string> expected = {
        "* Reading catalogue files...",   "* Initial setup...", "* Reading PRAY files...",
        "* Executing initial scripts...", "* Done startup.",    "Told not to run the world, so stopping now.",
    };
    // The whole list is compared: a missing, additional or swapped progress line fails, and so
    // does a warning.
    EXPECT_EQ(progressLines(r.out), expected) << r.out;
    EXPECT_EQ(outputLines(r.out).back(), "Told not to run the world, so stopping now.");
    // The sample world brings its own pointer and builds its map without a complaint.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::is_directory(home.path / "Documents" / "My Games" / "Creatures 3"));
}

TEST_F(ProgramTest, SampleWorldBuildsItsMetaroomRoomsAndRoomTypes) {
    // The script prints one line for each probe, in this order. The points 100 100, 800 200, 200
    // 450, 550 500 and 900 450 lie in house, loft, garden, pond and meadow and give 3, 1, 5, 8 and
    // 7; the last point, 2000 100, gives -1.
    std::string check = cos("check.cos", "DBG: OUTV MAPW\nDBG: OUTV MAPH\nDBG: OUTS BKDS 0\n"
                                         "DBG: OUTS ERID 0\nDBG: OUTS MLOC 0\n"
                                         "DBG: OUTV RTYP GRAP 100 100\nDBG: OUTV RTYP GRAP 800 200\n"
                                         "DBG: OUTV RTYP GRAP 200 450\nDBG: OUTV RTYP GRAP 550 500\n"
                                         "DBG: OUTV RTYP GRAP 900 450\nDBG: OUTV GMAP 2000 100\n");
    // The map script has to come before the check, because bootstrap paths run in the order given
    // and the check reads what the first one built.
    ProgramResult r = runNorun({"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD, "-b",
                                std::string(BRAMVEL_SAMPLE_WORLD) + "/Bootstrap/001 World", "-b", check});
    EXPECT_EQ(r.err, "");
    // Map size, both backgrounds, five rooms in one 1024 by 640 metaroom; house, loft,
    // garden, pond and meadow have their own room types; nothing lies outside the metaroom.
    EXPECT_NE(r.out.find("\n4096\n2048\nsample,sample_dusk\n0 1 2 3 4\n0 0 1024 640\n3\n1\n5\n8\n7\n-1\n"
                         "* Done startup.\n"),
              std::string::npos)
        << r.out;
}

TEST_F(ProgramTest, GameTypeIsDetectedFromMarkerFiles) {
    struct Case {
        std::vector<const char*> markers;
        const char* message;
        const char* gamename; // the user data directory is named after it
    };
    // The last two cases hold two markers each and fix the precedence: Creatures.exe wins over
    // Creatures2.exe, and Sea-Monkeys.ico over about.exe. "Docking Station.ico" changes the game's
    // name but not its type, so its message is the same as with no marker at all.
    const Case cases[] = {
        {{}, "assuming C3/DS (c3)", "Creatures 3"},
        {{"Docking Station.ico"}, "assuming C3/DS (c3)", "Docking Station"},
        {{"Creatures.exe"}, "found Creatures.exe, assuming C1 (c1)", "Creatures 1"},
        {{"Creatures2.exe"}, "found Creatures2.exe, assuming C2 (c2)", "Creatures 2"},
        {{"Sea-Monkeys.ico"}, "found Sea-Monkeys.ico, assuming Sea-Monkeys (sm)", "Sea-Monkeys"},
        {{"about.exe"}, "found about.exe, assuming CA, CP or CV (cv)", "Creatures Village"},
        {{"Creatures2.exe", "Creatures.exe"}, "found Creatures.exe, assuming C1 (c1)", "Creatures 1"},
        {{"about.exe", "Sea-Monkeys.ico"}, "found Sea-Monkeys.ico, assuming Sea-Monkeys (sm)", "Sea-Monkeys"},
    };
    std::string empty = cos("empty.cos", "");
    for (const Case& c : cases) {
        // A new directory for each case keeps the markers of earlier cases from taking part in the
        // detection.
        TempDir data("data");
        for (const char* marker : c.markers)
            writeBytes(data.path / marker, "");
        // C1 cannot start without its palette; the other games do not read it.
        writeBytes(data.path / "Palettes" / "palette.dta", std::string(768, '\0'));
        // No "-g" is given, since detection only takes place without it. The empty script keeps
        // the run independent of any bootstrap in the data directory.
        ProgramResult r = runNorun({"-d", data.path.string(), "-b", empty});
        std::string warning = std::string("Warning: No gametype specified, ") + c.message +
                              ", see --help if you need to specify one.";
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        ASSERT_GE(outputLines(r.out).size(), 4u) << r.out;
        // The warning must be exactly the fourth line of the output; the size check above keeps
        // the index in range.
        EXPECT_EQ(outputLines(r.out)[3], warning) << r.out;
        EXPECT_TRUE(fs::is_directory(home.path / "Documents" / "My Games" / c.gamename)) << c.gamename;
    }
}

TEST_F(ProgramTest, GivenGameTypeAndNameAreUsed) {
    std::string empty = cos("empty.cos", "");
    // The given name wins over the one that goes with the type: the directory is called "My
    // World", not "Creatures Village".
    ProgramResult r = runNorun({"-g", "cv", "-m", "My World", "-d", BRAMVEL_SAMPLE_WORLD, "-b", empty});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("Warning: No gametype"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(home.path / "Documents" / "My Games" / "My World"));

    r = runNorun({"-g", "c4", "-d", BRAMVEL_SAMPLE_WORLD});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, fatal + "unknown gametype 'c4'!\n");
}

TEST_F(ProgramTest, CommandLineErrorsAreFatal) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Only one character is reported even when several are invalid, and it need not be the
    // leftmost: "x|y?" is refused because of "?", although "|" stands before it. In the last case
    // one good data path does not make up for a missing one.
    const Case cases[] = {
        {{"-m", "a:b", "-d", BRAMVEL_SAMPLE_WORLD}, "The character : is not valid in a gamename."},
        {{"-m", "a\\b/c", "-d", BRAMVEL_SAMPLE_WORLD}, "The character \\ is not valid in a gamename."},
        {{"-m", "x|y?", "-d", BRAMVEL_SAMPLE_WORLD}, "The character ? is not valid in a gamename."},
        {{"-d", "no/such/dir"}, "data path 'no/such/dir' doesn't exist"},
        {{"-d", BRAMVEL_SAMPLE_WORLD, "-d", "missing"}, "data path 'missing' doesn't exist"},
    };
    for (const Case& c : cases) {
        ProgramResult r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        // The whole error output is compared, so nothing may be printed besides the report. The
        // check below makes sure that the failure came before the first progress line.
        EXPECT_EQ(r.err, fatal + c.message + "\n");
        EXPECT_EQ(r.out.find("* "), std::string::npos) << "start-up ran: " << r.out;
    }
    // An option the program does not know is the option library's error.
    ProgramResult r = run({"--frobnicate"});
    EXPECT_EQ(r.exitCode, 1);
    // Only the heading and the option's name are checked, because the rest of the wording belongs
    // to the library.
    EXPECT_EQ(r.err.rfind(fatal, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("frobnicate"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, WithoutDataPathTheDefaultIsTriedAndMustExist) {
    ProgramResult r = run({"-k", "null"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(
        r.out.find("Warning: No data path specified, trying default of './data', see --help if you need "
                   "to specify one.\n"),
        std::string::npos)
        << r.out;
    // The new work directory has no "data" in it, so the default fails. The warning goes to the
    // standard output and the fatal report to the error output.
    EXPECT_EQ(r.err, fatal + "data path './data' doesn't exist\n");
}

TEST_F(ProgramTest, UnknownBackendsFailAfterTheWorldIsSetUp) {
    struct Case {
        std::vector<std::string> arguments;
        std::string progress;
        std::string message;
    };
    // The audio case names a working video backend, because the audio backend's turn comes only
    // after that one has been accepted.
    const Case cases[] = {
        {{"-k", "nosuch"}, "* Initialising backend nosuch...", "No such backend nosuch"},
        // A name no backend is registered under.
        {{"-k", "opengl"}, "* Initialising backend opengl...", "No such backend opengl"},
        {{"-k", "null", "-o", "openal"},
         "* Initialising audio backend openal...",
         "No such audio backend openal"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // This calls run, not runNorun: the latter would add "-k null" and "-o null", and a norun
        // start-up ends without initialising any backend.
        ProgramResult r = run(arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, fatal + c.message + "\n");
        std::vector<std::string> progress = progressLines(r.out);
        ASSERT_FALSE(progress.empty()) << r.out;
        // The last progress line names the backend that failed, while the set-up line below shows
        // that the world had been prepared by then.
        EXPECT_EQ(progress.back(), c.progress) << r.out;
        EXPECT_NE(r.out.find("* Initial setup...\n"), std::string::npos) << r.out;
    }
}

TEST_F(ProgramTest, SilentOptionStartsNoSound) {
    ProgramResult r = runNorun({"-g", "c3", "-s", "-d", BRAMVEL_SAMPLE_WORLD});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("* Initialising"), std::string::npos) << r.out;
}

TEST_F(ProgramTest, BootstrapFilesRunInOrderAndAFaultyOneCostsOnlyItself) {
    std::string first = cos("first.cos", "DBG: OUTS \"first says hello\"\n");
    // The DOIF lacks its right-hand value. The faulty line comes second, yet "never" must not
    // appear: a file is read completely before any of it is executed.
    std::string broken = cos("broken.cos", "DBG: OUTS \"never\"\nDOIF 1 EQ\n");
    std::string last = cos("last.cos", "DBG: OUTS \"last says hello\"\n");
    ProgramResult r =
        runNorun({"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD, "-b", first, "-b", broken, "-b", last});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> out = outputLines(r.out);
    // Gives a line's index, or out.size() if it is missing, which is larger than any real index. A
    // missing "hello" line therefore fails the comparison in which it stands on the left.
    auto at = [&](const std::string& line) { return std::find(out.begin(), out.end(), line) - out.begin(); };
    EXPECT_LT(at("* Executing initial scripts..."), at("first says hello")) << r.out;
    EXPECT_LT(at("first says hello"), at("last says hello")) << r.out;
    EXPECT_LT(at("last says hello"), at("* Done startup.")) << r.out;
    EXPECT_EQ(r.out.find("never"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("exec of \"" + broken + "\" failed due to exception ", 0), 0u) << r.err;
    // The sample world's own bootstrap did not run, so there is no metaroom; --norun does not mind.
}

TEST_F(ProgramTest, MissingBootstrapPathIsOnlyAWarning) {
    std::string missing = (work.path / "nothing.cos").string();
    ProgramResult r = runNorun({"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD, "-b", missing});
    EXPECT_EQ(r.exitCode, 0);
    // The warning is all there is on the error output, and start-up still ends with code 0.
    EXPECT_EQ(r.err, "Warning: Couldn't find a specified script directory (trying " + missing + ")!\n");
}

TEST_F(ProgramTest, C1AndC2TakeOneBootstrapPathOnly) {
    std::string a = cos("a.cos", ""), b = cos("b.cos", "");
    ProgramResult r = runNorun({"-g", "c2", "-d", BRAMVEL_SAMPLE_WORLD, "-b", a, "-b", b});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, fatal + "multiple bootstrap files provided in C1/C2 mode\n");

    // Anything but a ".cos" path is a saved world, which must exist and be a file; the
    // extension is compared exactly. C1 reads its palette before the bootstrap.
    TempDir palette("palette");
    writeBytes(palette.path / "Palettes" / "palette.dta", std::string(768, '\0'));
    // The three paths are a directory, a file that does not exist, and an existing file whose
    // extension is in capitals.
    for (const std::string& path :
         {work.path.string(), (work.path / "Eden.sfc").string(), cos("UPPER.COS", "")}) {
        // The palette lies in a second data path, so C1 gets past reading it and reaches the
        // bootstrap check that is tested here.
        r = runNorun({"-g", "c1", "-d", BRAMVEL_SAMPLE_WORLD, "-d", palette.path.string(), "-b", path});
        EXPECT_EQ(r.exitCode, 1) << path;
        // This file exists, so it passes the check for existence and is then taken for a saved
        // world. It is empty and fails later with another message, of which only the heading is
        // compared.
        if (path.ends_with("UPPER.COS"))
            EXPECT_EQ(r.err.rfind(fatal, 0), 0u) << r.err;
        else
            EXPECT_EQ(r.err, fatal + "non-existant bootstrap file provided in C1/C2 mode\n");
    }
}

TEST_F(ProgramTest, RelativeDataPathsSurviveTheChangeOfWorkingDirectory) {
    // The bootstrap runs after start-up has moved into the program's directory.
    writeBytes(work.path / "mine" / "Bootstrap" / "001 Hello" / "hello.cos",
               "DBG: OUTS \"found my bootstrap\"\n");
    // "mine" is relative to the work directory the program was started in. Without "-b" its own
    // Bootstrap folder is used, so the greeting shows that the path still led there after the
    // move.
    ProgramResult r = runNorun({"-g", "c3", "-d", "mine"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("found my bootstrap\n"), std::string::npos) << r.out;

    writeBytes(work.path / "relative.cos", "DBG: OUTS \"relative bootstrap file\"\n");
    // The same holds for a bootstrap path, here in combination with a relative data path.
    r = runNorun({"-g", "c3", "-d", "mine", "-b", "relative.cos"});
    EXPECT_NE(r.out.find("relative bootstrap file\n"), std::string::npos) << r.out << r.err;
}

TEST_F(ProgramTest, PathsWithCommasStayWhole) {
    writeBytes(work.path / "mine, too" / "Bootstrap" / "001 Hello" / "hello.cos",
               "DBG: OUTS \"comma world\"\n");
    std::string script = cos("a,b.cos", "DBG: OUTS \"comma script\"\n");
    // If the option's value were split at the comma, "mine" and " too" would be two data paths,
    // neither of which exists, and the run would fail. The second run checks the same for "-b"
    // with "a,b.cos".
    ProgramResult r = runNorun({"-g", "c3", "-d", (work.path / "mine, too").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("comma world\n"), std::string::npos) << r.out;
    r = runNorun({"-g", "c3", "-d", (work.path / "mine, too").string(), "-b", script});
    EXPECT_NE(r.out.find("comma script\n"), std::string::npos) << r.out << r.err;
}

TEST_F(ProgramTest, FewerThanThreeDataDirectoriesSkipTheAuxiliaryBootstrap) {
    // The script prints one of two lines, depending on the engine variable, so that the decision
    // can be read from the output.
    std::string script = cos("aux.cos", "DOIF EAME \"engine_no_auxiliary_bootstrap_1\" EQ 1\n"
                                        "  DBG: OUTS \"no auxiliary bootstrap\"\nELSE\n"
                                        "  DBG: OUTS \"auxiliary bootstrap\"\nENDI\n");
    // Stays empty; it only raises the number of data directories from two to three.
    TempDir second("second");
    // One data path and the user's own directory.
    ProgramResult r = runNorun({"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD, "-b", script});
    EXPECT_NE(r.out.find("\nno auxiliary bootstrap\n"), std::string::npos) << r.out << r.err;
    // Two data paths and the user's own directory.
    r = runNorun({"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD, "-d", second.path.string(), "-b", script});
    // The line end in front matters: "auxiliary bootstrap" is also the tail of "no auxiliary
    // bootstrap", and without it the wrong branch would match too.
    EXPECT_NE(r.out.find("\nauxiliary bootstrap\n"), std::string::npos) << r.out << r.err;
}

TEST_F(ProgramTest, LanguageComesFromTheOptionElseTheEnvironment) {
    std::string script = cos("lang.cos", "DBG: OUTS LANG\n");
    ProgramResult r = runNorun({"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD, "-b", script, "-l", "de"});
    EXPECT_NE(r.out.find("\nde\n"), std::string::npos) << r.out << r.err;
    setenv("LANGUAGE", "fr_FR:it", 1);
    // Of the list "fr_FR:it" the first entry is taken and shortened to "fr".
    r = runNorun({"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD, "-b", script});
    EXPECT_NE(r.out.find("\nfr\n"), std::string::npos) << r.out << r.err;
    // The variable belongs to the test process and would be handed to the next run as well.
    // Without it the C locale from SetUp names no language, and the program falls back to "en".
    unsetenv("LANGUAGE");
    r = runNorun({"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD, "-b", script});
    EXPECT_NE(r.out.find("\nen\n"), std::string::npos) << r.out << r.err;
}

TEST_F(ProgramTest, MissingDocumentsFolderIsCreated) {
    // Makes sure that the folder found at the end was made by the program and not by the set-up.
    EXPECT_FALSE(fs::exists(home.path / "Documents"));
    ProgramResult r = runNorun({"-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(home.path / "Documents" / "My Games" / "Creatures 3"));
}

namespace {
/// The program running in the background on `arguments`, in the test's work directory.
struct RunningBramvel : RunningProgram {
    RunningBramvel(const std::vector<std::string>& arguments, const fs::path& directory)
        : RunningProgram(BRAMVEL_PROGRAM, arguments, directory) {}
};
} // namespace

TEST_F(ProgramTest, WithoutNorunTheHeadlessEngineRunsUntilInterruptedOrTerminatedAndThenExitsWith0) {
    for (int sent : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sent));
        TempDir runDirectory("run");
        RunningBramvel program({"-k", "null", "-o", "null", "-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD},
                               runDirectory.path);
        // The signal is sent only after this line has appeared, so it meets a program that has
        // finished starting up.
        ASSERT_TRUE(program.waitForOutput("* Done startup.\n", std::chrono::seconds(20)))
            << readBytes(program.output);
        // It runs the world now and does not end by itself.
        EXPECT_FALSE(program.waitFor(std::chrono::milliseconds(500)).has_value())
            << readBytes(program.output);
        kill(program.pid, sent);
        std::optional<int> status = program.waitFor(std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value()) << readBytes(program.output);
        // An ordinary exit shows that the signal was caught and the engine shut itself down. With
        // the default handling the process would have been ended by the signal, and WIFEXITED
        // would be false.
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << readBytes(program.output);
        std::string out = readBytes(program.output);
        EXPECT_EQ(out.find("Told not to run"), std::string::npos);
        EXPECT_EQ(out.find("Fatal"), std::string::npos) << out;
    }
}

TEST_F(ProgramTest, TheDefaultWindowWithoutAnyDisplayEndsWithTheFatalReportNamingTheBackendOption) {
    // Leaves Qt without an X or Wayland display and without a chosen platform plugin such as
    // "offscreen". As no "-k" is given below, the default backend qt is the one that has to open
    // the window.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        unsetenv(name);
    ProgramResult r = run({"-o", "null", "-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // The world started first; the window is what failed.
    EXPECT_NE(r.out.find("* Done startup."), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind(fatal, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("-k null"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, TheDefaultWindowOffscreenRunsUntilTerminatedAndExitsWith0) {
    // Qt's offscreen plugin needs no display, so the default backend can run on a machine without
    // one.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    RunningBramvel program({"-o", "null", "-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD}, work.path);
    ASSERT_TRUE(program.waitForOutput("* Done startup.\n", std::chrono::seconds(20)))
        << readBytes(program.output);
    // The start-up line alone is not enough here, since the test above shows it appearing even
    // when the window fails afterwards. A program that is still running half a second later has
    // got past that point.
    EXPECT_FALSE(program.waitFor(std::chrono::milliseconds(500)).has_value()) << readBytes(program.output);
    kill(program.pid, SIGTERM);
    std::optional<int> status = program.waitFor(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << readBytes(program.output);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << readBytes(program.output);
    EXPECT_EQ(readBytes(program.output).find("Fatal"), std::string::npos);
}

TEST_F(ProgramTest, AScriptThatQuitsEndsTheRunAtTheNextTick) {
    // QUIT does not stop its own script; the run ends at the next tick with exit code 0.
    std::string quitter = cos("quit.cos", "new: simp 1 1 1 \"crate\" 1 0 0\n"
                                          "tick 3\n"
                                          "scrp 1 1 1 9\n"
                                          "    dbg: outs \"quitting\"\n"
                                          "    quit\n"
                                          "    dbg: outs \"still in the script\"\n"
                                          "endm\n");
    std::string sample = BRAMVEL_SAMPLE_WORLD;
    RunningBramvel program({"-k", "null", "-o", "null", "-g", "c3", "-d", sample, "-b",
                            sample + "/Bootstrap/001 World", "-b", quitter},
                           work.path);
    // No signal is sent: the program has to end by itself, through the script, within this time.
    std::optional<int> status = program.waitFor(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << readBytes(program.output);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    std::string out = readBytes(program.output);
    // Must stop the test on failure, because the search result is used as a position in the next
    // statement.
    ASSERT_NE(out.find("* Done startup.\n"), std::string::npos) << out;
    // 16 is the length of "* Done startup." with its line end, so the rest begins on the following
    // line. Exactly two lines may follow; a second firing of the timer would add two more, so the
    // run has to end before that.
    EXPECT_EQ(outputLines(out.substr(out.find("* Done startup.\n") + 16)),
              (std::vector<std::string>{"quitting", "still in the script"}));
}

TEST_F(ProgramTest, WorldWithoutMetaroomIsRefused) {
    std::string script = cos("nothing.cos", "DBG: OUTS \"no map here\"\n");
    // Started without "--norun", which would let a world without a metaroom pass.
    ProgramResult r = run({"-k", "null", "-o", "null", "-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD, "-b", script});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, fatal + "No metarooms found in given bootstrap directories or files\n");
    // The script's output shows that the bootstrap was executed first. Whether there is a metaroom
    // is checked after that and before start-up is reported as done.
    EXPECT_NE(r.out.find("no map here\n"), std::string::npos);
    EXPECT_EQ(r.out.find("* Done startup."), std::string::npos);

    // With the sample world's map script as well, the same world runs.
    RunningBramvel program({"-k", "null", "-o", "null", "-g", "c3", "-d", BRAMVEL_SAMPLE_WORLD, "-b",
                            std::string(BRAMVEL_SAMPLE_WORLD) + "/Bootstrap/001 World", "-b", script},
                           work.path);
    EXPECT_TRUE(program.waitForOutput("* Done startup.\n", std::chrono::seconds(20)))
        << readBytes(program.output);
}

TEST_F(ProgramTest, SampleWorldAgentsRunAHundredTicksWithoutErrors) {
    // A clock agent reports after 100 ticks where the house ball has rolled to.
    std::string clock = cos("clock.cos", "new: simp 1 1 1 \"crate\" 1 0 0\n"
                                         "tick 100\n"
                                         "scrp 1 1 1 9\n"
                                         "    rtar 2 21 1000\n"
                                         "    dbg: outs \"after 100 ticks\"\n"
                                         "    dbg: outv posl\n"
                                         "    targ ownr\n"
                                         "    tick 0\n"
                                         "endm\n");
    std::string sample = BRAMVEL_SAMPLE_WORLD;
    // The world comes first, then its agents, then the clock: the ball needs the rooms, and the
    // clock's script looks for the ball.
    RunningBramvel program({"-k", "null", "-o", "null", "-g", "c3", "-d", sample, "-b",
                            sample + "/Bootstrap/001 World", "-b", sample + "/Bootstrap/002 Agents", "-b",
                            clock},
                           work.path);
    ASSERT_TRUE(program.waitForOutput("after 100 ticks\n", std::chrono::seconds(30)))
        << readBytes(program.output);
    // The position is printed as a separate line after the text. Waiting for its decimals keeps
    // the program from being stopped between the two lines.
    ASSERT_TRUE(program.waitForOutput(".000000\n", std::chrono::seconds(5))) << readBytes(program.output);
    kill(program.pid, SIGTERM);
    program.waitFor(std::chrono::seconds(10));

    std::string out = readBytes(program.output);
    std::string run = out.substr(out.find("* Done startup.\n") + 16);
    std::vector<std::string> runLines = outputLines(run);
    // The clock speaks only once because its script turns back to its owner with "targ ownr" and
    // then stops the timer with "tick 0". Without "targ ownr" the ball found by "rtar" would be
    // the one whose timer is stopped, and the clock would report again. An error message from any
    // agent would also change the count.
    ASSERT_EQ(runLines.size(), 2u) << out; // nothing but the clock's two lines
    EXPECT_EQ(runLines[0], "after 100 ticks");
    EXPECT_GT(std::stof(runLines[1]), 40.0f); // the ball has left its starting place
}
