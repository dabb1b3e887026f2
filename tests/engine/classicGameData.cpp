// The older games' data: the C1 palette, the C1 translations and the C2 word lists read from
// generated program files.
#include "engine/classicGameData.h"
#include "backends/null/NullBackend.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "fileformats/peFile.h"
#include "world/World.h"

#include "support/peWriter.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

/// A backend that keeps the palette it is handed.
class PaletteBackend : public NullBackend {
public:
    // Copies 768 bytes into the test's own vector, so the checks don't depend on how long the
    // engine keeps its buffer. A vector that is still empty means the engine handed over no
    // palette.
    void setPalette(const uint8_t* colours) override { received.assign(colours, colours + 768); }
    std::vector<uint8_t> received;
};

// Language ids stored with the resources. They let one program file hold the same string block
// twice, once for each language.
constexpr uint32_t english = 2057, german = 1031;

/// A string-table block whose sixth string is the word list.
std::string wordTable(const std::string& words) {
    // The five empty strings only hold places. A Windows string block has 16 strings, so in block
    // 14, which starts at id 13 * 16 = 208, the sixth string is id 213.
    return stringTableData({"", "", "", "", "", words});
}

// These tests drive the global engine and world, so what a load leaves behind would reach the next
// test without the TearDown below.
struct ClassicDataTest : testing::Test {
    TempDir data{"classicdata"};
    std::shared_ptr<PaletteBackend> backend = std::make_shared<PaletteBackend>();

    void SetUp() override {
        world.dataDirectories = {data.path};
        engine.backend = backend;
    }
    void TearDown() override {
        world.dataDirectories.clear();
        engine.backend.reset();
        engine.palette.reset();
        engine.exefile.reset();
        engine.wordlist.clear();
        engine.wordtranslations.clear();
        engine.gametype.clear();
        engine.version = 0;
        engine.language = "en";
    }

    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before a load reads them. The parent directory is made first because a stream can't create
    // "Palettes" itself. Writing the same name again replaces the old content.
    void writeFile(const std::string& name, const std::string& bytes) {
        fs::create_directories((data.path / name).parent_path());
        std::ofstream(data.path / name, std::ios::binary) << bytes;
    }
    void writeExe(const std::vector<PeResourceEntry>& resources) {
        writeFile("Creatures2.exe", buildPe(resources).bytes);
    }

    /// Loads the game's data as start-up does and gives what it printed.
    std::string load(const std::string& gametype, const std::string& language) {
        // The version follows from the game type: "c1" gives 1, "c2" gives 2 and anything else,
        // such as "cv", gives 3. Both are set before the load, together with the language.
        engine.gametype = gametype;
        engine.version = gametype == "c1" ? 1 : gametype == "c2" ? 2 : 3;
        engine.language = language;
        testing::internal::CaptureStdout();
        try {
            engine.loadClassicGameData();
        } catch (...) {
            // The capture has to end on the error path too. GoogleTest allows one stdout capture
            // at a time, so a test that catches the error and loads again would otherwise abort at
            // its next CaptureStdout.
            testing::internal::GetCapturedStdout();
            throw;
        }
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST_F(ClassicDataTest, C1PaletteIsWidenedToEightBitsAndHandedToTheBackend) {
    // Each byte is multiplied by four: 63 becomes 252, 1 becomes 4 and 32 becomes 128. The first
    // and last positions are set to show that the whole range is converted, and the tail shows
    // that bytes after the 768th are neither used nor reported.
    std::string file(768, '\0');
    file[0] = 63;
    file[1] = 1;
    file[767] = 32;
    writeFile("Palettes/palette.dta", file + "ignored tail");
    EXPECT_EQ(load("c1", "en"), "") << "a whole palette needs no word";
    ASSERT_EQ(backend->received.size(), 768u);
    EXPECT_EQ(backend->received[0], 252);
    EXPECT_EQ(backend->received[1], 4);
    EXPECT_EQ(backend->received[767], 128);
    EXPECT_EQ(engine.palette[0], 252);
}

TEST_F(ClassicDataTest, ShortC1PaletteLeavesTheRestBlack) {
    // Six bytes of 0x3f, which is 63, fill indexes 0 to 5 with 252. Index 6 is the first one the
    // file doesn't cover.
    writeFile("Palettes/palette.dta", std::string(6, '\x3f'));
    // The expected warning takes its path from the same lookup, so the comparison doesn't depend
    // on how the path is spelled.
    const std::string path = world.findDataFile("Palettes/palette.dta");
    EXPECT_EQ(load("c1", "en"), "Warning: the C1 palette " + path +
                                    " holds 6 of its 768 bytes; the missing colours are black.\n");
    ASSERT_EQ(backend->received.size(), 768u);
    EXPECT_EQ(backend->received[5], 252);
    EXPECT_EQ(backend->received[6], 0);
    EXPECT_EQ(backend->received[767], 0);
}

TEST_F(ClassicDataTest, MissingC1PaletteIsFatal) {
    // The second round puts a directory where the palette file belongs. A path that merely exists
    // must give the same error as no path at all, and in both rounds the error has to come before
    // the backend receives anything.
    for (bool asDirectory : {false, true}) {
        if (asDirectory)
            fs::create_directories(data.path / "Palettes/palette.dta");
        try {
            load("c1", "en");
            FAIL() << "no error";
        } catch (creaturesException& e) {
            EXPECT_STREQ(e.what(), "Couldn't find C1 palette data!");
        }
        EXPECT_TRUE(backend->received.empty());
    }
}

TEST_F(ClassicDataTest, C1TranslationsExistForTheFiveLanguagesOnly) {
    writeFile("Palettes/palette.dta", std::string(768, '\0'));
    load("c1", "fr");
    EXPECT_EQ(engine.translateWord("sleep"), "se-reposer");
    EXPECT_EQ(engine.translateWord("push"), "pousser");
    // A word without a translation comes back unchanged.
    EXPECT_EQ(engine.translateWord("jump"), "jump");
    EXPECT_EQ(engine.wordtranslations.size(), 14u);
    EXPECT_FALSE(engine.wordtranslations.contains("jump")) << "translating never adds a word";

    // The order matters. English and Portuguese come after languages that do fill the table, so
    // the empty table after the loop shows that a load drops the translations of the one before.
    const std::pair<const char*, const char*> samples[] = {{"de", "raste"},  {"it", "riposa"},
                                                           {"nl", "rusten"}, {"es", "descansar"},
                                                           {"en", "sleep"},  {"pt", "sleep"}};
    for (auto [language, sleep] : samples) {
        SCOPED_TRACE(language);
        load("c1", language);
        EXPECT_EQ(engine.translateWord("sleep"), sleep);
    }
    EXPECT_TRUE(engine.wordtranslations.empty());
}

TEST_F(ClassicDataTest, C2GermanListTranslatesTheEnglishWordsItCovers) {
    // Words are paired by their position in the two lists: "come" with "komm" and "drop" with
    // "lass". The German list ends there, so "get" and "left" have no partner and stay English,
    // which leaves two translations.
    writeExe({{6, 14, english, wordTable("come|drop|get|left|")}, {6, 14, german, wordTable("komm|lass|")}});
    EXPECT_EQ(load("c2", "de"), "");
    EXPECT_EQ(engine.wordlist, (std::vector<std::string>{"komm", "lass"}));
    EXPECT_EQ(engine.translateWord("drop"), "lass");
    EXPECT_EQ(engine.translateWord("left"), "left");
    EXPECT_EQ(engine.wordtranslations.size(), 2u);
    ASSERT_NE(engine.exefile, nullptr) << "the program file stays open for the debug tools";
}

TEST_F(ClassicDataTest, C2WithoutTheLanguagesTableFallsBackToEnglish) {
    // Only the English block exists. Asking for German warns and then uses the English words,
    // while "en" and "pt" read the English block directly and print nothing.
    writeExe({{6, 14, english, wordTable("come|drop|")}});
    EXPECT_EQ(load("c2", "de"), "Warning: Couldn't load word list (couldn't find resource)!\n");
    EXPECT_EQ(engine.wordlist, (std::vector<std::string>{"come", "drop"}));
    EXPECT_TRUE(engine.wordtranslations.empty());

    for (const char* language : {"en", "pt"}) {
        EXPECT_EQ(load("c2", language), "") << language;
        EXPECT_EQ(engine.wordlist, (std::vector<std::string>{"come", "drop"}));
        EXPECT_TRUE(engine.wordtranslations.empty());
    }
}

TEST_F(ClassicDataTest, C2ProblemsOnlyWarn) {
    struct Case {
        const char* name;
        // The fixture is passed in because the table's lambdas capture nothing.
        std::function<void(ClassicDataTest&)> prepare;
        std::string warning;
    };
    const Case cases[] = {
        {"no program file", [](ClassicDataTest&) {},
         "Warning: Couldn't load word list (couldn't find Creatures2.exe)!\n"},
        {"not a program file", [](ClassicDataTest& t) { t.writeFile("Creatures2.exe", "MZ"); },
         "Warning: Couldn't load word list (couldn't understand PE file \"{exe}\" (not a PE file?))!\n"},
        {"no English table",
         [](ClassicDataTest& t) {
             // The block number is 15 instead of 14, so the file is valid but the lookup finds no
             // word list.
             t.writeExe({{6, 15, english, wordTable("x|")}});
         },
         "Warning: Couldn't load word list (couldn't find resource)!\n"},
        {"table too small",
         [](ClassicDataTest& t) {
             // The length is given explicitly because the literal contains zero bytes. The four
             // bytes are one string in the block's format, a 16-bit length of 1 and the 16-bit
             // character "x", so the data ends long before the sixth string.
             t.writeExe({{6, 14, english, std::string("\x01\x00x\x00", 4)}});
         },
         "Warning: Couldn't load word list (string table too small)!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the program file of the case before. On the first round there is none, which
        // remove reports by its result and not by an exception.
        fs::remove(data.path / "Creatures2.exe");
        c.prepare(*this);
        std::string warning = c.warning;
        // The directory differs from run to run, so the table holds a five-character marker that
        // is replaced by the real path here.
        if (size_t at = warning.find("{exe}"); at != std::string::npos)
            warning.replace(at, 5, world.findDataFile("Creatures2.exe"));
        EXPECT_EQ(load("c2", "en"), warning);
        EXPECT_TRUE(engine.wordlist.empty());
        EXPECT_TRUE(engine.wordtranslations.empty());
    }
}

TEST_F(ClassicDataTest, ResourceOutsideTheFileOnlyWarns) {
    PeImage image = buildPe({{6, 14, english, wordTable("come|")}});
    // The data entry's size field: make the resource reach far past the end of the file.
    image.bytes[image.dataEntries[0] + 4] = '\xff';
    // The size is a little-endian 32-bit number. With its three low bytes at 0xff it is at least
    // 16,777,215, far more than the generated file holds.
    image.bytes[image.dataEntries[0] + 5] = '\xff';
    image.bytes[image.dataEntries[0] + 6] = '\xff';
    writeFile("Creatures2.exe", image.bytes);
    std::string printed = load("c2", "en");
    // Compares only the start of the output, since the reason in the brackets isn't fixed by this
    // test.
    EXPECT_EQ(printed.rfind("Warning: Couldn't load word list (", 0), 0u) << printed;
    EXPECT_TRUE(engine.wordlist.empty());
}

TEST_F(ClassicDataTest, C2eGamesLoadNothing) {
    // Both older games' files are present and readable, so the empty results come from the game
    // type and not from missing data.
    writeFile("Palettes/palette.dta", std::string(768, '\x3f'));
    writeExe({{6, 14, english, wordTable("come|")}});
    for (const char* game : {"c3", "cv", "sm"}) {
        EXPECT_EQ(load(game, "de"), "");
        EXPECT_TRUE(backend->received.empty());
        EXPECT_EQ(engine.palette, nullptr);
        EXPECT_EQ(engine.exefile, nullptr);
        EXPECT_TRUE(engine.wordlist.empty());
    }
}

TEST(WordList, WordsEndWithABarAndTheTextAfterTheLastIsDropped) {
    // A bar ends a word instead of separating two. The doubled bar therefore gives an empty word,
    // which keeps its place in the list, and "three" has no bar after it and is lost.
    EXPECT_EQ(splitWordList("one|two||three"), (std::vector<std::string>{"one", "two", ""}));
    EXPECT_EQ(splitWordList("|"), std::vector<std::string>{""});
    EXPECT_TRUE(splitWordList("").empty());
    EXPECT_TRUE(splitWordList("no bar").empty());
}
