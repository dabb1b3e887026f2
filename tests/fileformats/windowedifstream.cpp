// windowedifstream: reads, seeks and positions across and outside its window.
#include "fileformats/windowedifstream.h"
#include "fileformats/ByteReader.h"

#include "support/byteFiles.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::writeBytes;

namespace {
/// 200,000 bytes, each the low byte of its offset times 7, so that any misplaced byte shows.
std::string pattern() {
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>((i * 7) & 0xff);
    return bytes;
}
} // namespace

TEST(WindowedIfstream, ReadsEveryByteInPlaceWhereverItSeeks) {
    TempDir dir;
    std::string bytes = pattern();
    auto path = writeBytes(dir.path / "data.bin", bytes);
    windowedifstream in(path.string());
    ASSERT_TRUE(in);

    // across the first window's end
    std::string part(100, '\0');
    in.seekg(65536 - 50);
    in.read(part.data(), 100);
    ASSERT_TRUE(in);
    EXPECT_EQ(part, bytes.substr(65536 - 50, 100));
    EXPECT_EQ(in.tellg(), 65536 + 50);

    // backwards, outside the current window
    in.seekg(10);
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[10]));
    in.seekg(-1, std::ios::cur);
    EXPECT_EQ(in.tellg(), 10);

    // a read larger than the window, then a small one after it
    std::string large(150000, '\0');
    in.seekg(1000);
    in.read(large.data(), 150000);
    ASSERT_TRUE(in);
    EXPECT_EQ(large, bytes.substr(1000, 150000));
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[151000]));

    in.seekg(-4, std::ios::end);
    part.resize(4);
    in.read(part.data(), 4);
    EXPECT_EQ(part, bytes.substr(bytes.size() - 4));
}

TEST(WindowedIfstream, ReadsPastTheEndFailAndSeeksBeforeTheStartAreRefused) {
    TempDir dir;
    auto path = writeBytes(dir.path / "short.bin", "abc");
    windowedifstream in(path.string());
    char buffer[8];
    in.read(buffer, 8);
    EXPECT_FALSE(in);
    EXPECT_EQ(in.gcount(), 3);

    in.clear();
    in.seekg(100);
    EXPECT_TRUE(in);
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());

    in.clear();
    in.seekg(-1, std::ios::beg);
    EXPECT_FALSE(in);
}

TEST(WindowedIfstream, AMissingFileSetsFailbit) {
    windowedifstream in("/nonexistent/bramvel/file");
    EXPECT_TRUE(in.fail());
}

TEST(WindowedIfstream, ServesTheCheckedReader) {
    TempDir dir;
    auto path = writeBytes(dir.path / "fields.bin", std::string("\x34\x12\x78\x56\x34\x12", 6));
    windowedifstream in(path.string());
    ByteReader reader(in, "fields.bin");
    EXPECT_EQ(reader.size(), 6u);
    EXPECT_EQ(reader.u16le(), 0x1234);
    EXPECT_EQ(reader.u32le(), 0x12345678u);
    EXPECT_THROW(reader.u8(), std::exception);
}
