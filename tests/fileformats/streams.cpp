// spanstream, mmapifstream, fileReadBuffer and whole-stream reads.
#include "fileformats/streams.h"
#include "fileformats/ByteReader.h"
#include "fileformats/creaturesException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// A brace list adds no terminating zero, so sizeof gives 9; a string literal would give 10 and
// shift the end-relative seeks below.
const unsigned char nine[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};

// Hands out its bytes through the get area and cannot seek, like a pipe.
class unseekableBuf : public std::streambuf {
public:
    explicit unseekableBuf(std::string bytes) : bytes(std::move(bytes)) {
        // this-> is needed: a plain "bytes" here names the parameter, which has already been moved
        // from. The base class's underflow and seek functions just fail, so reading ends with the
        // get area.
        setg(this->bytes.data(), this->bytes.data(), this->bytes.data() + this->bytes.size());
    }

private:
    std::string bytes;
};

struct TempFile {
    fs::path path;
    explicit TempFile(const std::string& contents) {
        // The process id keeps test programs running side by side apart, and the counter separates
        // files within one process.
        path = fs::temp_directory_path() /
               ("bramvel-stream-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        // The unnamed stream is closed at the end of this statement, so the contents are on disk
        // before a test opens the path.
        std::ofstream(path, std::ios::binary) << contents;
    }
    ~TempFile() { fs::remove(path); }
    static inline int counter = 0;
};
} // namespace

// A request for 10 of 9 bytes is refused as a whole: gcount is 0, not 9, and the position stays,
// so after clear() the same nine bytes can still be read.
TEST(Spanstream, OverlongReadReadsNothingAndRecovers) {
    spanstream s(nine, sizeof nine);
    char buffer[10] = {};
    s.read(buffer, 10);
    EXPECT_FALSE(s);
    EXPECT_EQ(s.gcount(), 0);
    s.clear();
    s.read(buffer, 9);
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(buffer, 9), "abcdefghi");
}

TEST(Spanstream, SeeksAnywhereAndReadsEndOfFileOutside) {
    spanstream s(nine, sizeof nine);
    // Lands at offset 109 and counts as a success; only the read that follows reports the end.
    s.seekg(100, std::ios::end);
    EXPECT_TRUE(s);
    EXPECT_EQ(s.get(), std::char_traits<char>::eof());

    // The failed get() set failbit as well as eofbit, and seekg does nothing while failbit is set.
    s.clear();
    s.seekg(-4, std::ios::end);
    char buffer[4];
    s.read(buffer, 4);
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(buffer, 4), "fghi");

    // Offset 2 plus 1 is 3, the 'd'; a relative seek starts from where the last seek went.
    s.seekg(2, std::ios::beg);
    s.seekg(1, std::ios::cur);
    EXPECT_EQ(s.get(), 'd');
}

// A byte 0xff widened as a signed char would become -1 and be mistaken for end of file.
TEST(Spanstream, BytesAboveSevenBitsReadUnsigned) {
    const unsigned char high[] = {0xff, 0x80};
    spanstream s(high, 2);
    EXPECT_EQ(s.get(), 0xff);
    EXPECT_EQ(s.peek(), 0x80);
}

TEST(Spanstream, VectorConstructorSpansTheVectorsData) {
    std::vector<unsigned char> bytes = {1, 2, 3};
    spanstream s(bytes);
    EXPECT_EQ(readWholeStream(s), std::string("\x01\x02\x03", 3));
}

TEST(Mmapifstream, MissingFileFailsWithoutMapping) {
    mmapifstream s("/nonexistent/bramvel/file");
    EXPECT_TRUE(s.fail());
    EXPECT_EQ(s.mappedBase(), nullptr);
}

// mmap refuses a length of zero, so an empty file has a null base and reads as ended at once.
TEST(Mmapifstream, EmptyFileMapsNothing) {
    TempFile empty("");
    mmapifstream s(empty.path.string());
    EXPECT_EQ(s.mappedBase(), nullptr);
    EXPECT_EQ(s.get(), std::char_traits<char>::eof());
}

TEST(Mmapifstream, ReadsTheWholeFileInPlace) {
    // The length is given because the first byte is zero; without it the string would be empty.
    std::string contents("\x00\x01zlib\xff", 7);
    TempFile file(contents);
    mmapifstream s(file.path.string());
    ASSERT_NE(s.mappedBase(), nullptr);
    EXPECT_EQ(s.fileSize(), 7u);
    EXPECT_EQ(readWholeStream(s), contents);
}

TEST(ReadWhole, FileAndStreamKeepEveryByte) {
    // The \r\n and the inner zero show that neither newline translation nor C string handling
    // touches the bytes.
    std::string contents("line\r\nnext\0zero", 15);
    TempFile file(contents);
    EXPECT_EQ(readWholeFile(file.path), contents);
    // A missing file gives the same result as an empty one, so callers can't tell them apart here.
    EXPECT_EQ(readWholeFile("/nonexistent/bramvel/file"), "");

    spanstream s(nine, sizeof nine);
    // Reading starts at the current position, not at the beginning, so the 'a' taken here is
    // missing from the result.
    s.get();
    EXPECT_EQ(readWholeStream(s), "bcdefghi");
}

TEST(ReadWhole, StreamsThatCannotSeekOrStandPastTheEnd) {
    // More than 64 KiB, with a distinct last byte, so a result cut off after a first chunk would
    // show.
    std::string contents(70000, 'x');
    contents[0] = '\0';
    contents.back() = 'y';
    unseekableBuf pipe(contents);
    std::istream piped(&pipe);
    piped.get();
    EXPECT_EQ(readWholeStream(piped), contents.substr(1));
    EXPECT_EQ(readWholeStream(piped), "");

    spanstream s(nine, sizeof nine);
    // Position 20 lies past the 9 bytes, where "end minus position" would be negative; the result
    // must be empty.
    s.seekg(20, std::ios::beg);
    EXPECT_EQ(readWholeStream(s), "");
    // There is no clear() before this seek, so the empty read must not have left failbit set.
    s.seekg(7, std::ios::beg);
    EXPECT_EQ(readWholeStream(s), "hi");
    EXPECT_EQ(readWholeStream(s), "");
}

TEST(ByteReader, ReadsLittleEndianFields) {
    const unsigned char data[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xff};
    spanstream s(data, sizeof data);
    ByteReader r(s, "fields.bin");
    EXPECT_EQ(r.u16le(), 0x1234);
    EXPECT_EQ(r.u32le(), 0x12345678u);
    EXPECT_EQ(r.remaining(), 1u);
    EXPECT_EQ(r.u8(), 0xff);
}

TEST(ByteReader, ShortReadNamesFileAndOffset) {
    const unsigned char data[] = {1, 2, 3};
    spanstream s(data, sizeof data);
    ByteReader r(s, "short.bin");
    // Moves to offset 2 with one byte left, which gives the offset in the message.
    r.u16le();
    try {
        r.u32le();
        FAIL() << "read past the end";
    } catch (creaturesException& e) {
        EXPECT_STREQ(e.what(), "read (4 bytes) runs past the end of the file in short.bin (offset 0x2)");
    }
    EXPECT_THROW(r.seek(4), creaturesException);
    // Still measured from offset 2: neither the failed read nor the refused seek has moved the
    // position, so one byte is available and two are not.
    EXPECT_THROW(r.require(2, "table"), creaturesException);
    EXPECT_NO_THROW(r.require(1, "table"));
}

TEST(FileReadBuffer, EachReadGivesExactlyThatFilesBytes) {
    // Longer files before shorter ones, and one large enough to make the buffer grow: each
    // read gives the file's own bytes, never what an earlier file left in the buffer.
    std::string large(3 << 20, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 4096 makes neighbouring 4 KiB stretches
    // differ, so a misplaced piece shows.
    for (size_t i = 0; i < large.size(); i++)
        large[i] = char(i * 7 + i / 4096);
    const std::string contents[] = {std::string(5000, 'a') + "end", std::string("sh\0rt", 5), large,
                                    std::string(100, 'b'), "x"};
    fileReadBuffer buffer;
    for (const std::string& c : contents) {
        SCOPED_TRACE(c.size());
        TempFile file(c);
        ASSERT_TRUE(buffer.read(file.path.string()));
        ASSERT_EQ(buffer.size(), c.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), c);
    }
}

TEST(FileReadBuffer, MissingEmptyOrUnreadableFilesGiveNoBytes) {
    fileReadBuffer buffer;
    TempFile some("abc"), empty("");
    // The last path is a directory, which may open but can't be read as a file.
    const std::string paths[] = {"/nonexistent/bramvel/file", empty.path.string(),
                                 fs::temp_directory_path().string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // Fills the buffer before each failure, so a size or contents left over from this file
        // would be noticed.
        ASSERT_TRUE(buffer.read(some.path.string()));
        EXPECT_FALSE(buffer.read(path));
        EXPECT_EQ(buffer.size(), 0u);
    }
    ASSERT_TRUE(buffer.read(some.path.string()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), "abc");
}
