// The hatchery dialog: the C1 picture with its six eggs, the C2 nest with ten eggs placed at
// random from the omelette sprite, and the C2 eggs' hover highlight and double-click.
#include "backends/qtgui/Hatchery.h"

#include "backends/qtgui/QtBramvel.h"
#include "backends/qtgui/omelette.h"
#include "engine/Engine.h"
#include "images/creaturesImage.h"
#include "images/imageGallery.h"
#include "world/Random.h"
#include "world/World.h"

#include <QBitmap>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>


namespace {

/// A bitmap from the data directories with the pixels of one colour made transparent; null
/// when the file is missing or unreadable.
QPixmap hatcheryBitmap(const std::string& name, const QColor& transparent) {
    std::string path = world.findDataFile(name);
    if (path.empty())
        return {};
    QPixmap pixmap(QString::fromStdString(path));
    if (!pixmap.isNull())
        pixmap.setMask(pixmap.createMaskFromColor(transparent, Qt::MaskInColor));
    return pixmap;
}

} // namespace

// An early return, for a c2e game or a missing background picture, leaves an empty dialog whose
// scene and view are null. Otherwise the scene must exist before buildC1 or buildC2 adds items to
// it.
Hatchery::Hatchery(QtBramvel* parent) : QDialog(parent), mainWindow(parent) {
    setWindowTitle(tr("Hatchery"));
    // An open hatchery thus does not keep the application running once its other windows have
    // closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    eggPixmaps.resize(omeletteFrames - firstEggPixmap);

    std::string background;
    if (engine.version == 1)
        background = "hatchery/hatchery.bmp";
    else if (engine.version == 2)
        background = "Applet Data/Hatchery.bmp";
    else
        return;
    std::string path = world.findDataFile(background);
    if (path.empty())
        return;

    QPixmap picture(QString::fromStdString(path));
    resize(picture.width() + 6, picture.height() + 6);
    scene = new QGraphicsScene(this);
    view = new QGraphicsView(scene, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Added first, so later items with the same z value are drawn on top of it.
    scene->addPixmap(picture)->setPos(0, 0);

    if (engine.version == 1)
        buildC1();
    else
        buildC2();
}

// Each bitmap that cannot be loaded is skipped on its own. The mask picture is added before the
// eggs and so lies behind them. These are plain pictures without any reaction to the pointer.
void Hatchery::buildC1() {
    QPixmap mask = hatcheryBitmap("hatchery/htchmask.bmp", QColor(255, 0, 128));
    if (!mask.isNull())
        scene->addPixmap(mask)->setPos(0, 168);

    // The index ties a place to its file: EGG0.bmp goes to (50, 150), EGG5.bmp to (200, 150).
    static const QPoint places[] = {{50, 150}, {80, 145}, {110, 150}, {140, 140}, {170, 155}, {200, 150}};
    for (int i = 0; i < 6; i++) {
        QPixmap egg = hatcheryBitmap("hatchery/EGG" + std::to_string(i) + ".bmp", QColor(0, 255, 0));
        if (!egg.isNull())
            scene->addPixmap(egg)->setPos(places[i]);
    }
}

// Without the sprite the dialog shows just the background. The egg pictures must be converted
// before any EggItem is made, because its constructor takes the highlight from the first of them.
void Hatchery::buildC2() {
    omelette = openOmelette();
    if (!omelette)
        return;

    // Frame 22 becomes entry 0 and frame 69 entry 47.
    for (unsigned i = firstEggPixmap; i < omeletteFrames; i++)
        eggPixmaps[i - firstEggPixmap] = QPixmap::fromImage(frameToImage(*omelette, i, false));

    struct Decoration {
        unsigned frame;
        bool halfTransparent;
        int x, y;
    };
    static const Decoration decorations[] = {
        {18, true, 75, 176}, {19, true, 181, 162}, {20, false, 150, 93}, {21, false, 141, 177}};
    for (const Decoration& d : decorations) {
        QGraphicsPixmapItem* item =
            scene->addPixmap(QPixmap::fromImage(frameToImage(*omelette, d.frame, d.halfTransparent)));
        item->setPos(d.x, d.y);
        // Eggs use their y position as z value, which stays below 230, so 1000 puts the
        // decorations in front of every egg and still behind the highlights and captions at 2000.
        item->setZValue(1000);
    }

    std::vector<QSize> sizes;
    for (unsigned i = 0; i < eggCount; i++)
        sizes.emplace_back(omelette->width(i), omelette->height(i));
    std::vector<QPoint> places = placeEggs(sizes);
    for (unsigned i = 0; i < eggCount; i++) {
        auto* egg = new EggItem(this, QPixmap::fromImage(frameToImage(*omelette, i, false)), places[i].x(),
                                places[i].y());
        // The scene takes ownership of the egg; the eggs list merely points to it.
        scene->addItem(egg);
        eggs.push_back(egg);
    }
}

// The frame is first copied into a 16-bit image so that Qt can expand the colours to 32 bits. A
// second pass sets the alpha, comparing the sprite's original 16-bit values with the key rather
// than the converted colours.
QImage Hatchery::frameToImage(const creaturesImage& sprite, unsigned frame, bool halfTransparent) {
    const int width = sprite.width(frame), height = sprite.height(frame);
    const bool is565 = sprite.format() == if_16bit_565;
    QImage image(width, height, is565 ? QImage::Format_RGB16 : QImage::Format_RGB555);
    frameView pixels = sprite.data(frame);
    auto pixelAt = [&](int x, int y) {
        // Two bytes per pixel, low byte first: in a frame 10 wide, pixel (2, 1) starts at byte 24,
        // and the bytes 0x00, 0xF8 make 0xF800, pure red in 565.
        size_t at = (size_t(y) * width + x) * 2;
        return uint16_t(pixels[at] | (pixels[at + 1] << 8));
    };
    for (int y = 0; y < height; y++) {
        // QImage pads its rows to a multiple of four bytes, so with an odd width the rows do not
        // follow each other directly and must be filled one by one.
        auto* line = reinterpret_cast<uint16_t*>(image.scanLine(y));
        for (int x = 0; x < width; x++)
            line[x] = pixelAt(x, y);
    }
    // An empty frame has no top-left pixel to take the key from.
    if (width == 0 || height == 0)
        return image.convertToFormat(QImage::Format_ARGB32);

    const uint16_t key = pixelAt(0, 0);
    const int alpha = halfTransparent ? 128 : 255;
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; y++) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; x++)
            line[x] = pixelAt(x, y) == key ? qRgba(0, 0, 0, 0)
                                           : qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), alpha);
    }
    return result;
}

// The result has one place for each size, in the same order, which buildC2 relies on when it
// indexes both by egg number.
std::vector<QPoint> Hatchery::placeEggs(const std::vector<QSize>& sizes) {
    std::vector<QPoint> placed;
    for (const QSize& size : sizes) {
        int x = 0, y = 0;
        bool found = false;
        for (int attempt = 0; attempt < 50 && !found; attempt++) {
            int r1 = randomNumber();
            int r2 = randomNumber();
            // The egg's size is taken off the range to keep it inside the nest area. For an egg 40
            // by 40, r1 = 16384 gives x = 0.5 * 120 + 80 = 140, and r2 = 8192 gives y = 0.25 * 80
            // + 110 = 130.
            x = int(r1 / 32768.0 * (160 - size.width()) + 80);
            y = int(r2 / 32768.0 * (120 - size.height()) + 110);
            found = x != 0;
            for (const QPoint& other : placed) {
                float dx = float(x - other.x()), dy = float(y - other.y());
                // Squared distance between the top-left corners, against 20 squared. An offset of
                // (12, 16) gives exactly 400 and is still allowed.
                if (dx * dx + dy * dy < 400.0f)
                    found = false;
            }
        }
        // A failed egg keeps the y of its last try and is stored all the same, so later eggs are
        // measured against it too.
        if (!found)
            x = 0;
        placed.emplace_back(x, y);
    }
    return placed;
}

// The hatchery's scene and egg pictures must be ready, as both are used here. Highlight and
// caption are separate scene items, not children of the egg: their positions are scene
// coordinates, and hiding the egg does not hide them.
EggItem::EggItem(Hatchery* h, const QPixmap& pixmap, int px, int py)
    : QGraphicsPixmapItem(pixmap), hatchery(h), x(px), y(py) {
    // Without this Qt sends the item no hover events.
    setAcceptHoverEvents(true);
    setPos(x, y);
    // Eggs lower in the picture are drawn in front of those further up.
    setZValue(y);

    const QPixmap& shine = hatchery->eggPixmaps.front();
    highlight = new QGraphicsPixmapItem(shine);
    highlight->hide();
    // Centres the highlight over the egg, with its bottom edge at the egg's top: an egg 40 wide at
    // x 100 and a highlight 20 wide give 20 + 100 - 10 = 110.
    highlight->setPos(pixmap.width() / 2 + x - shine.width() / 2, y - shine.height());
    highlight->setZValue(2000);
    hatchery->scene->addItem(highlight);

    caption = new QGraphicsTextItem("egg description here");
    caption->hide();
    caption->setPos(0, 0);
    caption->setZValue(2000);
    hatchery->scene->addItem(caption);
}

void EggItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    highlight->show();
    caption->show();
}

void EggItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    highlight->hide();
    caption->hide();
}

void EggItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // Taking the press is what brings the double-click to this item.
    event->accept();
}

// The pointer is still over the egg at this point, so highlight and caption are showing and have
// to be hidden along with it.
void EggItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*) {
    highlight->hide();
    caption->hide();
    hide();
    // The egg made is a random one; the picture chosen does not pick it. The main window
    // reports any error of its own.
    hatchery->mainWindow->newEgg();
    hatchery->close();
}
