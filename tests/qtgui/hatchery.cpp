// The hatchery: frames of the omelette sprite as images, the placing of the C2 eggs, the
// picture per game, and the C2 eggs' hover highlight and double-click.
#include "qtgui/qtFixture.h"

#include "backends/qtgui/Hatchery.h"
#include "backends/qtgui/QtBramvel.h"
#include "images/creaturesImage.h"
#include "support/imageWriters.h"
#include "support/tempDir.h"
#include "world/Random.h"

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace qttest;
using namespace testsupport;

namespace {

/// A one-frame 16-bit image of the given pixels.
std::shared_ptr<creaturesImage> hatcherySprite(imageFormat format, uint16_t width, uint16_t height,
                                               const std::vector<uint16_t>& pixels) {
    // The bytes go in low byte first, so the red 0xF800 is stored as 0x00, 0xF8.
    std::vector<uint8_t> bytes;
    for (uint16_t p : pixels) {
        bytes.push_back(uint8_t(p & 0xFF));
        bytes.push_back(uint8_t(p >> 8));
    }
    // The three lists run in parallel, one entry per frame, and must stay equally long; with one
    // entry each, the sprite's frame is number 0.
    return std::make_shared<creaturesImage>("sprite", format, std::vector<std::vector<uint8_t>>{bytes},
                                            std::vector<uint16_t>{width}, std::vector<uint16_t>{height});
}

/// A frame of one colour with a border of another, so that the top-left pixel's colour marks
/// the border as transparent.
Frame16 hatcheryFrame(uint16_t width, uint16_t height, uint16_t inside) {
    // The whole frame starts in full green and the loops then paint over everything but the
    // outermost pixels. A 20 by 24 frame keeps 18 by 22 pixels of the inside colour; one that is
    // two pixels or less in either direction stays all border.
    Frame16 f{width, height, std::vector<uint16_t>(size_t(width) * height, rgb565(0, 63, 0))};
    for (uint16_t y = 1; y + 1 < height; y++)
        for (uint16_t x = 1; x + 1 < width; x++)
            f.pixels[size_t(y) * width + x] = inside;
    return f;
}

/// Sizes of the omelette's frames in these tests: eggs 20 by 24, the highlight 30 by 10.
constexpr uint16_t hatchEggWidth = 20, hatchEggHeight = 24, hatchShineWidth = 30, hatchShineHeight = 10;

// Fixture whose tests lay out picture files in a temporary data directory and then build a window.
// The hatchery is examined straight after window() returns, so the game and the files have to be
// in place before that call.
class HatcheryTest : public QtTest {
protected:
    TempDir data{"hatchery"};
    // Title and text of each message, in the order shown. Warnings and About boxes land in the
    // same list, so a test tells them apart by title.
    std::vector<std::pair<std::string, std::string>> shown;

    void SetUp() override {
        QtTest::SetUp();
        // Assigned after the base set-up so that this value is the one left standing. It replaces
        // the whole list, which keeps picture files from other directories out of the tests.
        world.dataDirectories = {data.path};
    }

    std::unique_ptr<QtBramvel> window() {
        auto w = std::make_unique<QtBramvel>(backend);
        // The recorder captures the fixture and is installed once the constructor has finished, so
        // messages raised during construction do not reach the list, and the window must not
        // outlive the fixture.
        auto record = [this](const QString& title, const QString& text) {
            shown.emplace_back(title.toStdString(), text.toStdString());
        };
        w->showWarning = record;
        w->showAbout = record;
        return w;
    }

    /// A 24-bit bitmap of one colour, blue, green, red.
    void bitmap(const std::string& name, uint32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r) {
        // The pixels are a plain run of triples without row padding: 40 by 30 gives 3600 bytes.
        // The height must not be negative, because the cast to an unsigned size would turn it into
        // an enormous count.
        std::vector<uint8_t> pixels;
        for (size_t i = 0; i < size_t(width) * size_t(height); i++)
            pixels.insert(pixels.end(), {b, g, r});
        writeFile(data.path / name, bmpFile(width, height, 24, pixels));
    }

    /// An omelette sprite of `count` frames: eggs, decorations and the highlight each in a
    /// colour of their own.
    void omelette(unsigned count) {
        std::vector<Frame16> frames;
        // The frame number decides size and colour: 0 to 9 are eggs, 22 is the highlight and the
        // rest are 8 by 6 decorations. Taking the number modulo 32 keeps the blue within its five
        // bits, so frame 40 gets blue 8.
        for (unsigned i = 0; i < count; i++) {
            if (i == 22)
                frames.push_back(hatcheryFrame(hatchShineWidth, hatchShineHeight, rgb565(31, 0, 0)));
            else if (i < 10)
                frames.push_back(hatcheryFrame(hatchEggWidth, hatchEggHeight, rgb565(i, 0, 31)));
            else
                frames.push_back(hatcheryFrame(8, 6, rgb565(0, 0, i % 32)));
        }
        writeFile(data.path / "Applet Data" / "Omelette.s16", s16File(frames));
    }

    // Adds up the comparisons as 0 or 1. Exact equality is fine for the whole numbers used here,
    // and the eggs, whose z is their y inside the nest, stay far below the 1000 and 2000 that are
    // counted.
    static size_t hatcheryItemsAtZ(QGraphicsScene* scene, qreal z) {
        size_t n = 0;
        for (QGraphicsItem* item : scene->items())
            n += item->zValue() == z;
        return n;
    }

    // A hatched egg stays in the list and is merely hidden, so the list's size says nothing about
    // how many are left. An item's visible flag does not depend on the dialog being on screen.
    static size_t visibleHatcheryEggs(const Hatchery& h) {
        size_t n = 0;
        for (EggItem* egg : h.eggs)
            n += egg->isVisible();
        return n;
    }
};

} // namespace

TEST(HatcheryImages, AFrameBecomesAnImageWithItsTopLeftColourTransparent) {
    // The red differs per format because it has to fill the five red bits: the top five bits in
    // 565, one place lower in 555. Half transparency is expected as alpha 128.
    struct Case {
        imageFormat format;
        uint16_t red;
        bool half;
        int alpha;
    };
    const Case cases[] = {
        {if_16bit_565, 0xF800, false, 255},
        {if_16bit_565, 0xF800, true, 128},
        {if_16bit_555, 0x7C00, false, 255},
        {if_16bit_555, 0x7C00, true, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " half " << c.half);
        // The top-left value 0x0001 keys the transparent pixels; the red ones stay.
        auto sprite = hatcherySprite(c.format, 3, 2, {0x0001, c.red, 0x0001, c.red, 0x0001, c.red});
        QImage image = Hatchery::frameToImage(*sprite, 0, c.half);
        ASSERT_EQ(image.width(), 3);
        ASSERT_EQ(image.height(), 2);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                QRgb p = image.pixel(x, y);
                // The pixels alternate between key and red in reading order, so even positions are
                // transparent: (0,0), (2,0) and (1,1) are 0, 2 and 4.
                bool key = (y * 3 + x) % 2 == 0;
                EXPECT_EQ(qAlpha(p), key ? 0 : c.alpha) << x << "," << y;
                // Colour is checked for the red pixels alone, since the colour stored under a
                // fully transparent pixel does not show.
                if (!key) {
                    QColor colour = image.pixelColor(x, y);
                    // Qt widens a 5-bit field by repeating its top bits: 31 is 255.
                    EXPECT_EQ(colour.red(), 255);
                    EXPECT_EQ(colour.green(), 0);
                    EXPECT_EQ(colour.blue(), 0);
                }
            }
    }
}

TEST(HatcheryPlacing, EggsLieInTheNestAtLeastTwentyPixelsApart) {
    const std::vector<QSize> sizes(10, QSize(hatchEggWidth, hatchEggHeight));
    // Fixed seeds make each layout repeatable, so a failing one can be run again from the number
    // in the trace.
    for (uint32_t seed : {1u, 7u, 12345u, 99999u}) {
        SCOPED_TRACE(seed);
        seedRandom(seed);
        std::vector<QPoint> places = Hatchery::placeEggs(sizes);
        ASSERT_EQ(places.size(), sizes.size());
        for (size_t i = 0; i < places.size(); i++) {
            // An x of 0 marks an egg that found no room, as places in the nest start at 80. It is
            // checked first so that such an egg is reported as what it is and not as a range
            // error.
            ASSERT_NE(places[i].x(), 0) << "the nest has room for ten eggs";
            EXPECT_GE(places[i].x(), 80);
            // The egg's own size comes off the far edge, so 20 by 24 eggs have x from 80 to 219
            // and y from 110 to 205.
            EXPECT_LT(places[i].x(), 80 + 160 - hatchEggWidth);
            EXPECT_GE(places[i].y(), 110);
            EXPECT_LT(places[i].y(), 110 + 120 - hatchEggHeight);
            for (size_t j = 0; j < i; j++) {
                double dx = places[i].x() - places[j].x(), dy = places[i].y() - places[j].y();
                // The distance is between top-left corners and is compared squared: offsets of 12
                // and 16 give 144 + 256 = 400 and just pass. Eggs that far apart can still
                // overlap, being 20 by 24.
                EXPECT_GE(dx * dx + dy * dy, 400.0) << "eggs " << j << " and " << i;
            }
        }
    }
}

TEST(HatcheryPlacing, AnEggWithNoRoomLeftGoesToTheLeftEdge) {
    // An egg as large as the nest has exactly one place; the second one finds it taken fifty
    // times and goes to x 0 with the last y tried.
    seedRandom(3);
    std::vector<QPoint> places = Hatchery::placeEggs({QSize(160, 120), QSize(160, 120)});
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], QPoint(80, 110));
    // With a single possible y, the last one tried is 110 whatever the seed.
    EXPECT_EQ(places[1], QPoint(0, 110));
}

TEST_F(HatcheryTest, InTheNewGamesTheDialogIsEmpty) {
    useGame("c3");
    // The picture is there, so it is the game and not a missing file that leaves the dialog empty.
    bitmap("Applet Data/Hatchery.bmp", 40, 30, 0, 0, 255);
    auto w = window();
    EXPECT_EQ(w->hatchery->windowTitle().toStdString(), "Hatchery");
    // Without this attribute Qt leaves the dialog out when it decides whether the last window has
    // closed and the application should quit.
    EXPECT_FALSE(w->hatchery->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(w->hatchery->scene, nullptr);
    EXPECT_EQ(w->hatchery->view, nullptr);
    EXPECT_EQ(w->hatchery->layout(), nullptr);
}

TEST_F(HatcheryTest, WithoutABackgroundBitmapTheDialogIsEmpty) {
    for (const char* game : {"c1", "c2"}) {
        SCOPED_TRACE(game);
        useGame(game);
        // Seventy frames are enough for the C2 nest, so the background is what is missing there.
        omelette(70);
        auto w = window();
        EXPECT_EQ(w->hatchery->scene, nullptr);
        EXPECT_TRUE(w->hatchery->eggs.empty());
    }
}

TEST_F(HatcheryTest, AMissingShortOrBrokenOmeletteLeavesOnlyTheBackground) {
    useGame("c2");
    bitmap("Applet Data/Hatchery.bmp", 300, 250, 0, 128, 0);
    // No file, 40 and 69 frames, then a file whose frame count runs past its end.
    for (int frames : {0, 40, 69, -1}) {
        SCOPED_TRACE(frames);
        // Nothing is written for 0, which therefore has to be the first round, while the directory
        // still has no omelette.
        if (frames > 0)
            omelette(unsigned(frames));
        if (frames < 0)
            writeFile(data.path / "Applet Data" / "Omelette.s16", {1, 0, 0, 0, 200, 0, 7});
        // Each round needs a new window, because the pictures are read while it is being built.
        auto w = window();
        Hatchery* h = w->hatchery;
        ASSERT_NE(h->scene, nullptr);
        EXPECT_EQ(h->omelette, nullptr);
        EXPECT_TRUE(h->eggs.empty());
        ASSERT_EQ(h->scene->items().size(), 1);
        EXPECT_EQ(h->scene->items().front()->pos(), QPointF(0, 0));
        // The dialog is the picture plus 6 pixels each way: 300 by 250 becomes 306 by 256.
        EXPECT_EQ(h->size(), QSize(306, 256));
        EXPECT_EQ(h->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    }
}

TEST_F(HatcheryTest, TheC2NestHoldsTenEggsFourDecorationsAndTheirHighlights) {
    useGame("c2");
    bitmap("Applet Data/Hatchery.bmp", 300, 250, 0, 128, 0);
    omelette(70);
    seedRandom(42);
    auto w = window();
    Hatchery* h = w->hatchery;
    ASSERT_NE(h->omelette, nullptr);
    // The 48 pictures match frames 22 to 69, the highlight first and decorations after it, so an
    // index here is the frame number less 22.
    ASSERT_EQ(h->eggPixmaps.size(), 48u);
    EXPECT_EQ(h->eggPixmaps.front().size(), QSize(hatchShineWidth, hatchShineHeight));
    EXPECT_EQ(h->eggPixmaps[1].size(), QSize(8, 6));
    ASSERT_EQ(h->eggs.size(), 10u);
    // The background, four decorations, and per egg the egg, its highlight and its caption.
    EXPECT_EQ(h->scene->items().size(), 1 + 4 + 10 * 3);
    EXPECT_EQ(hatcheryItemsAtZ(h->scene, 1000), 4u);
    // Ten highlights and ten captions share this level.
    EXPECT_EQ(hatcheryItemsAtZ(h->scene, 2000), 20u);
    for (size_t i = 0; i < h->eggs.size(); i++) {
        EggItem* egg = h->eggs[i];
        EXPECT_EQ(egg->pos(), QPointF(egg->x, egg->y));
        // Using y as z draws an egg lower in the picture over one higher up. The nest ends at y
        // 230, so decorations at 1000 cover the eggs and highlights at 2000 cover both.
        EXPECT_EQ(egg->zValue(), egg->y);
        EXPECT_EQ(egg->pixmap().size(), QSize(hatchEggWidth, hatchEggHeight));
        EXPECT_TRUE(egg->isVisible());
        EXPECT_FALSE(egg->highlight->isVisible());
        EXPECT_FALSE(egg->caption->isVisible());
        for (size_t j = 0; j < i; j++) {
            double dx = egg->x - h->eggs[j]->x, dy = egg->y - h->eggs[j]->y;
            EXPECT_GE(dx * dx + dy * dy, 400.0);
        }
    }
    // Frame 20 is opaque at (150, 93); frame 18 half transparent at (75, 176).
    QGraphicsItem* opaque = h->scene->itemAt(QPointF(153, 95), QTransform());
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->zValue(), 1000);
    // The point is 3 right and 2 down from the frame's corner, inside its border. Qt's default
    // shape for a pixmap item leaves out transparent pixels, so a point on the border would miss
    // it.
    QImage half = static_cast<QGraphicsPixmapItem*>(h->scene->itemAt(QPointF(78, 178), QTransform()))
                      ->pixmap()
                      .toImage();
    EXPECT_EQ(qAlpha(half.pixel(3, 2)), 128);
    EXPECT_EQ(qAlpha(half.pixel(0, 0)), 0);
}

TEST_F(HatcheryTest, HoveringOverAnEggShowsTheHighlightAboveItAndTheCaption) {
    useGame("c2");
    bitmap("Applet Data/Hatchery.bmp", 300, 250, 0, 128, 0);
    omelette(70);
    auto w = window();
    Hatchery* h = w->hatchery;
    ASSERT_EQ(h->eggs.size(), 10u);
    EggItem* egg = h->eggs[4];
    EXPECT_TRUE(egg->acceptHoverEvents());

    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    // The event goes straight to the item, so the test needs neither a visible dialog nor a mouse
    // position.
    h->scene->sendEvent(egg, &enter);
    EXPECT_TRUE(egg->highlight->isVisible());
    EXPECT_TRUE(egg->caption->isVisible());
    EXPECT_EQ(egg->caption->toPlainText().toStdString(), "egg description here");
    EXPECT_EQ(egg->caption->pos(), QPointF(0, 0));
    // The highlight is centred over the egg and stands on its top edge: 10 + x - 15 puts it at x -
    // 5, so its 30 pixels stick out 5 on each side of the egg's 20.
    EXPECT_EQ(egg->highlight->pos(),
              QPointF(hatchEggWidth / 2 + egg->x - hatchShineWidth / 2, egg->y - hatchShineHeight));
    // A pixmap may hand back its image in another pixel format than it was made from, so it is
    // converted before the two are compared.
    EXPECT_EQ(egg->highlight->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              Hatchery::frameToImage(*h->omelette, 22, false));
    EXPECT_EQ(egg->highlight->zValue(), 2000);
    // Only this egg lights up.
    for (EggItem* other : h->eggs) {
        if (other != egg) {
            EXPECT_FALSE(other->highlight->isVisible());
        }
    }

    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    h->scene->sendEvent(egg, &leave);
    EXPECT_FALSE(egg->highlight->isVisible());
    EXPECT_FALSE(egg->caption->isVisible());
}

TEST_F(HatcheryTest, DoubleClickingTheThirdEggHidesItMakesAnEggAndCloses) {
    useGame("c2");
    bitmap("Applet Data/Hatchery.bmp", 300, 250, 0, 128, 0);
    omelette(70);
    auto w = window();
    Hatchery* h = w->hatchery;
    ASSERT_EQ(h->eggs.size(), 10u);
    w->showHatchery();
    ASSERT_TRUE(h->isVisible());

    EggItem* egg = h->eggs[2];
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    // Hovering first puts the highlight and caption on show, so that their absence later is the
    // double-click's doing; no leave event is sent.
    h->scene->sendEvent(egg, &enter);
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    // A new event counts as accepted, so it is ignored first; only then does the check below prove
    // that the egg accepted it. Qt delivers a double-click to an item that takes the press.
    press.ignore();
    h->scene->sendEvent(egg, &press);
    EXPECT_TRUE(press.isAccepted());

    size_t agentsBefore = world.agents.size();
    QGraphicsSceneMouseEvent doubleClick(QEvent::GraphicsSceneMouseDoubleClick);
    doubleClick.setButton(Qt::LeftButton);
    h->scene->sendEvent(egg, &doubleClick);

    EXPECT_FALSE(egg->isVisible());
    EXPECT_FALSE(egg->highlight->isVisible());
    EXPECT_FALSE(egg->caption->isVisible());
    EXPECT_FALSE(h->isVisible());
    // The main window ran its egg script: either an egg came into the world or its error
    // was reported in the egg box.
    bool reported = !shown.empty() && shown.front().first == "Couldn't create egg:";
    EXPECT_TRUE(reported || world.agents.size() > agentsBefore);

    w->showHatchery();
    EXPECT_TRUE(h->isVisible());
    // Reopening shows the same nest and does not refill it, so the hatched egg stays gone.
    EXPECT_EQ(visibleHatcheryEggs(*h), 9u);
}

TEST_F(HatcheryTest, TheC1PictureShowsSixEggsThatDoNotReact) {
    useGame("c1");
    bitmap("hatchery/hatchery.bmp", 320, 240, 0, 0, 128);
    bitmap("hatchery/htchmask.bmp", 320, 40, 128, 0, 255);
    for (int i = 0; i < 6; i++)
        bitmap("hatchery/EGG" + std::to_string(i) + ".bmp", 12, 14, 255, 0, 0);
    auto w = window();
    Hatchery* h = w->hatchery;
    ASSERT_NE(h->scene, nullptr);
    // The six C1 eggs are plain scene items and do not appear in the list of eggs that react.
    EXPECT_TRUE(h->eggs.empty());
    EXPECT_EQ(h->size(), QSize(326, 246));
    ASSERT_EQ(h->scene->items().size(), 1 + 1 + 6);

    std::vector<QPointF> positions;
    // Ascending order runs from the bottom item to the top one: background, mask, then the six
    // eggs, which are thus drawn over the mask. The lookups by index below rely on this order.
    for (QGraphicsItem* item : h->scene->items(Qt::AscendingOrder))
        positions.push_back(item->pos());
    const std::vector<QPointF> expected = {{0, 0},     {0, 168},   {50, 150},  {80, 145},
                                           {110, 150}, {140, 140}, {170, 155}, {200, 150}};
    EXPECT_EQ(positions, expected);

    // The mask's colour (255, 0, 128) is see-through; the egg is not.
    auto* mask = static_cast<QGraphicsPixmapItem*>(h->scene->items(Qt::AscendingOrder)[1]);
    EXPECT_TRUE(mask->pixmap().toImage().hasAlphaChannel() || mask->pixmap().hasAlpha());
    EXPECT_EQ(qAlpha(mask->pixmap().toImage().convertToFormat(QImage::Format_ARGB32).pixel(5, 5)), 0);
    auto* egg = static_cast<QGraphicsPixmapItem*>(h->scene->items(Qt::AscendingOrder)[2]);
    EXPECT_EQ(qAlpha(egg->pixmap().toImage().convertToFormat(QImage::Format_ARGB32).pixel(5, 5)), 255);

    w->showHatchery();
    QGraphicsSceneMouseEvent doubleClick(QEvent::GraphicsSceneMouseDoubleClick);
    doubleClick.setButton(Qt::LeftButton);
    h->scene->sendEvent(egg, &doubleClick);
    EXPECT_TRUE(egg->isVisible());
    EXPECT_TRUE(h->isVisible());
    // An empty list shows that the double-click led to no error message either.
    EXPECT_TRUE(shown.empty());
}
