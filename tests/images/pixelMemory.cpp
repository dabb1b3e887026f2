// Pixel memory blocks and the frames that images keep in them.
#include "images/pixelMemory.h"
#include "images/creaturesImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <stdexcept>

TEST(PixelMemory, NewBlocksAreZeroAndLiveBlocksKeepTheirBytes) {
    // Blocks of many sizes, each filled with its own byte as soon as it is made, while older
    // ones go: a new block must read as zero even where earlier blocks were written and freed,
    // and no block may share bytes with another. The sizes cross huge pages and mappings.
    const size_t sizes[] = {
        1, 0, 15, 64, 4096, 100000, (size_t(2) << 20) + 1, size_t(3) << 20, size_t(20) << 20};
    std::deque<std::pair<pixelBlock, uint8_t>> live;
    uint8_t tag = 0;
    for (int round = 0; round < 6; round++) {
        for (size_t size : sizes) {
            pixelBlock block(size);
            ASSERT_NE(block.data(), nullptr);
            ASSERT_EQ(block.size(), std::max<size_t>(size, 1));
            ASSERT_TRUE(
                std::all_of(block.data(), block.data() + block.size(), [](uint8_t b) { return b == 0; }))
                << "round " << round << ", " << size << " bytes";
            tag = uint8_t(tag % 255 + 1);
            std::fill(block.data(), block.data() + block.size(), tag);
            live.emplace_back(std::move(block), tag);
            if (live.size() > 5)
                live.pop_front();
        }
    }
    for (const auto& [block, byte] : live) {
        EXPECT_TRUE(
            std::all_of(block.data(), block.data() + block.size(), [b = byte](uint8_t x) { return x == b; }))
            << block.size() << " bytes";
    }
}

TEST(PixelMemory, MovingABlockMovesItsBytes) {
    pixelBlock a(100);
    a.data()[99] = 7;
    const uint8_t* at = a.data();
    pixelBlock b(std::move(a));
    EXPECT_EQ(b.data(), at);
    EXPECT_EQ(b.data()[99], 7);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    pixelBlock c(10);
    c = std::move(b);
    EXPECT_EQ(c.data(), at);
    EXPECT_EQ(c.size(), 100u);
}

TEST(PixelMemory, FrameViewsBehaveAsTheVectorsTheyReplace) {
    creaturesImage image("frames", if_8bit, {{1, 2, 3, 4}, {}, {1, 2, 3, 4}}, {2, 0, 4}, {2, 0, 1});
    EXPECT_EQ(image.data(0), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_NE(image.data(0), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_NE(image.data(0), (std::vector<uint8_t>{1, 2, 3, 5}));
    EXPECT_EQ(image.data(0), image.data(2));
    EXPECT_NE(image.data(0).data(), image.data(2).data()) << "each frame has bytes of its own";
    EXPECT_NE(image.data(0), image.data(1));
    EXPECT_TRUE(image.data(1).empty());
    EXPECT_EQ(image.data(0).at(3), 4);
    EXPECT_THROW(image.data(0).at(4), std::out_of_range);
    EXPECT_THROW(image.data(1).at(0), std::out_of_range);
    std::vector<uint8_t> copy = image.data(2);
    EXPECT_EQ(copy, (std::vector<uint8_t>{1, 2, 3, 4}));
}
