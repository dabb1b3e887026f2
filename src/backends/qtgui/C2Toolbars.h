// The C2 game's toolbars and status bar, dressed in the bitmaps of the old game's program.
#pragma once

#include <QPixmap>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class QtBramvel;
class peFile;

namespace c2toolbars {

/// A bitmap resource as a BMP file: a 14-byte file header in front of the resource's bytes.
QByteArray bmpFile(const std::vector<uint8_t>& resource);
/// The bitmap resource `id` of the program (UK English, else neutral language); empty when the
/// program has none or Qt cannot read it. With `mask`, the corners' colour becomes transparent.
QPixmap loadBitmap(peFile& program, uint32_t id, bool mask);
/// Icon `index` of a toolbar strip: square cells one pixel wider than the strip is high.
QPixmap stripIcon(const QPixmap& strip, int index);
/// The year label's text, at least three digits.
QString yearText(int32_t year);
/// The temperature icon for a room temperature: 0 to 3 by quarters, 4 for 255.
int temperatureLevel(int32_t temperature);
/// The health icon of a living creature from its chemical 72: 2 to 5.
int healthLevel(uint8_t chemical72);

} // namespace c2toolbars

/// What the main window adds when it runs C2 with the old game's program at hand.
struct C2Toolbars {
    std::array<QPixmap, 4> strips;
    std::array<QPixmap, 4> seasonIcons;
    std::array<QPixmap, 5> timeIcons;
    std::array<QPixmap, 5> temperatureIcons;
    std::array<QPixmap, 6> healthIcons;
    std::array<QPixmap, 5> creatureIcons;
    QPixmap statusIcon;

    QToolBar* standardBar = nullptr;
    QToolBar* pointerBar = nullptr;
    QToolBar* appletsBar = nullptr;
    QToolBar* favouritesBar = nullptr;
    QMenu* toolbarsMenu = nullptr;

    QAction* nextAct = nullptr;
    QAction* eyeViewAct = nullptr;
    QAction* trackAct = nullptr;
    QAction* haloAct = nullptr;
    QAction* playAct = nullptr;
    QAction* pauseAct = nullptr;
    QAction* helpAct = nullptr;
    QAction* webAct = nullptr;
    QAction* invisibleAct = nullptr;
    QAction* teachAct = nullptr;
    QAction* pushAct = nullptr;
    QAction* hatcheryAct = nullptr;
    QAction* agentInjectorAct = nullptr;
    QComboBox* speechHistory = nullptr;
    QComboBox* places = nullptr;

    QLabel* seasonLabel = nullptr;
    QLabel* seasonIcon = nullptr;
    QLabel* yearLabel = nullptr;
    QLabel* timeIcon = nullptr;
    QLabel* temperatureIcon = nullptr;
    QLabel* healthIcon = nullptr;
    QLabel* creatureIcon = nullptr;
    QLabel* fixedIcon = nullptr;

    /// Reads the bitmaps from `program` and adds the toolbars, the Toolbars submenu of `viewMenu`
    /// and the status bar to `window`.
    C2Toolbars(QtBramvel& window, peFile& program, QMenu* viewMenu);

    /// Season, year, time of day, temperature and the selected creature's health.
    void updateStatus();
    /// The world's pause flag follows Play and Pause; the buttons follow the world and tools.
    void updateApplets(bool hatcheryVisible, bool agentInjectorVisible);
    /// Eye View, Track and Halo need a selected creature.
    void onCreatureChange();
};
