// The hatchery dialog of the old games: the game's hatchery picture built from its own bitmaps
// and sprites; in C2 the eggs react to the pointer and a double-click makes an egg in the world.
#pragma once

#include "backends/qtgui/omelette.h"

#include <QDialog>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QSize>

#include <memory>
#include <vector>

class EggItem;
class QGraphicsScene;
class QGraphicsTextItem;
class QGraphicsView;
class QtBramvel;
class creaturesImage;

/// The hatchery window of the main window's Tools menu. Empty in the c2e games.
class Hatchery : public QDialog {
    Q_OBJECT

public:
    explicit Hatchery(QtBramvel* parent);

    /// The omelette sprite's frames: ten eggs (0 to 9), four decorations (18 to 21), then the
    /// 48 egg pictures from frame 22. A sprite with fewer frames counts as missing.
    static constexpr unsigned omeletteFrames = omeletteFrameCount;
    static constexpr unsigned firstEggPixmap = 22;
    static constexpr unsigned eggCount = 10;

    /// A frame of a 16-bit sprite as an image with alpha: every pixel of the top-left pixel's
    /// value is fully transparent, the rest opaque, or of alpha 128 when `halfTransparent`.
    static QImage frameToImage(const creaturesImage& sprite, unsigned frame, bool halfTransparent);

    /// Where eggs of the given sizes go, in order: each at a random spot of the nest, never
    /// nearer than 20 pixels to an egg placed before it unless 50 tries all fail (then at x 0).
    static std::vector<QPoint> placeEggs(const std::vector<QSize>& sizes);

    /// The main window that makes the eggs.
    QtBramvel* mainWindow;
    /// Both null when the game has no hatchery picture.
    QGraphicsScene* scene = nullptr;
    QGraphicsView* view = nullptr;
    /// "Applet Data/Omelette.s16" of C2; null when absent or too short.
    std::shared_ptr<creaturesImage> omelette;
    /// Frames 22 to 69 of the omelette sprite; the first is the hover highlight of every egg.
    std::vector<QPixmap> eggPixmaps;
    /// The C2 eggs in the order they were placed.
    std::vector<EggItem*> eggs;

private:
    void buildC1();
    void buildC2();
};

/// One egg of the C2 hatchery: highlighted with a caption while the pointer is over it; a
/// double-click makes a random egg in the world and closes the hatchery.
class EggItem : public QGraphicsPixmapItem {
public:
    EggItem(Hatchery* hatchery, const QPixmap& pixmap, int x, int y);

    Hatchery* hatchery;
    int x, y;
    /// Both owned by the scene; hidden unless the pointer is over the egg.
    QGraphicsPixmapItem* highlight = nullptr;
    QGraphicsTextItem* caption = nullptr;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
};
