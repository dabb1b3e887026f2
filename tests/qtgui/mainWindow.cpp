// The main window: its title and Creatures menu from the moniker history, the menus' states
// per game, the speed, pause and mute controls, the debug egg and Norn, the About box, and
// errors in slots and in the engine's tick.
#include "qtgui/qtFixture.h"

#include "backends/qtgui/AgentInjector.h"
#include "backends/qtgui/Hatchery.h"
#include "backends/qtgui/QtBramvel.h"
#include "creatures/Creature.h"
#include "creatures/SkeletalCreature.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "support/bodyData.h"
#include "support/byteFiles.h"
#include "support/tempDir.h"
#include "world/MonikerHistory.h"

#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <regex>

#include <gtest/gtest.h>

using namespace qttest;

namespace {

/// A creature agent that takes a model without the voice and species set-up of a birth.
class ModelledCreature : public worldtest::TestCreature {
public:
    using TestCreature::TestCreature;
    // Ownership of the model passes to the agent. Building one needs the agent's address first, so
    // the agent is spawned and the model handed over afterwards.
    void give(std::unique_ptr<Creature> model) { creature = std::move(model); }
};

/// A message box shown by the window, recorded instead of shown.
struct Shown {
    std::string title, text;
};

// Fixture that builds windows with their message boxes recorded, and creature agents whose name,
// genome and birth status are set directly instead of through a real birth.
class MainWindowTest : public QtTest {
protected:
    // Messages in the order shown, warnings and About boxes alike. Tests that trigger several
    // clear the list in between, so that index 0 is the latest step's message.
    std::vector<Shown> shown;

    std::unique_ptr<QtBramvel> window() {
        auto w = std::make_unique<QtBramvel>(backend);
        // The recorder captures the fixture, so the window must not outlive it. It is installed
        // after construction and misses any message raised before that.
        auto record = [this](const QString& title, const QString& text) {
            shown.push_back({title.toStdString(), text.toStdString()});
        };
        w->showWarning = record;
        w->showAbout = record;
        return w;
    }

    /// A creature agent of the genus with a genome in slot 0; a history record under the
    /// given name unless `recorded` is false; hatched when `hatched`.
    static std::shared_ptr<ModelledCreature> creature(unsigned char genus, const std::string& name,
                                                      bool recorded = true, bool hatched = true) {
        auto agent = spawn<ModelledCreature>(4, genus, 1);
        auto genome = std::make_shared<genomeFile>();
        // The slot is filled even when no record is made. Such an agent has a genome the history
        // cannot find, which is the case the tests call a stranger.
        agent->genome_slots[0] = genome;
        if (recorded) {
            std::string moniker = world.history.newMoniker(genome);
            // A reference into the history, so the name, owner and status set below change the
            // stored record itself. Without the owner the record could not be traced back to this
            // agent.
            MonikerData& record = world.history.getMoniker(moniker);
            record.name = name;
            record.owner = AgentRef(agent);
            record.status = hatched ? MonikerData::born : MonikerData::made;
        }
        return agent;
    }

    // The texts keep their ampersands, which mark the shortcut letters, so expected values must
    // contain them too.
    static std::vector<std::string> menuTexts(QMenu* menu) {
        std::vector<std::string> texts;
        for (QAction* a : menu->actions())
            texts.push_back(a->text().toStdString());
        return texts;
    }
};

/// Runs the engine's passes from the window as its timer would, with a tick due every time.
void worldTick(QtBramvel& w) {
    // The flag stays set after the call, so a test that goes on to look at normal speed has to
    // clear it.
    engine.fastspeed = true;
    w.tick();
}

} // namespace

TEST_F(MainWindowTest, TheTitleNamesTheSelectedCreatureAndFollowsItsNameAtTheNextTick) {
    auto w = window();
    EXPECT_EQ(w->windowTitle().toStdString(), "Creatures 3 - bramvel (development build)");

    // The record exists but its name is empty, which the title shows as <Unnamed>.
    auto norn = creature(1, "");
    world.setSelectedCreature(AgentRef(norn));
    EXPECT_EQ(w->windowTitle().toStdString(), "Creatures 3 - bramvel (development build)")
        << "only at a tick";
    worldTick(*w);
    EXPECT_EQ(w->windowTitle().toStdString(), "Creatures 3 - bramvel (development build) - <Unnamed>");

    // What HIST NAME does to the record.
    world.history.getMoniker(world.history.findMonikerOfAgent(AgentRef(norn))).name = "Alice";
    // The record has the new name already, yet the title is not touched until a tick compares the
    // two.
    EXPECT_EQ(w->windowTitle().toStdString(), "Creatures 3 - bramvel (development build) - <Unnamed>");
    worldTick(*w);
    EXPECT_EQ(w->windowTitle().toStdString(), "Creatures 3 - bramvel (development build) - Alice");

    // A creature whose genome the history does not know shows as unnamed, and nothing throws.
    auto stranger = creature(1, "", false);
    world.setSelectedCreature(AgentRef(stranger));
    worldTick(*w);
    EXPECT_EQ(w->windowTitle().toStdString(), "Creatures 3 - bramvel (development build) - <Unnamed>");
    EXPECT_FALSE(backend->failed());
    // The agent is selected, but a creature model was not given to it, so the window has none to
    // offer.
    EXPECT_EQ(w->getSelectedCreature(), nullptr) << "no model attached";

    // Another creature is reported at the next tick; when the selected one dies, the title
    // keeps its name, as nothing changed between two references to no agent.
    auto bob = creature(1, "Bob");
    // Bob is recorded and born, so unlike the stranger he has a name for the title.
    world.setSelectedCreature(AgentRef(bob));
    worldTick(*w);
    EXPECT_EQ(w->windowTitle().toStdString(), "Creatures 3 - bramvel (development build) - Bob");
    bob->kill();
    worldTick(*w);
    EXPECT_EQ(w->windowTitle().toStdString(), "Creatures 3 - bramvel (development build) - Bob");
}

TEST_F(MainWindowTest, TheTickPutsTheScrollBarsOnTheCameraAndAsksForFrames) {
    // The room is larger than the window in both directions; otherwise the scroll bars would have
    // no range in which to stand at 300 and 100.
    cameraMetaRoom(0, 8352, 1200, false);
    auto w = window();
    w->show();
    int ticked = 0;
    QObject::connect(w.get(), &QtBramvel::ticked, [&] { ticked++; });
    engine.camera->moveTo(300, 100);
    worldTick(*w);
    EXPECT_EQ(ticked, 1);
    EXPECT_EQ(w->view->horizontalScrollBar()->value(), 300);
    EXPECT_EQ(w->view->verticalScrollBar()->value(), 100);
    // Setting a bar's value makes it signal a change. This checks that the signal does not come
    // back as a move of the camera.
    EXPECT_EQ(engine.camera->x, 300) << "the bars leave the camera where it is";
    EXPECT_EQ(engine.camera->y, 100);
    EXPECT_TRUE(backend->needsrender) << "the engine asked the backend for a frame";

    // With display rendering off, a frame is still asked for when the calendar is a whole
    // number of tick intervals.
    backend->needsrender = false;
    // The request from the first pass was cleared just before, so whatever is seen from here on
    // comes from the passes with rendering off.
    engine.displayrendering = false;
    world.calendarTicks = 7;
    worldTick(*w);
    EXPECT_FALSE(backend->needsrender);
    world.calendarTicks = 100;
    worldTick(*w);
    EXPECT_TRUE(backend->needsrender);
    // The signal comes with every one of the three passes, including the one that asked for no
    // frame.
    EXPECT_EQ(ticked, 3);
}

TEST_F(MainWindowTest, TheCreaturesMenuListsNornsAndLetsOnlyHatchedOnesBeChosen) {
    auto w = window();
    w->updateCreaturesMenu();
    ASSERT_EQ(menuTexts(w->creaturesMenu), std::vector<std::string>{"<none available>"});
    EXPECT_FALSE(w->creaturesMenu->actions()[0]->isEnabled());

    useGame("c1");
    auto alice = creature(1, "Alice");
    // The second argument makes the model female. The menu takes the sex from the model, which is
    // why the two agents without one are listed as male below.
    auto female = std::make_unique<c1Creature>(std::make_shared<genomeFile>(), true, 0, alice.get());
    alice->give(std::move(female));
    auto unhatched = creature(1, "Bob", true, false);
    auto stranger = creature(1, "", false);
    // Genus 2 is not a Norn, so this creature must be missing from the list although it is
    // recorded and born.
    auto grendel = creature(2, "Grendel");
    w->updateCreaturesMenu();
    // The world's list is newest first.
    std::vector<std::string> expected = {"<Unnamed> (Male)", "Bob (Male)", "Alice (Female)"};
    ASSERT_EQ(menuTexts(w->creaturesMenu), expected);
    QList<QAction*> actions = w->creaturesMenu->actions();
    // The stranger has no record and Bob's says made instead of born, so neither can be chosen.
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_FALSE(actions[2]->isChecked());

    actions[2]->trigger();
    EXPECT_EQ(world.selectedCreature.get(), alice.get());
    EXPECT_NE(w->getSelectedCreature(), nullptr);
    EXPECT_TRUE(w->getSelectedCreature()->isFemale());
    // The check mark follows the selection when the menu is filled again. That makes new entries,
    // so the third one is fetched afresh and not taken from the earlier list.
    w->updateCreaturesMenu();
    EXPECT_TRUE(w->creaturesMenu->actions()[2]->isChecked());
}

TEST_F(MainWindowTest, AMenuEntryWhoseCreatureIsGoneDoesNothing) {
    auto w = window();
    auto norn = creature(1, "Alice");
    w->updateCreaturesMenu();
    // The entry is taken while the creature lives, and the menu is not refreshed afterwards, which
    // leaves it pointing at an agent that is gone by the time it is triggered.
    QAction* entry = w->creaturesMenu->actions()[0];
    norn->kill();
    // Clearing the list drops the world's hold on the agent. The local pointer still keeps the
    // object, so the entry meets a killed creature and must leave the selection empty.
    world.agents.clear();
    entry->trigger();
    EXPECT_EQ(world.selectedCreature.get(), nullptr);
}

TEST_F(MainWindowTest, TheOldGamesHaveTheDebugEntriesAndScrollBarsAndTheNewOnesNot) {
    for (const char* game : {"c1", "c2", "c3"}) {
        SCOPED_TRACE(game);
        useGame(game);
        auto w = window();
        // C1 and C2 count as old, with versions 1 and 2; C3 starts at version 3.
        bool old = engine.version < 3;
        EXPECT_EQ(w->newNornAct->isEnabled(), old);
        EXPECT_EQ(w->newEggAct->isEnabled(), old);
        EXPECT_EQ(w->hatcheryAct->isEnabled(), old);
        EXPECT_EQ(w->showScrollbarsAct->isChecked(), old);
        Qt::ScrollBarPolicy policy = old ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        EXPECT_EQ(w->view->horizontalScrollBarPolicy(), policy);
        EXPECT_EQ(w->view->verticalScrollBarPolicy(), policy);
        // The action flips the state the game began with, so the expected policy is the reverse of
        // the one above.
        w->showScrollbarsAct->trigger();
        EXPECT_EQ(w->view->horizontalScrollBarPolicy(), old ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        // Each round ends by shutting its backend down and installing a new one, so the next
        // window starts on a fresh backend. This round's window is still alive here and goes at
        // the end of the loop body.
        backend->shutdown();
        backend = std::make_shared<QtBackend>();
        engine.installBackend(backend);
    }
}

TEST_F(MainWindowTest, TheMenuBarAndToolsAreWhereTheyBelong) {
    auto w = window();
    std::vector<std::string> menus;
    // A separator has no text, so it is written as a bar to make its place before Help part of the
    // comparison.
    for (QAction* a : w->menuBar()->actions())
        menus.push_back(a->isSeparator() ? "|" : a->text().toStdString());
    std::vector<std::string> expected = {"&File",  "&View",      "C&ontrol", "&Debug",
                                         "&Tools", "&Creatures", "|",        "&Help"};
    EXPECT_EQ(menus, expected);
    EXPECT_EQ(menuTexts(w->toolsMenu), std::vector<std::string>({"&Hatchery", "&Agent Injector",
                                                                 "&Brain Viewer", "Creature Grapher"}));
    EXPECT_EQ(w->centralWidget(), w->view);
    EXPECT_TRUE(w->creatureGrapherDock->isFloating());
    EXPECT_FALSE(w->creatureGrapherDock->isVisible());
    EXPECT_EQ(w->creatureGrapherDock->windowTitle().toStdString(), "Creature Grapher");
    EXPECT_EQ(w->creatureGrapherDock->size(), QSize(300, 300));
    EXPECT_EQ(w->size(), QSize(800, 600));

    w->showAgentInjector();
    EXPECT_TRUE(w->agentInjector->isVisible());
    // The toggle hides a visible window and shows a hidden one: the injector was just opened and
    // closes, while the hatchery was still closed and opens.
    w->toggleAgentInjector();
    EXPECT_FALSE(w->agentInjector->isVisible());
    w->toggleHatchery();
    EXPECT_TRUE(w->hatchery->isVisible());
}

TEST_F(MainWindowTest, FastSpeedOffTurnsSlowDisplayUpdatesOffAndDisplayRenderingOn) {
    auto w = window();
    EXPECT_FALSE(w->displayUpdatesAct->isEnabled());
    w->fastSpeedAct->trigger();
    EXPECT_TRUE(engine.fastspeed);
    EXPECT_TRUE(w->displayUpdatesAct->isEnabled());
    // The entry works in reverse: checked means that the engine's display rendering is off.
    w->displayUpdatesAct->trigger();
    EXPECT_TRUE(w->displayUpdatesAct->isChecked());
    EXPECT_FALSE(engine.displayrendering);

    w->fastSpeedAct->trigger();
    EXPECT_FALSE(engine.fastspeed);
    EXPECT_FALSE(w->displayUpdatesAct->isEnabled());
    EXPECT_FALSE(w->displayUpdatesAct->isChecked());
    // Leaving fast speed has to switch rendering back on itself. The entry is disabled by then, so
    // the user would have no means of undoing it from the menu.
    EXPECT_TRUE(engine.displayrendering);
}

TEST_F(MainWindowTest, PausedTheTimerWaitsATickIntervalAndTheMenuOffersPlay) {
    auto w = window();
    // An interval chosen by the test, so that finding it in the timer shows where the value came
    // from.
    world.tickInterval = 80;
    w->pauseAct->trigger();
    EXPECT_TRUE(world.ticksPaused);
    w->tick();
    EXPECT_EQ(w->timer->interval(), 80);
    // Triggering the action changes the world's pause flag, but its text changes when the menus
    // are updated, so that call is needed before each look at the text.
    w->updateMenus();
    EXPECT_EQ(w->pauseAct->text().toStdString(), "&Play");
    w->pauseAct->trigger();
    w->updateMenus();
    EXPECT_EQ(w->pauseAct->text().toStdString(), "&Pause");

    // Fast speed lets the timer fire at once.
    engine.fastspeed = true;
    w->tick();
    // A Qt timer with interval 0 fires as soon as the waiting events are handled.
    EXPECT_EQ(w->timer->interval(), 0);
}

TEST_F(MainWindowTest, TheMenusShowTheEngineAndWorldSettings) {
    auto w = window();
    // The settings are changed behind the menu's back, as a script could do, so the check marks
    // can come from nowhere but updateMenus.
    world.showDebugMap = true;
    world.autoKill = true;
    engine.audio->setMute(true);
    w->updateMenus();
    EXPECT_TRUE(w->showMapAct->isChecked());
    EXPECT_TRUE(w->autokillAct->isChecked());
    EXPECT_TRUE(w->muteAct->isChecked());
    // Each action flips the current setting. All three were switched on above, so one trigger each
    // must leave them off.
    w->muteAct->trigger();
    EXPECT_FALSE(engine.audio->isMuted());
    w->showMapAct->trigger();
    EXPECT_FALSE(world.showDebugMap);
    w->autokillAct->trigger();
    EXPECT_FALSE(world.autoKill);
}

TEST_F(MainWindowTest, TheEggScriptsOfTheOldGames) {
    // The arguments are the game, a number passed on to the simp line, the father, the mother and
    // the x position. C1 packs into one number the 2 5 2 that C2 writes out: 2 * 16777216 + 5 *
    // 65536 + 2 * 256 = 33882624.
    EXPECT_EQ(QtBramvel::eggScript(1, 16, 3, 5, 2650), "new: simp eggs 8 16 2000 0\n"
                                                       "pose 3\n"
                                                       "setv clas 33882624\n"
                                                       "setv attr 67\n"
                                                       "new: gene tokn dad3 tokn mum5 obv0\n"
                                                       "setv obv1 0\n"
                                                       "tick 2400\n"
                                                       "mvto 2650 870\n");
    // A parent of 0 gives the token norn instead of dad or mum with a number. C2 also has its own
    // attributes and y position, and a gravity line at the end.
    EXPECT_EQ(QtBramvel::eggScript(2, 40, 0, 0, 5000), "new: simp eggs 8 40 2000 0\n"
                                                       "pose 3\n"
                                                       "setv cls2 2 5 2\n"
                                                       "setv attr 195\n"
                                                       "new: gene tokn norn tokn norn obv0\n"
                                                       "setv obv1 0\n"
                                                       "tick 2400\n"
                                                       "mvto 5000 750\n"
                                                       "setv grav 1\n");
}

TEST_F(MainWindowTest, AnEggThatCannotBeMadeIsReportedInAWarning) {
    useGame("c1");
    auto w = window();
    w->newEggAct->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Couldn't create egg:");
    // Searching backwards from position 0 can match at the very start alone, so this tests for the
    // prefix.
    EXPECT_EQ(shown[0].text.rfind("### EXCEPTION: ", 0), 0u) << shown[0].text;
}

TEST_F(MainWindowTest, TheDebugNornNeedsATestGenomeAndReportsOneThatDoesNotRead) {
    useGame("c1");
    testsupport::TempDir data("norn");
    world.dataDirectories = {data.path};
    auto w = window();
    w->newNornAct->trigger();
    // A missing file is passed over silently, while one that exists but cannot be read, as written
    // next, leads to a warning.
    EXPECT_TRUE(shown.empty()) << "no genome file: nothing happens";

    testsupport::writeBytes(data.path / "Genetics" / "test.gen", "not a genome");
    w->newNornAct->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Couldn't load genome file:");
    EXPECT_FALSE(shown[0].text.empty());

    // The c2e games make no debug Norn.
    useGame("c3");
    // The warning from the broken genome is removed first, or the check below would find it. The
    // broken file is still in place, so an attempt to load it would be noticed.
    shown.clear();
    w->newNorn();
    EXPECT_TRUE(shown.empty());
}

TEST_F(MainWindowTest, TheDebugNornHatchesFromTheTestGenomeIntoTheHistory) {
    useGame("c1");
    testsupport::TempDir data("norn");
    world.dataDirectories = {data.path};
    // These eight bytes are enough to be read as a genome: the first attempt below gets past
    // loading and fails at making the creature.
    testsupport::writeBytes(data.path / "Genetics" / "test.gen", "dna1gend");
    auto w = window();

    // Without body files the creature cannot be made, and none is left in the world.
    w->newNornAct->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Couldn't create creature:");
    // An agent left behind by the failed attempt would be a creature without a body, still
    // standing in the world after the warning.
    for (const auto& agent : world.agents)
        EXPECT_EQ(dynamic_cast<SkeletalCreature*>(agent.get()), nullptr);

    shown.clear();
    // Body files are written for both sexes, as the test does not fix which one the Norn will
    // have.
    for (bool female : {false, true})
        testsupport::writeCreatureBody(data.path, "c1", 0, 0, 0, female);
    w->newNornAct->trigger();
    // The text is read only when the check fails, and then the list has an entry, so indexing it
    // is no problem on success.
    EXPECT_TRUE(shown.empty()) << shown[0].text;
    std::shared_ptr<Agent> made;
    for (const auto& agent : world.agents)
        if (dynamic_cast<SkeletalCreature*>(agent.get()))
            made = agent;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->family, 4);
    auto* creature = dynamic_cast<SkeletalCreature*>(made.get());
    ASSERT_NE(creature->getCreature(), nullptr);
    ASSERT_NE(made->genome_slots[0], nullptr);
    // The lookup goes by the genome in the agent's own slot 0, so finding a moniker proves that
    // this very genome was entered in the history.
    std::string moniker = world.history.findMonikerOfGenome(made->genome_slots[0]);
    ASSERT_FALSE(moniker.empty());
    MonikerData& record = world.history.getMoniker(moniker);
    EXPECT_EQ(record.getStatus(), MonikerData::born);
    EXPECT_EQ(record.owner.get(), made.get());
    // The record counts 1 for male and 2 for female and must agree with the model's sex.
    EXPECT_EQ(record.gender, creature->getCreature()->isFemale() ? 2 : 1);
}

TEST_F(MainWindowTest, AboutNamesTheVersionAndTheProgramsBuildDate) {
    // The compiler's date and time of the build: "Dec  8 2025 07:12:34".
    const std::string date = buildDate();
    // The compiler pads a one-digit day with a space, so the day's first place may be a space as
    // well as 1, 2 or 3.
    EXPECT_TRUE(std::regex_match(date, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                  "[ 123][0-9] 20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
        << date;
    auto w = window();
    w->aboutAct->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "bramvel");
    EXPECT_EQ(shown[0].text, "An open-source game engine to run the Creatures series of games.\nVersion: "
                             "development build (built " +
                                 date + ")");
}

namespace {

/// Mute that fails, as a broken sound device might.
class FailingMute : public NullAudioBackend {
public:
    // Throws for either value, so muting and unmuting fail alike; the rest of the silent backend
    // is unchanged.
    void setMute(bool) override { throw creaturesException("the mixer is gone"); }
};

/// A Qt backend whose per-pass work throws once `failing` is set.
class FailingQtBackend : public QtBackend {
public:
    // Off at first, so that the backend can be installed undisturbed before a test sets it.
    bool failing = false;
    void handleEvents() override {
        if (failing)
            throw creaturesException("the tick failed");
        QtBackend::handleEvents();
    }
};

} // namespace

TEST_F(MainWindowTest, AnErrorInAMenuActionShowsInAWarningAndTheWindowGoesOn) {
    engine.audio = std::make_shared<FailingMute>();
    auto w = window();
    w->muteAct->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "the mixer is gone");
    // An error in a menu action ends with its warning. It is not kept in the backend, where it
    // would count as a failure of the loop.
    EXPECT_FALSE(backend->failed());
}

TEST_F(MainWindowTest, AnErrorInTheEngineTickEndsTheLoopAndIsRaisedAfterIt) {
    // Two pointers to one backend: this one reaches the flag, the fixture's is used for everything
    // else.
    auto failing = std::make_shared<FailingQtBackend>();
    backend = failing;
    engine.installBackend(backend);
    failing->failing = true;
    try {
        // Qt does not support exceptions passing through its event loop, so the error has to be
        // kept during the tick, the loop ended, and the error thrown again from here.
        backend->runWindow();
        FAIL() << "the loop ended without the error";
    } catch (const creaturesException& e) {
        EXPECT_STREQ(e.what(), "the tick failed");
    }
    EXPECT_FALSE(backend->failed()) << "the error is handed on once";
}

TEST_F(MainWindowTest, TheStopRequestClosesTheWindowAndEndsTheLoop) {
    // The request is set before the loop starts, so the window has to notice it by itself.
    // Otherwise runWindow would not return and the test would hang; 0 is the normal exit code.
    engine.stoprequested = true;
    EXPECT_EQ(backend->runWindow(), 0);
}
