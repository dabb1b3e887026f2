// Readers of C1 and C2 COB agent packages.
//
// C1 package (little-endian, no magic):
//   0  2 version (unused)         2  2 quantity available      4  4 expiration month
//   8  4 expiration day          12  4 expiration year        16  2 object script count o
//   18 2 install script count i  20  4 quantity used
//   24 o strings (object scripts), i strings (install scripts), 4 picture width w, 4 picture height h,
//      2 unused, w x h picture bytes, string (package name)
//   C1 string: 1 length byte (255: a 16-bit length follows), then the bytes; the text ends at a zero.
//
// C2 package:
//   0  4 magic "cob2", then blocks to the end of the file: 4 type, 4 size, size bytes of data.
//   "agnt": 2 quantity remaining, 4 last usage, 4 reuse interval, 1 use-by day, 1 use-by month,
//           2 use-by year, 12 unused, strings name, description, install script, remove script,
//           2 event script count n, n strings, 2 dependency count d, d x (2 type, string name),
//           2 thumbnail width w, 2 thumbnail height h, w x h 16-bit pixels
//   "auth": 1 day, 1 month, 2 year, 1 version, 1 revision, strings name, e-mail, URL, comments
//   "file": 2 file type, 4 unused, 4 file size s, string name, s bytes of contents
//   C2 string: bytes up to a zero byte.
#include "fileformats/cobFile.h"

#include "fileformats/ByteReader.h"
#include "fileformats/creaturesException.h"
#include "fileformats/fileLookup.h"

#include <cstring>
#include <fmt/format.h>
#include <fstream>

namespace {

std::string readCobString(ByteReader& in) {
    uint32_t length = in.u8();
    if (length == 255)
        length = in.u16le();
    std::string text = in.string(length);
    return text.substr(0, text.find('\0'));
}

std::vector<std::string> readCobStrings(ByteReader& in, uint16_t count, std::string_view what) {
    in.require(count, what); // every string takes at least its length byte
    std::vector<std::string> strings;
    for (uint16_t i = 0; i < count; i++)
        strings.push_back(readCobString(in));
    return strings;
}

/// Loads a block for the time a decoder reads it, leaving it as it was found.
class blockHold {
public:
    explicit blockHold(c2CobBlock& block) : block(block), wasLoaded(block.isLoaded()) {
        if (!wasLoaded)
            block.load();
    }
    ~blockHold() {
        if (!wasLoaded)
            block.free();
    }

private:
    c2CobBlock& block;
    bool wasLoaded;
};

/// Checked reads from a loaded block's data; a read past its end throws naming the block.
class blockCursor {
public:
    explicit blockCursor(const c2CobBlock& block) : block(block), data(block.getBuffer()) {}

    size_t position() const { return pos; }
    void need(uint64_t count, std::string_view what) const {
        if (count > data.size() - pos)
            fail(fmt::format("{} ({} bytes) would run past the end of the block", what, count));
    }
    uint8_t u8() {
        need(1, "field");
        return data[pos++];
    }
    uint16_t u16() {
        need(2, "field");
        uint16_t value = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return value;
    }
    uint32_t u32() {
        need(4, "field");
        uint32_t value = uint32_t(data[pos]) | (uint32_t(data[pos + 1]) << 8) |
                         (uint32_t(data[pos + 2]) << 16) | (uint32_t(data[pos + 3]) << 24);
        pos += 4;
        return value;
    }
    void skip(size_t count) {
        need(count, "field");
        pos += count;
    }
    std::string readCobCString() {
        const void* zero = std::memchr(data.data() + pos, 0, data.size() - pos);
        if (!zero)
            fail("Failed to read string.");
        size_t end = static_cast<const uint8_t*>(zero) - data.data();
        std::string text(reinterpret_cast<const char*>(data.data()) + pos, end - pos);
        pos = end + 1;
        return text;
    }
    [[noreturn]] void fail(std::string_view message) const { block.fail(message, block.getOffset() + pos); }

private:
    const c2CobBlock& block;
    const std::vector<uint8_t>& data;
    size_t pos = 0;
};

} // namespace

c1CobFile::c1CobFile(std::istream& stream, const std::string& displayName) {
    ByteReader in(stream, displayName);
    in.u16le(); // version
    quantityAvailable = in.u16le();
    expirationMonth = in.u32le();
    expirationDay = in.u32le();
    expirationYear = in.u32le();
    uint16_t objectCount = in.u16le();
    uint16_t installCount = in.u16le();
    quantityUsed = static_cast<uint16_t>(in.u32le());
    objectScripts = readCobStrings(in, objectCount, "object scripts");
    installScripts = readCobStrings(in, installCount, "install scripts");
    pictureWidth = in.u32le();
    pictureHeight = in.u32le();
    in.u16le();
    uint64_t pixels = uint64_t(pictureWidth) * pictureHeight;
    in.require(pixels, "picture");
    picture = in.bytes(pixels);
    name = readCobString(in);
}

void c2CobBlock::fail(std::string_view message, uint64_t fileOffset) const {
    throw creaturesException(
        fmt::format("{} ({}, \"{}\" block at offset 0x{:x})", message, parent.getName(), type, fileOffset));
}

void c2CobBlock::load() {
    if (offset + size > parent.getFileSize())
        fail("Failed to read block.", offset);
    std::istream& in = parent.getStream();
    in.clear();
    if (!in.seekg(static_cast<std::streamoff>(offset)))
        fail("Failed to seek to block offset.", offset);
    data.resize(size);
    if (!in.read(reinterpret_cast<char*>(data.data()), size)) {
        data = {};
        fail("Failed to read block.", offset);
    }
    loaded = true;
}

void c2CobBlock::free() {
    data = {};
    loaded = false;
}

c2CobFile::c2CobFile(std::unique_ptr<std::istream> in, std::string displayName)
    : stream(std::move(in)), name(std::move(displayName)) {
    ByteReader reader(*stream, name);
    fileSize = reader.size();
    if (fileSize < 4 || reader.string(4) != "cob2")
        throw creaturesException("bad magic of C2 COB file \"" + name + "\"");
    while (reader.tell() < fileSize) {
        uint64_t header = reader.tell();
        if (reader.remaining() < 8)
            throw creaturesException(
                fmt::format("C2 COB block header cut short ({}, offset 0x{:x})", name, header));
        std::string type = reader.string(4);
        uint32_t size = reader.u32le();
        uint64_t offset = reader.tell();
        blocks.push_back(std::make_unique<c2CobBlock>(*this, type, size, offset));
        // A block whose data runs past the end is listed; loading it reports it.
        reader.seek(std::min(offset + size, fileSize));
    }
}

std::unique_ptr<c2CobFile> c2CobFile::open(const std::filesystem::path& path) {
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in)
        throw creaturesException("couldn't open COB file \"" + path.string() + "\"");
    return std::make_unique<c2CobFile>(std::move(in), path.string());
}

c2CobAgentBlock::c2CobAgentBlock(c2CobBlock& block) {
    blockHold hold(block);
    blockCursor in(block);
    quantityremaining = in.u16();
    lastusage = in.u32();
    reuseinterval = in.u32();
    usebyday = in.u8();
    usebymonth = in.u8();
    usebyyear = in.u16();
    in.skip(12);
    name = in.readCobCString();
    description = in.readCobCString();
    installscript = in.readCobCString();
    removescript = in.readCobCString();

    uint16_t scriptCount = in.u16();
    in.need(scriptCount, "event scripts"); // each takes at least its zero byte
    for (uint16_t i = 0; i < scriptCount; i++)
        script.push_back(in.readCobCString());

    uint16_t dependencyCount = in.u16();
    in.need(uint64_t(dependencyCount) * 3, "dependencies");
    for (uint16_t i = 0; i < dependencyCount; i++) {
        deptype.push_back(in.u16());
        dep.push_back(toLowerCase(in.readCobCString()));
    }

    thumbnailwidth = in.u16();
    thumbnailheight = in.u16();
    uint64_t pixels = uint64_t(thumbnailwidth) * thumbnailheight;
    in.need(pixels * 2, "thumbnail");
    thumbnail.resize(pixels);
    for (uint16_t& pixel : thumbnail)
        pixel = in.u16();
}

c2CobAuthorBlock::c2CobAuthorBlock(c2CobBlock& block) {
    blockHold hold(block);
    blockCursor in(block);
    daycreated = in.u8();
    monthcreated = in.u8();
    yearcreated = in.u16();
    version = in.u8();
    revision = in.u8();
    authorname = in.readCobCString();
    authoremail = in.readCobCString();
    authorurl = in.readCobCString();
    authorcomments = in.readCobCString();
}

c2CobFileBlock::c2CobFileBlock(c2CobBlock& block) : block(block) {
    blockHold hold(block);
    blockCursor in(block);
    filetype = in.u16();
    in.skip(4);
    filesize = in.u32();
    filename = toLowerCase(in.readCobCString());
    contentsOffset = static_cast<uint32_t>(in.position());
    in.need(filesize, "file contents");
}

const uint8_t* c2CobFileBlock::getFileContents() {
    if (!block.isLoaded())
        block.load();
    return block.getBuffer().data() + contentsOffset;
}
