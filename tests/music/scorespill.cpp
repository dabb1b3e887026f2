// scorespill, run as the built program on generated MNG files.
#include "support/byteFiles.h"
#include "support/bytes.h"
#include "support/mngWriter.h"
#include "support/runProgram.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// The program runs with dir as its current directory, so relative arguments and the output
// directory are resolved inside it.
ProgramResult scorespill(const TempDir& dir, const std::vector<std::string>& arguments) {
    return runProgram(SCORESPILL_PROGRAM, arguments, dir.path);
}

std::vector<std::string> entriesOf(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order. Sorting compares bytes, so Zap.wav comes before
    // alpha.wav.
    std::sort(names.begin(), names.end());
    return names;
}

/// The WAV file scorespill writes for these sample bytes.
std::string wavBytes(const std::string& data) {
    // The size after RIFF leaves out the first 8 bytes of the file, so it is the 44-byte header
    // minus 8 plus the data. The format is PCM with one 16-bit channel: 22050 values of 2 bytes
    // make 44100 bytes a second.
    return "RIFF" + le32(static_cast<uint32_t>(data.size() + 36)) + "WAVEfmt " + le32(16) + le16(1) +
           le16(1) + le32(22050) + le32(44100) + le16(2) + le16(16) + "data" +
           le32(static_cast<uint32_t>(data.size())) + data;
}

// Each distinct wave name takes a sample in order of first appearance: alpha takes 0, Zap takes 1,
// and the repeats take none. That order differs from the sorted order of the output, so a mix-up
// of the two would show. One line ends in CR LF and the others in LF, which shows whether the text
// is copied unchanged.
const std::string spillScript = "// music\r\n"
                                "Track(Theme) { LoopLayer(L) { Wave(alpha) Wave(Zap) Wave(alpha) } }\n"
                                "Track(Other) { AleotoricLayer(A) { Voice { Wave(Zap) } } }\n";

/// Samples 0 and 1 are named by the script; sample 2 is not.
std::vector<std::string> spillSamples() {
    // The 1000 bytes step by 13 modulo 256 and so run through every byte value, zero included;
    // output cut at a zero byte would differ.
    std::string first(1000, '\0'), second = "\x01\x80\xff\x7f";
    for (size_t i = 0; i < first.size(); i++)
        first[i] = static_cast<char>(i * 13);
    return {first, second, "unused"};
}

} // namespace

TEST(Scorespill, WantsExactlyOneExistingInput) {
    TempDir dir;
    for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"a.mng", "b.mng"}}) {
        ProgramResult r = scorespill(dir, arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "syntax: scorespill filename\n");
        EXPECT_EQ(r.out, "");
    }
    // The message quotes the name and puts a backslash before each quote and backslash in it.
    ProgramResult r = scorespill(dir, {"my \"odd\"\\name.mng"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "File \"my \\\"odd\\\"\\\\name.mng\" doesn't exist\n");
    EXPECT_TRUE(entriesOf(dir.path).empty());
}

TEST(Scorespill, UnpacksTheScriptAndOneWavePerNameIntoTheCurrentDirectory) {
    TempDir dir;
    const auto samples = spillSamples();
    // The input lies in a subdirectory, while the results are expected under the input's stem in
    // the current directory.
    writeBytes(dir.path / "in" / "music.mng", mngFileBytes(spillScript, samples));
    // a second run writes the same files again into the directory the first one made
    for (int run = 0; run < 2; run++) {
        ProgramResult r = scorespill(dir, {"in/music.mng"});
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, 0);
        // byte order of the names: capitals first
        EXPECT_EQ(r.out, "music/music.txt\nmusic/Zap.wav\nmusic/alpha.wav\n");
        EXPECT_EQ(entriesOf(dir.path / "music"),
                  (std::vector<std::string>{"Zap.wav", "alpha.wav", "music.txt"}));
        EXPECT_EQ(readBytes(dir.path / "music" / "music.txt"), spillScript);
        // the first distinct wave name took sample 0
        EXPECT_EQ(readBytes(dir.path / "music" / "alpha.wav"), wavBytes(samples[0]));
        EXPECT_EQ(readBytes(dir.path / "music" / "Zap.wav"), wavBytes(samples[1]));
    }
    std::string wav = readBytes(dir.path / "music" / "alpha.wav");
    ASSERT_EQ(wav.size(), 1044u);
    EXPECT_EQ(wav.substr(4, 4), le32(1036));
    EXPECT_EQ(wav.substr(40, 4), le32(1000));
}

TEST(Scorespill, TheScriptTextEndsAtItsFirstZeroByte) {
    TempDir dir;
    // The length of 20 is 8 + 1 + 11 characters and must be given, as a string made from the bare
    // literal would itself end at the zero.
    writeBytes(dir.path / "cut.mng", mngFileBytes(std::string("// kept\n\0// not kept", 20), {}));
    ProgramResult r = scorespill(dir, {"cut.mng"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "cut/cut.txt\n");
    EXPECT_EQ(readBytes(dir.path / "cut" / "cut.txt"), "// kept\n");
}

TEST(Scorespill, AFileThatCannotBeReadCreatesNothing) {
    TempDir dir;
    struct Case {
        std::string bytes;
        std::string err;
    };
    const Case cases[] = {
        {mngFileBytes("Track(T) {\n}", {}), "syntax error, unexpected '}'\n"},
        {mngFileBytes("Track(T) { LoopLayer(L) { Wave(a) Wave(b) } }", {"ab"}), "ran out of samples\n"},
        {mngFileBytes("Track(T) { FadeIn(Pan) }", {}), "wah, pan in variable node confused me\n"},
        {"", "open failed\n"},
        {std::string(15, '\0'), "MNG file bad.mng: the header needs 16 bytes, the file has 15\n"},
    };
    // Reading has to succeed as a whole before anything is made: even the case that runs out of
    // samples at its second wave leaves no directory behind.
    for (const Case& c : cases) {
        writeBytes(dir.path / "bad.mng", c.bytes);
        ProgramResult r = scorespill(dir, {"bad.mng"});
        EXPECT_EQ(r.exitCode, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(entriesOf(dir.path), std::vector<std::string>{"bad.mng"}) << c.err;
    }
    // A directory of the stem's name that was there before keeps what it held.
    writeBytes(dir.path / "bad" / "bad.txt", "mine");
    // bad.mng still holds the 15 bytes of the last case, so this run fails as well.
    ProgramResult r = scorespill(dir, {"bad.mng"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(entriesOf(dir.path / "bad"), std::vector<std::string>{"bad.txt"});
    EXPECT_EQ(readBytes(dir.path / "bad" / "bad.txt"), "mine");
}

TEST(Scorespill, AnOutputFileThatCannotBeOpenedIsReportedAndTheRestWritten) {
    TempDir dir;
    const auto samples = spillSamples();
    writeBytes(dir.path / "music.mng", mngFileBytes(spillScript, samples));
    // a directory where a wave file should go cannot be opened as a file
    fs::create_directories(dir.path / "music" / "Zap.wav");
    // The failed name is printed like the others. alpha.wav comes after Zap.wav, so its contents
    // show that the program went on after the failure.
    ProgramResult r = scorespill(dir, {"music.mng"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Couldn't open output file \"music/Zap.wav\"\n");
    EXPECT_EQ(r.out, "music/music.txt\nmusic/Zap.wav\nmusic/alpha.wav\n");
    EXPECT_EQ(readBytes(dir.path / "music" / "alpha.wav"), wavBytes(samples[0]));
    EXPECT_EQ(readBytes(dir.path / "music" / "music.txt"), spillScript);
}

TEST(Scorespill, AStemNamingAFileIsNoOutputDirectory) {
    TempDir dir;
    // With the input in its own directory, the name music is free for a plain file in the current
    // one.
    writeBytes(dir.path / "in" / "music.mng", mngFileBytes(spillScript, spillSamples()));
    writeBytes(dir.path / "music", "a file");
    ProgramResult r = scorespill(dir, {"in/music.mng"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Couldn't create output directory \"music\"\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readBytes(dir.path / "music"), "a file");
}
