// The C2 toolbars and status bar: bitmaps out of the old program's resources, icon slicing, the
// toolbars' layout, the status refresh from the world and the Play/Pause pair.
#include "qtgui/qtFixture.h"

#include "backends/qtgui/AgentInjector.h"
#include "backends/qtgui/C2Toolbars.h"
#include "backends/qtgui/Hatchery.h"
#include "backends/qtgui/QtBramvel.h"
#include "creatures/Creature.h"
#include "creatures/genomeFile.h"
#include "fileformats/peFile.h"
#include "support/peWriter.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace qttest;

namespace {

/// Every bitmap the toolbars read, with the width that tells it apart.
const std::map<uint32_t, int32_t> toolbarBitmapWidths = {
    // The strips: 13 cells of 22 pixels and a different tail for each.
    {227, 290},
    {228, 291},
    {229, 292},
    {230, 293},
    // Season, time of day, temperature, health, creature indicator, the fixed icon.
    {152, 10},
    {153, 11},
    {154, 12},
    {155, 13},
    {163, 20},
    {196, 21},
    {194, 22},
    {195, 23},
    {197, 24},
    {164, 30},
    {165, 31},
    {166, 32},
    {167, 33},
    {168, 34},
    {232, 40},
    {199, 41},
    {172, 42},
    {173, 43},
    {171, 44},
    {170, 45},
    {233, 50},
    {174, 51},
    {175, 52},
    {176, 53},
    {231, 54},
    {198, 60}};

/// A C2 program holding the bitmaps; the strips in UK English, the rest language-neutral so that
/// both lookups are used.
std::unique_ptr<peFile> c2Program(const std::map<uint32_t, int32_t>& widths = toolbarBitmapWidths) {
    // The ids 227 to 230 are the strips, and they are 21 pixels high because an icon cell is one
    // pixel wider than its strip is high: 21 gives cells of 22. The other pictures are 16 high,
    // which the palette check on the season icon depends on.
    std::vector<testsupport::PeResourceEntry> resources;
    for (const auto& [id, width] : widths) {
        int32_t height = id >= 227 && id <= 230 ? 21 : 16;
        // Type 2 is the standard Windows resource type for bitmaps. Language 2057 is 0x809, UK
        // English, and 1024 is 0x400, the neutral language.
        resources.push_back(
            {2, id, id >= 227 && id <= 230 ? 2057u : 1024u, testsupport::bitmapResourceData(width, height)});
    }
    // The program is built in memory and its stream is handed over to the peFile, so no file is
    // written; the name passed along is a label for it.
    auto in = std::make_unique<std::istringstream>(testsupport::buildPe(resources).bytes);
    return std::make_unique<peFile>(std::move(in), "Creatures2.exe");
}

/// A C2 creature whose life can be ended without a history record.
class MortalC2Creature : public c2Creature {
public:
    using c2Creature::c2Creature;
    // Sets the inherited flag directly, so nothing else about the creature changes: its chemicals
    // keep their last levels, which lets the health test tell a dead creature from one with little
    // health.
    void end() { alive = false; }
    // Stores the level outright instead of adding to it, so the table-driven tests can go up and
    // down between cases. The index is used as it is, so the caller has to keep it inside the
    // chemical array.
    void setChemical(unsigned int chemical, uint8_t amount) { chemicals[chemical] = amount; }
};

// A creature agent that starts without a model. Tests about chemicals or life call give() after
// spawning; tests that need just the agent's kind and genus leave it out.
class ModelledNorn : public worldtest::TestCreature {
public:
    using TestCreature::TestCreature;
    MortalC2Creature* give() {
        // The genome is empty, so no genes influence the chemicals the test sets. The model is
        // tied to this agent through the last argument.
        auto model = std::make_unique<MortalC2Creature>(std::make_shared<genomeFile>(), false, 0, this);
        // The raw pointer has to be taken before the move, which empties the local owner. It is
        // borrowed: the agent owns the model, so the pointer is good while the agent keeps that
        // model.
        MortalC2Creature* raw = model.get();
        creature = std::move(model);
        return raw;
    }
};

// Runs the window as Creatures 2. A test puts a program into engine.exefile first and calls
// window() second, because the toolbars are made with the window or not at all; after that it
// changes the world, lets the window tick and reads the widgets.
class C2ToolbarsTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        useGame("c2");
        engine.gamename = "Creatures 2";
    }
    void TearDown() override {
        // The engine and the world are globals that outlive the test. Without this the next test
        // would inherit a program, and with it toolbars, and its calendar would not start at
        // spring of year zero.
        engine.exefile.reset();
        world.year = world.season = world.timeOfDay = 0;
        QtTest::TearDown();
    }

    std::unique_ptr<QtBramvel> window() {
        auto w = std::make_unique<QtBramvel>(backend);
        // A warning would otherwise go unnoticed by the test, so it is turned into a failure that
        // shows the warning's title and text.
        w->showWarning = [](const QString& title, const QString& text) {
            ADD_FAILURE() << title.toStdString() << " " << text.toStdString();
        };
        return w;
    }

    /// One engine pass from the window's timer with a world tick due.
    static void worldTick(QtBramvel& w) {
        // Fast speed makes a world tick due on this pass without waiting for the clock. The
        // setting stays on afterwards, so a test that wants a pass without a world tick has to
        // turn it off again.
        engine.fastspeed = true;
        w.tick();
    }

    // Flattens a toolbar into a list of strings so that order, buttons and separators are compared
    // in one go; a separator becomes a bar character.
    static std::vector<std::string> actionTexts(const QList<QAction*>& actions) {
        std::vector<std::string> texts;
        for (QAction* a : actions)
            texts.push_back(a->isSeparator() ? "|" : a->text().toStdString());
        return texts;
    }

    // The width identifies the resource on show, since no two entries of the width table share
    // one: 41 can come from nothing but resource 199. A label with no picture gives 0.
    static int shownWidth(QLabel* label) { return label->pixmap(Qt::ReturnByValue).width(); }
};

// A bitmap resource lacks the 14-byte header of a bitmap file. The expected header is "BM", the
// total size in four bytes and eight zero bytes, followed by the resource unchanged.
TEST(C2ToolbarsPure, ABitmapResourceGetsAFileHeaderInFront) {
    std::vector<uint8_t> resource = {40, 0, 0, 0, 1, 2, 3};
    QByteArray file = c2toolbars::bmpFile(resource);
    // The size is 7 + 14 = 21, or 0x15. The explicit length of 4 is needed because a plain C
    // string would end at the first zero byte.
    std::string expected = std::string("BM") + std::string("\x15\x00\x00\x00", 4) + std::string(8, '\0') +
                           std::string(resource.begin(), resource.end());
    EXPECT_EQ(file.toStdString(), expected);

    // 70000 bytes push the total past 65535, so the third byte of the size field is exercised too.
    std::vector<uint8_t> large(70000, 7);
    QByteArray big = c2toolbars::bmpFile(large);
    ASSERT_EQ(big.size(), 70014);
    // 70014 = 0x1117E, little-endian.
    EXPECT_EQ(big.mid(2, 4).toStdString(), std::string("\x7e\x11\x01\x00", 4));
}

// A cell's width is not stored in the strip; it follows from the height. The picture encodes each
// pixel's own position, so a wrongly cut icon shows where it was really taken from.
TEST(C2ToolbarsPure, IconsAreCellsOneWiderThanTheStripIsHigh) {
    // Red and blue hold the column (low and high byte), green the row.
    QImage image(290, 21, QImage::Format_RGB32);
    // A column above 255 does not fit one colour channel, so it is split: column 264 has red 8 and
    // blue 1, and 8 + 256 * 1 gives 264 back.
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            image.setPixel(x, y, qRgb(x & 0xff, y, x >> 8));
    QPixmap strip = QPixmap::fromImage(image);
    auto column = [](QRgb pixel) { return qRed(pixel) + 256 * qBlue(pixel); };
    // First, a middle and the last of the 13 cells. Icon 12 covers columns 264 to 285, so the four
    // columns left over in the 290 pixel strip belong to no icon.
    for (int i : {0, 3, 12}) {
        SCOPED_TRACE(i);
        QPixmap icon = c2toolbars::stripIcon(strip, i);
        EXPECT_EQ(icon.size(), QSize(22, 21));
        QImage cell = icon.toImage();
        EXPECT_EQ(column(cell.pixel(0, 0)), i * 22);
        EXPECT_EQ(column(cell.pixel(21, 20)), i * 22 + 21);
        EXPECT_EQ(qGreen(cell.pixel(21, 20)), 20);
    }
    EXPECT_TRUE(c2toolbars::stripIcon(QPixmap(), 3).isNull()) << "an empty strip gives empty icons";
}

// The year is padded to three digits but not cut to three, so 1234 keeps its four.
TEST(C2ToolbarsPure, YearTemperatureAndHealthTables) {
    const std::pair<int, const char*> years[] = {
        {0, "Year: 000"}, {7, "Year: 007"}, {42, "Year: 042"}, {999, "Year: 999"}, {1234, "Year: 1234"}};
    for (const auto& [year, text] : years)
        EXPECT_EQ(c2toolbars::yearText(year).toStdString(), text);

    // The level depends on the low byte alone: each 64 steps make one level, and 255 has the fifth
    // level to itself. 320 therefore acts like 64 and gives 1, while 511 acts like 255 and gives
    // 4.
    const std::pair<int32_t, int> temperatures[] = {{0, 0},   {63, 0},  {64, 1},  {127, 1}, {128, 2},
                                                    {191, 2}, {192, 3}, {254, 3}, {255, 4}, {256, 0},
                                                    {319, 0}, {320, 1}, {511, 4}};
    for (const auto& [temperature, level] : temperatures)
        EXPECT_EQ(c2toolbars::temperatureLevel(temperature), level) << temperature;

    // Living creatures use icons 2 to 5, one per quarter of the byte: 200 / 64 is 3, plus 2 gives
    // 5. Unlike the temperature, 255 has no icon of its own. Icons 0 and 1 stand for no creature
    // and a dead one.
    const std::pair<int, int> healths[] = {{0, 2}, {63, 2}, {64, 3}, {127, 3}, {128, 4}, {200, 5}, {255, 5}};
    for (const auto& [chemical, icon] : healths)
        EXPECT_EQ(c2toolbars::healthLevel(uint8_t(chemical)), icon) << chemical;
}

TEST_F(C2ToolbarsTest, BitmapsComeInUkEnglishOrNeutralAndAreMaskedOnRequest) {
    std::unique_ptr<peFile> program = c2Program();
    // The strip exists in UK English alone and the season picture below in the neutral language
    // alone, so the two loads together prove both lookups.
    QPixmap strip = c2toolbars::loadBitmap(*program, 227, true);
    EXPECT_EQ(strip.size(), QSize(290, 21));
    EXPECT_TRUE(strip.hasAlpha()) << "the corners' colour is masked";
    QPixmap season = c2toolbars::loadBitmap(*program, 153, false);
    EXPECT_EQ(season.size(), QSize(11, 16));
    EXPECT_FALSE(season.hasAlpha());
    // An id the program does not hold gives a null pixmap and not an error, which is what lets the
    // window be built from an incomplete program.
    EXPECT_TRUE(c2toolbars::loadBitmap(*program, 999, true).isNull());

    // The 8-bit picture's colours survive: pixel (x, y) has index x + row, stored bottom-up,
    // and the palette entry i is red i / 2, green 255 - i, blue i.
    QImage picture = season.toImage();
    // The picture is 16 rows high and stored bottom-up, so the top row is stored row 15. Pixel (5,
    // 0) thus has index 5 + 15 = 20: blue 20, green 235, red 10.
    QRgb top = picture.pixel(5, 0);
    EXPECT_EQ(qBlue(top), 5 + 15);
    EXPECT_EQ(qGreen(top), 255 - 20);
    EXPECT_EQ(qRed(top), 10);
}

TEST_F(C2ToolbarsTest, WithoutTheProgramOrOutsideC2ThereAreNoToolbarsNorStatusWidgets) {
    // Two separate reasons for having no toolbars: C2 is run without a program, and the other two
    // games are run with one, so neither condition is enough by itself.
    for (const char* game : {"c2", "c1", "c3"}) {
        SCOPED_TRACE(game);
        useGame(game);
        if (std::string(game) != "c2")
            engine.exefile = c2Program();
        auto w = window();
        EXPECT_EQ(w->c2Toolbars, nullptr);
        EXPECT_TRUE(w->findChildren<QToolBar*>().isEmpty());
        EXPECT_TRUE(w->statusBar()->findChildren<QLabel*>().isEmpty());
        for (QAction* a : w->viewMenu->actions())
            EXPECT_NE(a->text().toStdString(), "&Toolbars");

        // The applet refresh leaves the pause flag alone.
        world.ticksPaused = true;
        // With toolbars this call would copy the Play/Pause pair into the flag. Both values are
        // tried, since a single one might match by chance.
        w->updateAppletStatus();
        EXPECT_TRUE(world.ticksPaused);
        world.ticksPaused = false;
        w->updateAppletStatus();
        EXPECT_FALSE(world.ticksPaused);
        engine.exefile.reset();
    }
}

TEST_F(C2ToolbarsTest, TheFourToolbarsTheirButtonsAndTheToolbarsSubmenu) {
    engine.exefile = c2Program();
    auto w = window();
    ASSERT_NE(w->c2Toolbars, nullptr);
    C2Toolbars& c2 = *w->c2Toolbars;

    // Direct children are asked for because widgets deeper in the window are not of interest here.
    // They come in the order they were created, so the title list below checks that order as well.
    QList<QToolBar*> bars = w->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    std::vector<std::string> titles;
    for (QToolBar* bar : bars) {
        titles.push_back(bar->windowTitle().toStdString());
        EXPECT_EQ(w->toolBarArea(bar), Qt::TopToolBarArea);
        EXPECT_EQ(bar->iconSize(), QSize(22, 21));
    }
    EXPECT_EQ(titles, std::vector<std::string>({"Standard", "Pointer", "Applets", "Favourites"}));
    // A break in front of Favourites starts a second row; the other three share the first.
    EXPECT_TRUE(w->toolBarBreak(c2.favouritesBar));
    EXPECT_FALSE(w->toolBarBreak(c2.appletsBar));

    EXPECT_EQ(actionTexts(c2.standardBar->actions()),
              std::vector<std::string>(
                  {"Next", "Eye View", "Track", "Halo", "|", "Play", "Pause", "|", "Help", "Web"}));
    EXPECT_EQ(actionTexts(c2.pointerBar->actions()),
              std::vector<std::string>({"Invisible", "|", "Teach", "Push"}));
    EXPECT_EQ(
        actionTexts(c2.appletsBar->actions()),
        std::vector<std::string>({"Hatchery", "Owner's Kit", "Health Kit", "Graveyard", "|", "Unknown Applet",
                                  "Unknown Applet", "Unknown Applet", "Unknown Applet", "|", "Agent Injector",
                                  "Unknown Applet", "Unknown Applet"}));
    // Seven entries: label, combo box, Say, separator, label, combo box, Go. The four empty
    // strings are the embedded widgets.
    std::vector<std::string> favourites = actionTexts(c2.favouritesBar->actions());
    // The labels and combo boxes sit in widget actions without text.
    EXPECT_EQ(favourites, std::vector<std::string>({"", "", "Say", "|", "", "", "Go"}));
    std::vector<std::string> labels;
    for (QLabel* label : c2.favouritesBar->findChildren<QLabel*>())
        labels.push_back(label->text().toStdString());
    EXPECT_EQ(labels, std::vector<std::string>({"Speech History:", "Places:"}));
    EXPECT_TRUE(c2.speechHistory->isEditable());
    EXPECT_GE(c2.speechHistory->minimumContentsLength(), 15);
    EXPECT_FALSE(c2.places->isEditable());
    EXPECT_GE(c2.places->minimumContentsLength(), 15);
    ASSERT_EQ(c2.places->count(), 1);
    EXPECT_EQ(c2.places->itemText(0).toStdString(), "The Incubator");

    // Checkable buttons and the two exclusive pairs.
    for (QAction* a : {c2.eyeViewAct, c2.trackAct, c2.haloAct, c2.playAct, c2.pauseAct, c2.invisibleAct,
                       c2.teachAct, c2.pushAct})
        EXPECT_TRUE(a->isCheckable()) << a->text().toStdString();
    for (QAction* a : {c2.nextAct, c2.helpAct, c2.webAct})
        EXPECT_FALSE(a->isCheckable()) << a->text().toStdString();
    EXPECT_TRUE(c2.playAct->isChecked());
    EXPECT_TRUE(c2.teachAct->isChecked());
    // Triggering one button of a pair has to release the other. Teach and Play start checked, so
    // pressing Push and Pause shows the exclusion in both pairs.
    c2.pushAct->trigger();
    EXPECT_FALSE(c2.teachAct->isChecked());
    c2.pauseAct->trigger();
    EXPECT_FALSE(c2.playAct->isChecked());

    // Only Hatchery and Agent Injector work among the applets.
    for (QAction* a : c2.appletsBar->actions()) {
        // Separators are actions too and would fail the checkable test.
        if (a->isSeparator())
            continue;
        EXPECT_TRUE(a->isCheckable());
        EXPECT_EQ(a->isEnabled(), a == c2.hatcheryAct || a == c2.agentInjectorAct) << a->text().toStdString();
    }

    // Icons are cut from the strips: 22 by 21.
    EXPECT_EQ(c2.webAct->icon().availableSizes().value(0), QSize(22, 21));

    QMenu* toolbars = c2.toolbarsMenu;
    EXPECT_EQ(toolbars->title().toStdString(), "&Toolbars");
    EXPECT_EQ(w->viewMenu->actions().last(), toolbars->menuAction());
    QList<QAction*> menuActions = toolbars->actions();
    std::vector<QAction*> toggles(menuActions.begin(), menuActions.end());
    // A toolbar hands out the same toggle action each time it is asked, so comparing pointers
    // proves that the menu holds the bars' own actions, whose tick follows the bar's visibility.
    std::vector<QAction*> expected = {c2.standardBar->toggleViewAction(), c2.pointerBar->toggleViewAction(),
                                      c2.appletsBar->toggleViewAction(),
                                      c2.favouritesBar->toggleViewAction()};
    EXPECT_EQ(toggles, expected);
}

// No tick has run yet, so these values come from building the window. Each width is the first of
// its group in the table: 10, 20, 30, 40, 50 and 60.
TEST_F(C2ToolbarsTest, TheStatusBarStartsWithSpringYearZeroAndNoCreature) {
    engine.exefile = c2Program();
    auto w = window();
    C2Toolbars& c2 = *w->c2Toolbars;
    EXPECT_EQ(c2.seasonLabel->text().toStdString(), "Spring");
    EXPECT_EQ(c2.yearLabel->text().toStdString(), "Year: 000");
    EXPECT_EQ(shownWidth(c2.seasonIcon), 10);
    EXPECT_EQ(shownWidth(c2.timeIcon), 20);
    EXPECT_EQ(shownWidth(c2.temperatureIcon), 30);
    EXPECT_EQ(shownWidth(c2.healthIcon), 40);
    EXPECT_EQ(shownWidth(c2.creatureIcon), 50);
    EXPECT_EQ(shownWidth(c2.fixedIcon), 60);

    // Left part, then the permanent right part, in order of position.
    std::vector<QLabel*> status = {c2.seasonLabel, c2.seasonIcon, c2.yearLabel, c2.timeIcon,
                                   c2.temperatureIcon};
    // The layout gives the labels their positions when the window is shown; before that, comparing
    // x would mean nothing.
    w->show();
    for (size_t i = 1; i < status.size(); i++)
        EXPECT_LT(status[i - 1]->x(), status[i]->x()) << i;
    // The caption has no member in the toolbars class, so it is found by its text.
    QLabel* healthText = nullptr;
    for (QLabel* label : w->statusBar()->findChildren<QLabel*>())
        if (label->text() == "Health:")
            healthText = label;
    ASSERT_NE(healthText, nullptr);
    EXPECT_LT(status.back()->x(), healthText->x());
    EXPECT_LT(healthText->x(), c2.healthIcon->x());
    EXPECT_LT(c2.healthIcon->x(), c2.creatureIcon->x());
    EXPECT_LT(c2.creatureIcon->x(), c2.fixedIcon->x());
}

TEST_F(C2ToolbarsTest, SeasonYearAndTimeOfDayFollowTheWorldAtEachTick) {
    engine.exefile = c2Program();
    auto w = window();
    C2Toolbars& c2 = *w->c2Toolbars;

    const char* names[] = {"Spring", "Summer", "Autumn", "Winter"};
    for (int season = 0; season < 4; season++) {
        world.season = season;
        // The time of day runs one ahead of the season, so a mix-up of the two would show. Value 0
        // is covered by the start-up test.
        world.timeOfDay = season + 1;
        worldTick(*w);
        EXPECT_EQ(c2.seasonLabel->text().toStdString(), names[season]);
        EXPECT_EQ(shownWidth(c2.seasonIcon), 10 + season);
        EXPECT_EQ(shownWidth(c2.timeIcon), 20 + season + 1);
    }
    // Values outside the tables leave the icons as they are.
    world.season = 4;
    world.timeOfDay = 5;
    worldTick(*w);
    EXPECT_EQ(c2.seasonLabel->text().toStdString(), "Winter");
    EXPECT_EQ(shownWidth(c2.seasonIcon), 13);
    EXPECT_EQ(shownWidth(c2.timeIcon), 24);

    world.year = 7;
    worldTick(*w);
    EXPECT_EQ(c2.yearLabel->text().toStdString(), "Year: 007");
    world.year = 1234;
    worldTick(*w);
    EXPECT_EQ(c2.yearLabel->text().toStdString(), "Year: 1234");

    // Only a pass with a world tick refreshes the status.
    engine.fastspeed = false;
    world.year = 5;
    // The engine runs directly first, so that the window's own pass right after it has no world
    // tick due. The new year 5 must then not appear.
    engine.runTick();
    w->tick();
    EXPECT_EQ(c2.yearLabel->text().toStdString(), "Year: 1234");
}

TEST_F(C2ToolbarsTest, TheTemperatureIsTheRoomInTheMiddleOfTheViewOrTheSelectedCreaturesRoom) {
    engine.exefile = c2Program();
    MetaRoom* metaroom = cameraMetaRoom(0, 4000, 2000, false);
    engine.camera->moveTo(0, 0);
    // The point whose room counts is the camera's corner plus half the view's size, worked out
    // here the same way so the test does not depend on the window's size.
    int32_t cx = engine.camera->x + engine.camera->getWidth() / 2;
    int32_t cy = engine.camera->y + engine.camera->getHeight() / 2;
    // A room of 100 by 100 around that point. The arguments are left and right, then the ceiling's
    // height at both ends, then the floor's.
    auto centre = std::make_shared<Room>(uint32_t(cx - 50), uint32_t(cx + 50), uint32_t(cy - 50),
                                         uint32_t(cy - 50), uint32_t(cy + 50), uint32_t(cy + 50));
    metaroom->addRoom(centre);
    auto w = window();
    C2Toolbars& c2 = *w->c2Toolbars;

    // Neighbouring cases differ in their level, so an icon left over from the previous round
    // cannot pass.
    const std::pair<int32_t, int> cases[] = {{255, 4}, {254, 3}, {63, 0}, {64, 1}, {130, 2}, {511, 4}};
    for (const auto& [temperature, level] : cases) {
        centre->properties[rp_temp] = caosVar(temperature);
        worldTick(*w);
        EXPECT_EQ(shownWidth(c2.temperatureIcon), 30 + level) << temperature;
    }

    // A selected creature in a room of its own shows that room's temperature.
    auto far = std::make_shared<Room>(3000u, 3200u, 100u, 100u, 400u, 400u);
    metaroom->addRoom(far);
    far->properties[rp_temp] = caosVar(int32_t(10));
    auto norn = spawn<ModelledNorn>(4, 1, 1);
    norn->give();
    norn->moveTo(3100, 200);
    world.setSelectedCreature(AgentRef(norn));
    worldTick(*w);
    EXPECT_EQ(shownWidth(c2.temperatureIcon), 30);

    // Without a room anywhere the icon stays.
    norn->moveTo(3900, 1900);
    centre->properties[rp_temp] = caosVar(int32_t(200));
    engine.camera->moveTo(2000, 1000);
    worldTick(*w);
    EXPECT_EQ(shownWidth(c2.temperatureIcon), 30);
}

TEST_F(C2ToolbarsTest, HealthAndIndicatorFollowTheSelectedCreature) {
    engine.exefile = c2Program();
    auto w = window();
    C2Toolbars& c2 = *w->c2Toolbars;

    auto norn = spawn<ModelledNorn>(4, 1, 1);
    MortalC2Creature* model = norn->give();
    world.setSelectedCreature(AgentRef(norn));
    const std::pair<int, int> cases[] = {{200, 5}, {0, 2}, {64, 3}, {150, 4}};
    for (const auto& [chemical, icon] : cases) {
        // Chemical 72 is the one the health icon follows. The indicator stays at 51 throughout, as
        // it shows that there is a living creature and not how healthy it is.
        model->setChemical(72, uint8_t(chemical));
        worldTick(*w);
        // Health icons 0 to 5 are resources 232, 199, 172, 173, 171, 170.
        const int widths[] = {40, 41, 42, 43, 44, 45};
        EXPECT_EQ(shownWidth(c2.healthIcon), widths[icon]) << chemical;
        EXPECT_EQ(shownWidth(c2.creatureIcon), 51);
    }

    // The chemical still stands at 150, which would mean icon 4 for a living creature; being dead
    // overrides it with icon 1.
    model->end();
    worldTick(*w);
    EXPECT_EQ(shownWidth(c2.healthIcon), 41);
    EXPECT_EQ(shownWidth(c2.creatureIcon), 54);

    // An empty reference deselects. Both pictures return to what they were at start-up.
    world.setSelectedCreature(AgentRef());
    worldTick(*w);
    EXPECT_EQ(shownWidth(c2.healthIcon), 40);
    EXPECT_EQ(shownWidth(c2.creatureIcon), 50);
}

TEST_F(C2ToolbarsTest, ToolbarPauseAndPlayDriveTheWorldAtTheNextTimerTick) {
    engine.exefile = c2Program();
    auto w = window();
    C2Toolbars& c2 = *w->c2Toolbars;
    worldTick(*w);
    for (QAction* a : {c2.invisibleAct, c2.teachAct, c2.pushAct})
        EXPECT_TRUE(a->isEnabled());

    // The button alone does not touch the world. The timer's refresh copies the checked button
    // into the pause flag, and also greys out the pointer buttons while paused.
    c2.pauseAct->trigger();
    EXPECT_FALSE(world.ticksPaused) << "not before the timer ticks";
    w->tick();
    EXPECT_TRUE(world.ticksPaused);
    for (QAction* a : {c2.invisibleAct, c2.teachAct, c2.pushAct})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    c2.playAct->trigger();
    w->tick();
    EXPECT_FALSE(world.ticksPaused);
    for (QAction* a : {c2.invisibleAct, c2.teachAct, c2.pushAct})
        EXPECT_TRUE(a->isEnabled());

    // A pause from the Control menu while Play is checked lasts until the next refresh.
    w->pauseAct->trigger();
    EXPECT_TRUE(world.ticksPaused);
    w->tick();
    EXPECT_FALSE(world.ticksPaused);
    // And a script's resume while Pause is checked likewise.
    c2.pauseAct->trigger();
    w->tick();
    world.ticksPaused = false;
    w->tick();
    EXPECT_TRUE(world.ticksPaused);
}

TEST_F(C2ToolbarsTest, AppletButtonsFollowTheToolWindowsAndNextNeedsANorn) {
    engine.exefile = c2Program();
    auto w = window();
    C2Toolbars& c2 = *w->c2Toolbars;
    w->tick();
    EXPECT_FALSE(c2.agentInjectorAct->isChecked());
    EXPECT_FALSE(c2.nextAct->isEnabled());

    // The Tools menu's injector checks the applet button at the next refresh.
    w->agentInjectorAct->trigger();
    EXPECT_FALSE(c2.agentInjectorAct->isChecked());
    w->tick();
    EXPECT_TRUE(c2.agentInjectorAct->isChecked());

    // The Tools menu's hatchery refreshes at once.
    w->hatcheryAct->trigger();
    EXPECT_TRUE(c2.hatcheryAct->isChecked());

    // The applet buttons toggle their windows.
    c2.hatcheryAct->trigger();
    EXPECT_FALSE(w->hatchery->isVisible());
    c2.agentInjectorAct->trigger();
    EXPECT_FALSE(w->agentInjector->isVisible());
    c2.agentInjectorAct->trigger();
    EXPECT_TRUE(w->agentInjector->isVisible());
    w->tick();
    EXPECT_FALSE(c2.hatcheryAct->isChecked());
    EXPECT_TRUE(c2.agentInjectorAct->isChecked());

    // Next needs a creature agent of genus 1; a plain agent of genus 1 or a creature of
    // another genus is not enough.
    auto plain = spawn(4, 1, 1);
    auto grendel = spawn<ModelledNorn>(4, 2, 1);
    w->tick();
    EXPECT_FALSE(c2.nextAct->isEnabled());
    auto norn = spawn<ModelledNorn>(4, 1, 1);
    w->tick();
    EXPECT_TRUE(c2.nextAct->isEnabled());

    // Eye View, Track and Halo need a selected creature.
    for (QAction* a : {c2.eyeViewAct, c2.trackAct, c2.haloAct})
        EXPECT_FALSE(a->isEnabled());
    // Having a norn in the world was enough for Next, but these three stay disabled until one is
    // selected and a world tick has refreshed the status.
    world.setSelectedCreature(AgentRef(norn));
    worldTick(*w);
    for (QAction* a : {c2.eyeViewAct, c2.trackAct, c2.haloAct})
        EXPECT_TRUE(a->isEnabled());
}

} // namespace

namespace {

TEST_F(C2ToolbarsTest, AProgramWithoutTheBitmapsKeepsTheLayoutWithEmptyPictures) {
    // Resource 153, the summer picture, is the single bitmap here, so the strips and the start-up
    // pictures are missing.
    engine.exefile = c2Program({{153, 11}});
    auto w = window();
    ASSERT_NE(w->c2Toolbars, nullptr);
    C2Toolbars& c2 = *w->c2Toolbars;
    EXPECT_EQ(w->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly).size(), 4);
    for (const QPixmap& strip : c2.strips)
        EXPECT_TRUE(strip.isNull());
    EXPECT_TRUE(c2.nextAct->icon().isNull());
    EXPECT_TRUE(c2.seasonIcon->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(c2.healthIcon->pixmap(Qt::ReturnByValue).isNull());

    // The one picture there is still shows when its season comes.
    world.season = 1;
    world.year = 3;
    // Texts do not depend on pictures: the season's name and the year are updated although nearly
    // every icon is empty.
    worldTick(*w);
    EXPECT_FALSE(backend->failed());
    EXPECT_EQ(shownWidth(c2.seasonIcon), 11);
    EXPECT_EQ(c2.seasonLabel->text().toStdString(), "Summer");
    EXPECT_EQ(c2.yearLabel->text().toStdString(), "Year: 003");
}

} // namespace
