// The C2 game's toolbars and status bar: bitmaps from the old program's resources, the four
// toolbars with their few working buttons, and the status widgets refreshed from the world.
#include "backends/qtgui/C2Toolbars.h"

#include "backends/qtgui/QtBramvel.h"
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "engine/Engine.h"
#include "fileformats/peFile.h"
#include "world/Agent.h"
#include "world/Camera.h"
#include "world/MetaRoom.h"
#include "world/Perception.h"
#include "world/Room.h"
#include "world/World.h"

#include <QActionGroup>
#include <QBitmap>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

namespace {

constexpr uint32_t c2BitmapType = 2;
constexpr uint32_t c2UkEnglish = 2057;
constexpr uint32_t c2NeutralLanguage = 1024;
/// The chemical the health icon shows.
constexpr unsigned int c2HealthChemical = 72;

/// Shows `pixmap` on `label` unless it already shows that very pixmap.
void showC2PixmapIfNew(QLabel* label, const QPixmap& pixmap) {
    // Copies of a QPixmap share a cache key, so a refresh with an unchanged state does not set the
    // label again.
    if (label->pixmap(Qt::ReturnByValue).cacheKey() != pixmap.cacheKey())
        label->setPixmap(pixmap);
}

QLabel* c2IconLabel(QWidget* parent, const QPixmap& pixmap) {
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    return label;
}

/// A toolbar button with icon `cell` of `strip`.
QAction* c2StripButton(QToolBar* bar, const QPixmap& strip, int cell, const QString& text, bool checkable) {
    QAction* action = bar->addAction(QIcon(c2toolbars::stripIcon(strip, cell)), text);
    action->setCheckable(checkable);
    return action;
}

} // namespace

namespace c2toolbars {

// Puts a 14-byte file header before the resource, which lacks one: "BM", the total size with its
// low byte first, and eight zero bytes. A resource of 1000 bytes gives 1014, written as F6 03 00
// 00.
QByteArray bmpFile(const std::vector<uint8_t>& resource) {
    QByteArray file;
    file.reserve(int(resource.size()) + 14);
    file.append("BM", 2);
    uint32_t total = uint32_t(resource.size()) + 14;
    for (int i = 0; i < 4; i++)
        file.append(char((total >> (8 * i)) & 0xff));
    // Both reserved words and the pixel-data offset stay zero; Qt's reader finds the pixels
    // after the info header and colour table.
    file.append(8, '\0');
    file.append(reinterpret_cast<const char*>(resource.data()), int(resource.size()));
    return file;
}

// Looks for the UK English bitmap first, then the language-neutral one. An id found in neither
// gives a null pixmap, which the constructor passes on without a check, leaving that button or
// label without a picture.
QPixmap loadBitmap(peFile& program, uint32_t id, bool mask) {
    peResource* resource = program.getResource(c2BitmapType, c2UkEnglish, id);
    if (!resource)
        resource = program.getResource(c2BitmapType, c2NeutralLanguage, id);
    if (!resource)
        return QPixmap();
    QPixmap pixmap;
    pixmap.loadFromData(bmpFile(resource->data));
    // The bitmaps carry no transparency here, so the mask is derived by Qt from the background
    // colour at the picture's edges.
    if (mask && !pixmap.isNull())
        pixmap.setMask(pixmap.createHeuristicMask(true));
    return pixmap;
}

// Cells are one pixel wider than the strip is high. With a height of 21, cell 3 starts at x = 66
// and measures 22 by 21, the icon size set on the toolbars.
QPixmap stripIcon(const QPixmap& strip, int index) {
    int h = strip.height();
    return strip.copy(index * (h + 1), 0, h + 1, h);
}

// Pads to three digits: 7 gives "Year: 007", while 1234 is printed in full.
QString yearText(int32_t year) {
    return QString::asprintf("Year: %03i", int(year));
}

// Only the low byte counts, and the unsigned cast keeps negative input in range: -1 becomes 255.
// Then 0..63 gives 0, 200 gives 3, 254 still gives 3, and 255 alone gives 4, so the result fits
// the five icons.
int temperatureLevel(int32_t temperature) {
    int t = int(uint32_t(temperature) % 256);
    return t == 255 ? 4 : t / 64;
}

// Gives 2 to 5, for example 130 gives 4. Slots 0 and 1 of the health icons are kept for no
// selection and for a selection that is not a living creature.
int healthLevel(uint8_t chemical72) {
    return 2 + chemical72 / 64;
}

} // namespace c2toolbars

using namespace c2toolbars;

// Loads the pictures first, since the buttons and status labels below copy from them, then builds
// the toolbars, the View submenu and the status bar. The widgets get Qt parents, so nothing here
// is deleted by hand. The order of the addToolBar calls sets the layout.
C2Toolbars::C2Toolbars(QtBramvel& window, peFile& program, QMenu* viewMenu) {
    const uint32_t stripIds[] = {227, 228, 229, 230};
    // This loop and those below run to the size of the icon array, so each id list needs at least
    // as many entries as its array.
    for (size_t i = 0; i < strips.size(); i++)
        strips[i] = loadBitmap(program, stripIds[i], true);
    const uint32_t seasonIds[] = {152, 153, 154, 155};
    for (size_t i = 0; i < seasonIcons.size(); i++)
        seasonIcons[i] = loadBitmap(program, seasonIds[i], false);
    // The position in the list is the value of world.timeOfDay, so the ids must stay in this order
    // although they are not ascending.
    const uint32_t timeIds[] = {163, 196, 194, 195, 197};
    for (size_t i = 0; i < timeIcons.size(); i++)
        timeIcons[i] = loadBitmap(program, timeIds[i], false);
    const uint32_t temperatureIds[] = {164, 165, 166, 167, 168};
    for (size_t i = 0; i < temperatureIcons.size(); i++)
        temperatureIcons[i] = loadBitmap(program, temperatureIds[i], false);
    // Slot 0 is for no selection, slot 1 for a selection that is not a living creature, and slots
    // 2 to 5 for the results of healthLevel.
    const uint32_t healthIds[] = {232, 199, 172, 173, 171, 170};
    for (size_t i = 0; i < healthIcons.size(); i++)
        healthIcons[i] = loadBitmap(program, healthIds[i], true);
    // updateStatus takes slot 0 without a selection, slot 1 for a living creature and slot 4 for
    // any other selection.
    const uint32_t creatureIds[] = {233, 174, 175, 176, 231};
    for (size_t i = 0; i < creatureIcons.size(); i++)
        creatureIcons[i] = loadBitmap(program, creatureIds[i], true);
    statusIcon = loadBitmap(program, 198, true);

    const QSize iconSize(22, 21);
    const QPixmap& standardStrip = strips[0];
    const QPixmap& pointerStrip = strips[1];
    const QPixmap& favouritesStrip = strips[2];
    const QPixmap& appletsStrip = strips[3];

    standardBar = window.addToolBar("Standard");
    standardBar->setIconSize(iconSize);
    nextAct = c2StripButton(standardBar, standardStrip, 0, "Next", false);
    eyeViewAct = c2StripButton(standardBar, standardStrip, 1, "Eye View", true);
    trackAct = c2StripButton(standardBar, standardStrip, 2, "Track", true);
    haloAct = c2StripButton(standardBar, standardStrip, 3, "Halo", true);
    standardBar->addSeparator();
    // An action group is exclusive by default, so checking Play unchecks Pause and the reverse.
    // updateApplets relies on this when it reads the two buttons.
    auto* playGroup = new QActionGroup(standardBar);
    playAct = c2StripButton(standardBar, standardStrip, 4, "Play", true);
    pauseAct = c2StripButton(standardBar, standardStrip, 5, "Pause", true);
    playGroup->addAction(playAct);
    playGroup->addAction(pauseAct);
    // A new group starts with nothing checked, and then updateApplets would leave the pause state
    // as it finds it.
    playAct->setChecked(true);
    standardBar->addSeparator();
    helpAct = c2StripButton(standardBar, standardStrip, 6, "Help", false);
    webAct = c2StripButton(standardBar, standardStrip, 7, "Web", false);

    pointerBar = window.addToolBar("Pointer");
    pointerBar->setIconSize(iconSize);
    invisibleAct = c2StripButton(pointerBar, pointerStrip, 0, "Invisible", true);
    pointerBar->addSeparator();
    auto* pointerGroup = new QActionGroup(pointerBar);
    teachAct = c2StripButton(pointerBar, pointerStrip, 1, "Teach", true);
    pushAct = c2StripButton(pointerBar, pointerStrip, 2, "Push", true);
    pointerGroup->addAction(teachAct);
    pointerGroup->addAction(pushAct);
    teachAct->setChecked(true);

    appletsBar = window.addToolBar("Applets");
    appletsBar->setIconSize(iconSize);
    // Makes a button with no action connected, hence disabled.
    auto applet = [&](int cell, const QString& text) {
        QAction* action = c2StripButton(appletsBar, appletsStrip, cell, text, true);
        action->setEnabled(false);
        return action;
    };
    hatcheryAct = c2StripButton(appletsBar, appletsStrip, 0, "Hatchery", true);
    // Connected to triggered, which a click emits but setChecked does not. With toggled,
    // updateApplets setting the check mark would call toggleHatchery again.
    QObject::connect(hatcheryAct, &QAction::triggered, &window, &QtBramvel::toggleHatchery);
    applet(2, "Owner's Kit");
    applet(3, "Health Kit");
    applet(9, "Graveyard");
    appletsBar->addSeparator();
    // The numbers choose the picture in the strip; the order of the list gives the place on the
    // bar.
    for (int cell : {5, 4, 12, 6})
        applet(cell, "Unknown Applet");
    appletsBar->addSeparator();
    agentInjectorAct = c2StripButton(appletsBar, appletsStrip, 7, "Agent Injector", true);
    QObject::connect(agentInjectorAct, &QAction::triggered, &window, &QtBramvel::toggleAgentInjector);
    for (int cell : {8, 1})
        applet(cell, "Unknown Applet");

    // Starts a new row, so Favourites sits below the three bars above.
    window.addToolBarBreak();

    favouritesBar = window.addToolBar("Favourites");
    favouritesBar->setIconSize(iconSize);
    favouritesBar->addWidget(new QLabel("Speech History:", favouritesBar));
    speechHistory = new QComboBox(favouritesBar);
    speechHistory->setEditable(true);
    speechHistory->setMinimumContentsLength(15);
    favouritesBar->addWidget(speechHistory);
    c2StripButton(favouritesBar, favouritesStrip, 0, "Say", false);
    favouritesBar->addSeparator();
    favouritesBar->addWidget(new QLabel("Places:", favouritesBar));
    places = new QComboBox(favouritesBar);
    places->setMinimumContentsLength(15);
    places->addItem("The Incubator");
    favouritesBar->addWidget(places);
    c2StripButton(favouritesBar, favouritesStrip, 1, "Go", false);

    toolbarsMenu = viewMenu->addMenu(QtBramvel::tr("&Toolbars"));
    // Qt keeps each of these actions in step with its bar, so hiding a bar by other means also
    // clears its menu entry.
    for (QToolBar* bar : {standardBar, pointerBar, appletsBar, favouritesBar})
        toolbarsMenu->addAction(bar->toggleViewAction());

    QStatusBar* status = window.statusBar();
    // The first text must match seasonIcons[0], because updateStatus changes the text only when
    // the icon changes.
    seasonLabel = new QLabel(QtBramvel::tr("Spring"), status);
    seasonIcon = c2IconLabel(status, seasonIcons[0]);
    yearLabel = new QLabel(yearText(0), status);
    timeIcon = c2IconLabel(status, timeIcons[0]);
    temperatureIcon = c2IconLabel(status, temperatureIcons[0]);
    for (QLabel* label : {seasonLabel, seasonIcon, yearLabel, timeIcon, temperatureIcon})
        status->addWidget(label);
    healthIcon = c2IconLabel(status, healthIcons[0]);
    creatureIcon = c2IconLabel(status, creatureIcons[0]);
    fixedIcon = c2IconLabel(status, statusIcon);
    // Permanent widgets sit at the right end and are not covered by temporary status messages.
    status->addPermanentWidget(new QLabel("Health:", status));
    for (QLabel* label : {healthIcon, creatureIcon, fixedIcon})
        status->addPermanentWidget(label);
}

void C2Toolbars::updateStatus() {
    // The range tests here and for the time of day guard the array lookups; a value outside them
    // leaves the old icon in place.
    if (world.season >= 0 && world.season < 4) {
        const QPixmap& icon = seasonIcons[size_t(world.season)];
        if (seasonIcon->pixmap(Qt::ReturnByValue).cacheKey() != icon.cacheKey()) {
            seasonIcon->setPixmap(icon);
            const QString names[] = {QtBramvel::tr("Spring"), QtBramvel::tr("Summer"),
                                     QtBramvel::tr("Autumn"), QtBramvel::tr("Winter")};
            seasonLabel->setText(names[world.season]);
        }
    }
    if (world.timeOfDay >= 0 && world.timeOfDay < 5)
        showC2PixmapIfNew(timeIcon, timeIcons[size_t(world.timeOfDay)]);
    yearLabel->setText(yearText(world.year));

    Agent* selected = world.selectedCreature.get();
    std::shared_ptr<Room> room;
    if (selected)
        room = roomOfAgent(*selected);
    // Without a room from the selected agent, the room at the middle of the camera's view is used:
    // x = 1000 with a width of 800 looks at 1400.
    if (!room && engine.camera) {
        if (MetaRoom* metaroom = engine.camera->getMetaRoom())
            room = metaroom->roomAt(float(engine.camera->x + engine.camera->getWidth() / 2),
                                    float(engine.camera->y + engine.camera->getHeight() / 2));
    }
    // With no room found either way, the last temperature icon stays.
    if (room) {
        const caosVar& temp = room->properties[rp_temp];
        // A float is cut towards zero, and a value that is neither integer nor float counts as 0.
        int32_t t = temp.hasInt() ? temp.getInt() : temp.hasFloat() ? int32_t(temp.getFloat()) : 0;
        showC2PixmapIfNew(temperatureIcon, temperatureIcons[size_t(temperatureLevel(t))]);
    }

    // These defaults stand when nothing is selected.
    size_t health = 0, indicator = 0;
    if (selected) {
        auto* agent = dynamic_cast<CreatureAgent*>(selected);
        Creature* creature = agent ? agent->getCreature() : nullptr;
        if (creature && creature->isAlive()) {
            auto* old = dynamic_cast<oldCreature*>(creature);
            // The chemical is read only from an oldCreature; other living creatures count as 0 and
            // so get slot 2.
            health = size_t(healthLevel(old ? old->getChemical(c2HealthChemical) : 0));
            indicator = 1;
        } else {
            health = 1;
            indicator = 4;
        }
    }
    showC2PixmapIfNew(healthIcon, healthIcons[health]);
    showC2PixmapIfNew(creatureIcon, creatureIcons[indicator]);
}

void C2Toolbars::updateApplets(bool hatcheryVisible, bool agentInjectorVisible) {
    // The buttons decide the pause state: if other code sets ticksPaused while Play is checked,
    // this call clears it again. It comes before the pointer buttons are updated, so they follow
    // the new state.
    if (world.ticksPaused && playAct->isChecked())
        world.ticksPaused = false;
    else if (!world.ticksPaused && pauseAct->isChecked())
        world.ticksPaused = true;

    for (QAction* action : {invisibleAct, teachAct, pushAct})
        action->setEnabled(!world.ticksPaused);

    // A click has already flipped the check mark by itself; this sets it to whether the window is
    // really showing.
    hatcheryAct->setChecked(hatcheryVisible);
    agentInjectorAct->setChecked(agentInjectorVisible);

    bool creatures = false;
    for (const std::shared_ptr<Agent>& agent : world.agents) {
        // Null entries are skipped, and an agent counts only if it has genus 1 and is a
        // CreatureAgent. One match is enough, so the search stops there.
        if (agent && agent->genus == 1 && dynamic_cast<CreatureAgent*>(agent.get())) {
            creatures = true;
            break;
        }
    }
    nextAct->setEnabled(creatures);
}

// Has to run after each change of selection. The constructor leaves these three buttons enabled,
// so they match an empty selection only once this has been called. Disabling a button does not
// clear its check mark.
void C2Toolbars::onCreatureChange() {
    bool selected = world.selectedCreature.get() != nullptr;
    for (QAction* action : {eyeViewAct, trackAct, haloAct})
        action->setEnabled(selected);
}
