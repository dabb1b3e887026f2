// The MNG file reader: header and sample table, declaration maps, sample assignment and dumps.
#include "music/mngTestFiles.h"

#include "support/bytes.h"
#include "support/errors.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace testsupport;
using namespace mngtest;

// Writes small MNG files into a temporary directory and loads them, mostly through loadScript, so
// the tests work on bytes they made themselves. The earlier tests compare the loaded fields, the
// maps filled from the script and the sample numbers handed to wave names. The last ones damage
// the file and expect an MNGFileException with its exact text. Sample pointers lead into the
// mapping of the file, so they are read only while the MNGFile is alive.
TEST(MngFile, ReadsTheHeaderSamplesAndScript) {
    TempDir dir;
    const std::string script = "// only a comment";
    auto file = loadScript(dir, script, {sampleOf(1000, 'a'), sampleOf(6, 'b'), ""});
    EXPECT_EQ(file->name, (dir.path / "test.mng").string());
    EXPECT_EQ(file->numSamples, 3);
    // The script follows 12 bytes and a table of eight bytes per sample, so its offset moves with
    // the number of samples.
    EXPECT_EQ(file->scriptOffset, 12 + 8 * 3);
    EXPECT_EQ(file->scriptEnd, file->scriptOffset + static_cast<int32_t>(script.size()));
    EXPECT_EQ(file->scriptLength, static_cast<int32_t>(script.size()));
    // One character more than scriptLength is compared: the loaded copy ends in a zero that the
    // length does not count.
    EXPECT_EQ(std::string(file->script.get(), script.size() + 1), script + '\0');
    ASSERT_EQ(file->samples.size(), 3u);
    const std::pair<int32_t, char> expected[] = {{1000, 'a'}, {6, 'b'}, {0, 0}};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(file->samples[i].length, expected[i].first) << i;
        // The length is passed along because sample bytes are raw data with no terminating zero.
        // The third sample is empty and must still have an entry of its own.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->samples[i].data), expected[i].first),
                  sampleOf(expected[i].first, expected[i].second))
            << i;
    }
    // the samples point into the mapping of the file
    const auto* base = static_cast<const unsigned char*>(file->stream->mappedBase());
    // From the sample's position come the four-byte block length, the skipped block and eight more
    // bytes, the last four of which hold the data length.
    EXPECT_EQ(file->samples[0].data, base + file->scriptEnd + 4 + mngSkippedBlockBytes + 8);
}

TEST(MngFile, TracksAreKeyedInLowerCaseEffectsAsWritten) {
    TempDir dir;
    auto file = loadScript(dir, "Effect(Echo) { Stage { Pan(1) } }\n"
                                "Track(Ambient1) { FadeIn(1) }");
    EXPECT_EQ(file->tracks.count("ambient1"), 1u);
    EXPECT_EQ(file->tracks.count("Ambient1"), 0u);
    // Only the key is lowered; the node keeps the spelling of the script, which dumps print.
    EXPECT_EQ(file->tracks.at("ambient1")->name, "Ambient1");
    EXPECT_EQ(file->effects.count("Echo"), 1u);
    EXPECT_EQ(file->effects.count("echo"), 0u);
}

TEST(MngFile, ALaterDeclarationReplacesAnEarlierOne) {
    TempDir dir;
    auto file = loadScript(dir, "Track(Theme) { FadeIn(1) }\n"
                                "Effect(E) { Stage { Pan(1) } }\n"
                                "Track(THEME) { FadeIn(2) }\n"
                                "Effect(E) { Stage { Pan(2) } }\n"
                                "Effect(e) { Stage { Pan(3) } }\n"
                                "Variable(v, 1) Variable(v, 2)");
    ASSERT_EQ(file->tracks.size(), 1u);
    // Theme and THEME fall on the same key, so the second declaration wins with its own spelling
    // and value. E and e are different effect keys and both remain.
    EXPECT_EQ(file->tracks.at("theme")->dump(), "Track(THEME) { \nFadeIn(2.000000)\n}\n");
    ASSERT_EQ(file->effects.size(), 2u);
    EXPECT_EQ(file->effects.at("E")->dump(), "Effect(E) { \nStage { \nPan(2.000000)\n}\n\n}\n");
    EXPECT_EQ(file->variables.at("v")->dump(), "Variable(v, 2.000000)");
}

TEST(MngFile, DumpsEffectsThenTracksUnderTheirKeys) {
    TempDir dir;
    auto file = loadScript(dir, "Track(T) { FadeIn(1) }\nEffect(E) { Stage { Pan(1) } }\n"
                                "Track(a) { FadeOut(1) }\nEffect(B) { Stage { Delay(1) } }");
    // The script declares T, E, a, B, but each map is walked in key order. The label in front is
    // the key, so track T appears under t and after a.
    EXPECT_EQ(file->dump(), "B Effect(B) { \nStage { \nDelay(1.000000)\n}\n\n}\n\n"
                            "E Effect(E) { \nStage { \nPan(1.000000)\n}\n\n}\n\n"
                            "a Track(a) { \nFadeOut(1.000000)\n}\n\n"
                            "t Track(T) { \nFadeIn(1.000000)\n}\n\n");
}

TEST(MngFile, WaveNamesTakeSamplesInTheOrderTheyFirstOccur) {
    TempDir dir;
    std::string script;
    // Thirty declarations without waves come first and must use up no sample numbers: zeta still
    // gets 0.
    for (int i = 0; i < 30; i++)
        script += "Effect(E" + std::to_string(i) + ") { Stage { Pan(1) } }\n";
    script +=
        "Track(First) { LoopLayer(L) { Wave(zeta) Wave(zeta) } }\n"
        "Track(Second) { AleotoricLayer(A) { Voice { Wave(Alpha) } Voice { Wave(zeta) Wave(alpha) } } }\n";
    auto file = loadScript(dir, script, {sampleOf(2), sampleOf(4), sampleOf(6), sampleOf(8)});
    // wave names are compared case-sensitively
    EXPECT_EQ(file->sampleIndices, (std::map<std::string, int32_t>{{"zeta", 0}, {"Alpha", 1}, {"alpha", 2}}));
    // Five waves carry three different names. A repeated name gets its earlier number again, so
    // one of the four samples is still free.
    EXPECT_EQ(file->nextSample, 3);
    // Takes the second voice of the layer, whose waves are zeta, first seen in another track, and
    // alpha.
    const auto& voice = dynamic_cast<const MNGVoiceNode&>(
        *dynamic_cast<const MNGLayer&>(*file->tracks.at("second")->children[0]).children[1]);
    EXPECT_EQ(dynamic_cast<const MNGWaveNode&>(*voice.children[0]).sampleIndex, 0);
    EXPECT_EQ(dynamic_cast<const MNGWaveNode&>(*voice.children[1]).sampleIndex, 2);
    EXPECT_EQ(file->getSampleForName("Alpha"), 1);
    // Asking for an unknown name is not a plain lookup: it hands out the next number. This takes
    // 3, the last of the four samples, so one more new name has to throw, while a known name such
    // as Alpha uses up nothing.
    EXPECT_EQ(file->getSampleForName("new"), 3);
    EXPECT_EQ(errorOf<MNGFileException>([&] { file->getSampleForName("another"); }), "ran out of samples");
}

TEST(MngFile, ListsItsSamplesOnStandardOutput) {
    TempDir dir;
    auto file = loadScript(dir, "// none", {sampleOf(10), sampleOf(0), sampleOf(4)});
    testing::internal::CaptureStdout();
    file->dumpSamples();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::string expected;
    for (const MNGSample& sample : file->samples) {
        char line[100];
        // How %p prints a pointer is up to the C library, so the expected line is made with the
        // same format instead of fixed text.
        std::snprintf(line, sizeof line, "Position: \"%p\" Length: %i\n",
                      static_cast<const void*>(sample.data), sample.length);
        expected += line;
    }
    EXPECT_EQ(out, expected);
    // The expected text is built from the loaded lengths and would agree with wrong ones too; this
    // checks one length against the number given above.
    EXPECT_NE(out.find("\" Length: 10\n"), std::string::npos);
}

TEST(MngFile, AFileThatCannotBeMappedFailsToOpen) {
    TempDir dir;
    // The file exists but has no bytes to map, and must give the same error as a missing one.
    writeBytes(dir.path / "empty.mng", "");
    for (const std::string name : {"missing.mng", "empty.mng"}) {
        try {
            MNGFile file((dir.path / name).string());
            ADD_FAILURE() << name << " loaded";
        } catch (const MNGFileException& e) {
            EXPECT_STREQ(e.what(), "open failed") << name;
            // The failure comes before any script is read, so there is no script line to report.
            EXPECT_EQ(e.line, 0);
        }
    }
}

TEST(MngFile, RejectsAHeaderThatPointsOutsideTheFile) {
    TempDir dir;
    // a well-formed file of 78 bytes: 2 samples, the table up to 28, the script from 28 to 36, sample 0
    // at 36 (data length at 50, 4 data bytes from 54), sample 1 at 58 (data length at 72, 2 data bytes
    // from 76)
    const std::string good = mngFileBytes("// hello", {sampleOf(4), sampleOf(2)});
    // The patch offsets and the sizes quoted in the messages below rest on this layout, so a
    // change in the file builder should stop the test here.
    ASSERT_EQ(good.size(), 78u);
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // Patches a copy, so a case has a single damaged word. Values are given unsigned but read back
    // as signed: 0xffffffff is reported as -1.
    auto patched = [&](size_t offset, uint32_t value) {
        std::string bytes = good;
        patch32(bytes, offset, value);
        return bytes;
    };
    const std::string name = (dir.path / "bad.mng").string();
    // The limits are tight where they can be. Nine samples need 12 + 9 * 8 = 84 bytes of 78;
    // position 76 leaves two bytes where the block length needs four; data length 3 from 76 would
    // end at 79. The huge count times eight does not fit in 32 bits, so the check has to hold
    // without wrapping round.
    const Case cases[] = {
        {"short header", good.substr(0, 12), "the header needs 16 bytes, the file has 12"},
        {"negative count", patched(0, 0xffffffff), "sample count -1 is negative"},
        {"huge count", patched(0, 0x7fffffff),
         "sample table of 2147483647 samples runs past the end of the file (size 78)"},
        {"table past the end", patched(0, 9),
         "sample table of 9 samples runs past the end of the file (size 78)"},
        {"truncated table", good.substr(0, 20),
         "sample table of 2 samples runs past the end of the file (size 20)"},
        {"script offset past the end", patched(4, 79), "script offset 79 lies outside the file (size 78)"},
        {"negative script offset", patched(4, 0xfffffff0),
         "script offset -16 lies outside the file (size 78)"},
        {"script end before offset", patched(4, 37), "script end 36 lies before the script offset 37"},
        {"sample position past the end", patched(mngSamplePositionOffset(1), 76),
         "sample 1 position 76 lies outside the file (size 78)"},
        {"negative sample position", patched(mngSamplePositionOffset(1), 0x80000000),
         "sample 1 position -2147483648 lies outside the file (size 78)"},
        {"block length past the end", patched(36, 60),
         "sample 0 block length 60 runs past the end of the file (size 78)"},
        {"negative block length", patched(58, 0xfffffff8), "sample 1 block length -8 is negative"},
        {"data length past the end", patched(72, 3),
         "sample 1 data length 3 runs past the end of the file (size 78)"},
        {"huge data length", patched(50, 0x7fffffff),
         "sample 0 data length 2147483647 runs past the end of the file (size 78)"},
        {"negative data length", patched(72, 0xffffffff),
         "sample 1 data length -1 runs past the end of the file (size 78)"},
        {"file cut in the last sample", good.substr(0, 77),
         "sample 1 data length 2 runs past the end of the file (size 77)"},
    };
    for (const Case& c : cases) {
        writeBytes(name, c.bytes);
        // The message starts with the path, which is why all cases are written to the same name.
        EXPECT_EQ(errorOf<MNGFileException>([&] { MNGFile file(name); }),
                  "MNG file " + name + ": " + c.message)
            << c.what;
    }

    // the script may end where the sample table does, and at the very end of a file without samples
    writeBytes(name, mngFileBytes("", {}));
    // An empty script passes the bounds checks, so the complaint comes from the parser and has no
    // file name in front.
    EXPECT_EQ(
        errorOf<MNGFileException>([&] { MNGFile file(name); }),
        "syntax error, unexpected $end, expecting MNG_Variable or MNG_Effect or MNG_Track or MNG_comment");
    std::string scriptEndPastFile = mngFileBytes("// x", {});
    // Without samples, the word at 12 holds the script end. The file has 20 bytes, so 21 is the
    // smallest value that lies outside it.
    patch32(scriptEndPastFile, 12, 21);
    writeBytes(name, scriptEndPastFile);
    EXPECT_EQ(errorOf<MNGFileException>([&] { MNGFile file(name); }),
              "MNG file " + name + ": script end 21 lies outside the file (size 20)");
}
