// The hatchery's C2 sprite counts as missing unless it holds every frame the hatchery reads.
#include "qtgui/qtFixture.h"

#include "backends/qtgui/omelette.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

using namespace qttest;

namespace {

class OmeletteTest : public QtTest {
protected:
    std::vector<std::filesystem::path> savedDirectories = world.dataDirectories;
    void TearDown() override {
        world.dataDirectories = savedDirectories;
        QtTest::TearDown();
    }
};

/// An s16 sprite of `count` frames, frame i being i + 1 pixels wide.
std::vector<uint8_t> omeletteSprite(uint16_t count) {
    std::vector<testsupport::Frame16> frames;
    for (uint16_t i = 0; i < count; i++) {
        uint16_t width = uint16_t(i + 1);
        frames.push_back({width, 2, std::vector<uint16_t>(size_t(width) * 2, uint16_t(0xf800 + i))});
    }
    return testsupport::s16File(frames);
}

TEST_F(OmeletteTest, ASpriteWithFewerThanSeventyFramesCountsAsMissing) {
    testsupport::TempDir data("omelette");
    world.dataDirectories = {data.path};
    EXPECT_EQ(openOmelette(), nullptr) << "no file";

    const std::pair<uint16_t, bool> cases[] = {{0, false},  {1, false}, {40, false},
                                               {69, false}, {70, true}, {71, true}};
    for (const auto& [count, taken] : cases) {
        SCOPED_TRACE(count);
        testsupport::writeFile(data.path / "Applet Data" / "Omelette.s16", omeletteSprite(count));
        std::shared_ptr<creaturesImage> sprite = openOmelette();
        ASSERT_EQ(sprite != nullptr, taken);
        if (taken) {
            EXPECT_EQ(sprite->numframes(), count);
            EXPECT_EQ(sprite->width(69), 70);
        }
    }

    // A file the reader refuses counts as missing too, so that the hatchery window never throws.
    testsupport::writeFile(data.path / "Applet Data" / "Omelette.s16", {1, 0, 0});
    EXPECT_EQ(openOmelette(), nullptr);
}

} // namespace
