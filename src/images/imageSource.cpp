// Checked access to the bytes of one image file.
#include "images/imageSource.h"

#include "fileformats/creaturesException.h"
#include "fileformats/streams.h"
#include "images/creaturesImage.h"

#include <fmt/format.h>

// Reduces any input stream to one pointer and length: a spanstream's memory is borrowed and must
// outlive this object, while other streams are copied into owned, and failures all go through one
// message format.
imageSource::imageSource(std::istream& in, std::string formatName, std::string imageName)
    : kind(std::move(formatName)), filename(std::move(imageName)) {
    if (auto* span = dynamic_cast<spanstream*>(&in)) {
        base = span->spanData();
        length = span->spanSize();
        return;
    }
    std::string whole = readWholeStream(in);
    owned.assign(whole.begin(), whole.end());
    base = owned.data();
    length = owned.size();
}

// Comparing with what remains avoids overflow, since decoded never passes the limit. With 1000 MiB
// counted, 24 MiB more is accepted and 25 MiB throws, leaving the count unchanged.
void imageSource::budget(uint64_t bytes, std::string_view what) {
    if (bytes > creaturesImage::maxDecodedBytes - decoded)
        throw creaturesException(fmt::format("{}: {} would take the image past {} MiB of pixels in {}", kind,
                                             what, creaturesImage::maxDecodedBytes >> 20, filename));
    decoded += bytes;
}

void imageSource::fail(std::string_view message, uint64_t offset) const {
    throw creaturesException(fmt::format("{}: {} in {} (offset 0x{:x})", kind, message, filename, offset));
}

void imageSource::failOutside(uint64_t offset, uint64_t count, std::string_view what) const {
    fail(fmt::format("{} ({} bytes) lies outside the file of {} bytes", what, count, length), offset);
}
