// The pixel memory arena: blocks handed out in order from huge-page mappings, with a count of
// live blocks on each huge page so that pages go back to the system once nothing uses them.
#include "images/pixelMemory.h"

#include "fileformats/pageMemory.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {
/// Small blocks share mappings of this size; a larger block gets a mapping of its own.
constexpr size_t pixelChunkBytes = size_t(64) << 20;
/// Every block starts on a cache line.
constexpr size_t pixelBlockAlignment = 64;
} // namespace

/// One mapping. Memory is handed out from its start to its end and never twice, so every
/// block is memory nobody has written since the mapping was made or the page discarded:
/// zero. `users[p]` counts the live blocks on huge page p; a page whose count falls to zero
/// is discarded.
class pixelChunk {
public:
    explicit pixelChunk(size_t bytes)
        : base(static_cast<uint8_t*>(mapHugePages(bytes))), size(bytes), users(bytes / hugePageBytes) {}
    ~pixelChunk() { unmapHugePages(base, size); }
    pixelChunk(const pixelChunk&) = delete;
    pixelChunk& operator=(const pixelChunk&) = delete;

    void take(size_t offset, size_t length) {
        std::lock_guard<std::mutex> hold(lock);
        for (size_t p = offset / hugePageBytes; p <= (offset + length - 1) / hugePageBytes; p++)
            users[p]++;
    }

    void release(size_t offset, size_t length) {
        std::lock_guard<std::mutex> hold(lock);
        const size_t first = offset / hugePageBytes, last = (offset + length - 1) / hugePageBytes;
        // Unused pages in a row go back in one call.
        size_t runStart = 0, runLength = 0;
        for (size_t p = first; p <= last; p++) {
            if (--users[p] == 0) {
                if (runLength == 0)
                    runStart = p;
                runLength++;
                continue;
            }
            if (runLength > 0)
                discardPages(base + runStart * hugePageBytes, runLength * hugePageBytes);
            runLength = 0;
        }
        if (runLength > 0)
            discardPages(base + runStart * hugePageBytes, runLength * hugePageBytes);
    }

    uint8_t* const base;
    const size_t size;

private:
    std::mutex lock;
    std::vector<uint32_t> users;
};

namespace {
/// The mapping that small blocks are currently cut from, shared by every image.
struct pixelArena {
    std::mutex lock;
    std::shared_ptr<pixelChunk> current;
    size_t used = 0;

    static pixelArena& instance() {
        static pixelArena arena;
        return arena;
    }
};
} // namespace

pixelBlock::pixelBlock(size_t wanted) {
    length = std::max<size_t>(wanted, 1);
    const size_t rounded = (length + pixelBlockAlignment - 1) / pixelBlockAlignment * pixelBlockAlignment;
    size_t offset = 0;
    if (rounded > pixelChunkBytes / 4) {
        // Large enough to be worth a mapping of its own, which goes as soon as the block does.
        chunk = std::make_shared<pixelChunk>((rounded + hugePageBytes - 1) / hugePageBytes * hugePageBytes);
    } else {
        pixelArena& arena = pixelArena::instance();
        std::lock_guard<std::mutex> hold(arena.lock);
        if (!arena.current || arena.current->size - arena.used < rounded) {
            arena.current = std::make_shared<pixelChunk>(pixelChunkBytes);
            arena.used = 0;
        }
        chunk = arena.current;
        offset = arena.used;
        arena.used += rounded;
    }
    chunk->take(offset, length);
    bytes = chunk->base + offset;
}

pixelBlock::~pixelBlock() {
    release();
}

pixelBlock::pixelBlock(pixelBlock&& other) noexcept
    : chunk(std::move(other.chunk)), bytes(std::exchange(other.bytes, nullptr)),
      length(std::exchange(other.length, 0)) {}

pixelBlock& pixelBlock::operator=(pixelBlock&& other) noexcept {
    if (this != &other) {
        release();
        chunk = std::move(other.chunk);
        bytes = std::exchange(other.bytes, nullptr);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

void pixelBlock::release() {
    if (!chunk)
        return;
    unpoisonBytes(bytes, length);
    // The last user of a mapping unmaps it whole; discarding its pages first would be wasted.
    if (chunk.use_count() > 1)
        chunk->release(static_cast<size_t>(bytes - chunk->base), length);
    chunk.reset();
    bytes = nullptr;
    length = 0;
}
