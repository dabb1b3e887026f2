// Memory for decoded pixels: zeroed blocks cut from large mappings of huge pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class pixelChunk;

/// One block of pixel memory, zeroed when it is made and handed back when it goes. Blocks
/// come from mappings of transparent huge pages shared by many images, so decoding into
/// fresh memory costs a page fault per 2 MiB rather than per 4 KiB; a block's pages go back
/// to the system as soon as no block uses them. Any thread may destroy a block.
class pixelBlock {
public:
    pixelBlock() = default;
    /// At least one byte; throws std::bad_alloc when no memory can be mapped.
    explicit pixelBlock(size_t wanted);
    ~pixelBlock();
    pixelBlock(pixelBlock&& other) noexcept;
    pixelBlock& operator=(pixelBlock&& other) noexcept;

    uint8_t* data() { return bytes; }
    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }

private:
    void release();

    std::shared_ptr<pixelChunk> chunk;
    uint8_t* bytes = nullptr;
    size_t length = 0;
};
