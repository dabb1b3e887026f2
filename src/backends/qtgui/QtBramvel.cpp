// The Qt main window: construction, the engine's timer tick, menus and their slots, the title
// and the Creatures menu, and the debug egg and Norn.
#include "backends/qtgui/QtBramvel.h"

#include "backends/AudioBackend.h"
#include "backends/qtgui/AgentInjector.h"
#include "backends/qtgui/BrainViewer.h"
#include "backends/qtgui/C2Toolbars.h"
#include "backends/qtgui/CreatureGrapher.h"
#include "backends/qtgui/Hatchery.h"
#include "backends/qtgui/QtBackend.h"
#include "backends/qtgui/bramvelView.h"
#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/SkeletalCreature.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/creaturesException.h"
#include "world/Agent.h"
#include "world/MetaRoom.h"
#include "world/MonikerHistory.h"
#include "world/PointerAgent.h"
#include "world/Random.h"
#include "world/World.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>

#include <fmt/format.h>

#include <exception>

namespace {

/// The moniker record of a creature agent's genome in slot 0, or null when it has none.
MonikerData* monikerRecordOf(Agent* creature) {
    // Both lookups that can fail quietly are tested first: no entry for slot 0, and an entry that
    // holds a null genome.
    auto slot = creature->genome_slots.find(0);
    if (slot == creature->genome_slots.end() || !slot->second)
        return nullptr;
    std::string moniker = world.history.findMonikerOfGenome(slot->second);
    // The history throws for a moniker it has no record of; a genome without one has no name.
    if (moniker.empty() || !world.history.hasMoniker(moniker))
        return nullptr;
    // The pointer leads into the history's own record and passes no ownership. The callers here
    // read it at once and do not keep it.
    return &world.history.getMoniker(moniker);
}

// The game name is read afresh at each call, so a retitle picks up whatever engine.gamename holds
// by then.
QString windowTitleBase() {
    return QString::fromStdString(engine.gamename) + " - bramvel " + "(development build)";
}

} // namespace

// The order of construction matters. createMenus applies the scrollbar policy to the view and
// takes an action from the grapher's dock, so both must exist before it; the C2 toolbars are given
// viewMenu, so they come after it; onCreatureChange runs last so that it reaches the toolbars too.
QtBramvel::QtBramvel(std::shared_ptr<QtBackend> b) : QMainWindow(nullptr), backend(std::move(b)) {
    showWarning = [this](const QString& title, const QString& text) {
        QMessageBox::warning(this, title, text);
    };
    showAbout = [this](const QString& title, const QString& text) { QMessageBox::about(this, title, text); };

    view = new bramvelView(this, backend);
    setCentralWidget(view);

    connect(this, &QtBramvel::creatureChanged, this, &QtBramvel::onCreatureChange);

    // An interval of 0 fires whenever the event loop has nothing else waiting. The first timeout
    // needs a running loop, so tick does not run on a half-built window. From then on tick sets
    // the interval itself.
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &QtBramvel::tick);
    timer->start(0);

    statusBar();
    setWindowTitle(windowTitleBase());
    resize(800, 600);

    hatchery = new Hatchery(this);
    agentInjector = new AgentInjector(this);
    brainViewer = new BrainViewer(this);
    connect(this, &QtBramvel::ticked, brainViewer, &BrainViewer::onTick);

    creatureGrapher = new CreatureGrapher(this);
    connect(this, &QtBramvel::ticked, creatureGrapher, &CreatureGrapher::onCreatureTick);
    // A floating tool window of its own, not docked into the main window.
    creatureGrapherDock = new QDockWidget(this);
    creatureGrapherDock->hide();
    creatureGrapherDock->setWidget(creatureGrapher);
    creatureGrapherDock->setFloating(true);
    creatureGrapherDock->resize(300, 300);
    creatureGrapherDock->setWindowTitle(tr("Creature Grapher"));

    // The menus need the view and the grapher's dock built above, and they create the viewMenu
    // that the toolbars below are given.
    createMenus();
    if (engine.version == 2 && engine.exefile)
        c2Toolbars = std::make_unique<C2Toolbars>(*this, *engine.exefile, viewMenu);
    // Called directly because no change of selection has happened yet: it sets the first title and
    // tells the toolbars about the present selection.
    onCreatureChange();
}

// Defined here and not in the header, where C2Toolbars is only declared: the unique_ptr needs the
// complete type to delete it.
QtBramvel::~QtBramvel() = default;

void QtBramvel::createMenus() {
    fileMenu = menuBar()->addMenu(tr("&File"));
    QAction* exitAct = fileMenu->addAction(tr("&Exit"));
    exitAct->setStatusTip(tr("Exit bramvel"));
    connect(exitAct, &QAction::triggered, this, &QWidget::close);

    viewMenu = menuBar()->addMenu(tr("&View"));
    showScrollbarsAct = viewMenu->addAction(tr("Show &Scrollbars"));
    showScrollbarsAct->setCheckable(true);
    showScrollbarsAct->setChecked(engine.version < 3);
    connect(showScrollbarsAct, &QAction::triggered, this, &QtBramvel::toggleShowScrollbars);
    // setChecked does not emit triggered, so the slot is called by hand to give the view the
    // policy that matches the starting check mark.
    toggleShowScrollbars();

    controlMenu = menuBar()->addMenu(tr("C&ontrol"));
    // The state behind these entries lives in the engine, the world and the audio backend and can
    // change without the menu, so the marks are read again each time the menu opens.
    connect(controlMenu, &QMenu::aboutToShow, this, &QtBramvel::updateMenus);
    pauseAct = controlMenu->addAction(tr("&Pause"));
    connect(pauseAct, &QAction::triggered, this, &QtBramvel::togglePause);
    muteAct = controlMenu->addAction(tr("&Mute"));
    muteAct->setCheckable(true);
    connect(muteAct, &QAction::triggered, this, &QtBramvel::toggleMute);
    controlMenu->addSeparator();
    fastSpeedAct = controlMenu->addAction(tr("&Fast speed"));
    fastSpeedAct->setCheckable(true);
    connect(fastSpeedAct, &QAction::triggered, this, &QtBramvel::toggleFastSpeed);
    displayUpdatesAct = controlMenu->addAction(tr("Slow &display updates"));
    displayUpdatesAct->setCheckable(true);
    // Starts disabled because slow display updates are tied to fast speed; toggleFastSpeed enables
    // and disables it.
    displayUpdatesAct->setEnabled(false);
    connect(displayUpdatesAct, &QAction::triggered, this, &QtBramvel::toggleDisplayUpdates);
    autokillAct = controlMenu->addAction(tr("&Autokill"));
    autokillAct->setCheckable(true);
    autokillAct->setChecked(world.autoKill);
    connect(autokillAct, &QAction::triggered, this, &QtBramvel::toggleAutokill);

    debugMenu = menuBar()->addMenu(tr("&Debug"));
    connect(debugMenu, &QMenu::aboutToShow, this, &QtBramvel::updateMenus);
    showMapAct = debugMenu->addAction(tr("Show &Map"));
    showMapAct->setCheckable(true);
    connect(showMapAct, &QAction::triggered, this, &QtBramvel::toggleShowMap);
    newNornAct = debugMenu->addAction(tr("Create a new (debug) &Norn"));
    newNornAct->setEnabled(engine.version <= 2);
    connect(newNornAct, &QAction::triggered, this, &QtBramvel::newNorn);
    newEggAct = debugMenu->addAction(tr("Create a random &egg"));
    newEggAct->setEnabled(engine.version <= 2);
    connect(newEggAct, &QAction::triggered, this, &QtBramvel::newEgg);

    toolsMenu = menuBar()->addMenu(tr("&Tools"));
    hatcheryAct = toolsMenu->addAction(tr("&Hatchery"));
    hatcheryAct->setEnabled(engine.version <= 2);
    connect(hatcheryAct, &QAction::triggered, this, &QtBramvel::showHatchery);
    agentInjectorAct = toolsMenu->addAction(tr("&Agent Injector"));
    connect(agentInjectorAct, &QAction::triggered, this, &QtBramvel::showAgentInjector);
    brainViewerAct = toolsMenu->addAction(tr("&Brain Viewer"));
    connect(brainViewerAct, &QAction::triggered, this, &QtBramvel::showBrainViewer);
    // The dock's own action follows its visibility, so the check mark stays right when the user
    // closes the grapher by its title bar. It needs no slot here.
    QAction* grapherAct = creatureGrapherDock->toggleViewAction();
    grapherAct->setText(tr("Creature Grapher"));
    toolsMenu->addAction(grapherAct);

    creaturesMenu = menuBar()->addMenu(tr("&Creatures"));
    connect(creaturesMenu, &QMenu::aboutToShow, this, &QtBramvel::updateCreaturesMenu);

    menuBar()->addSeparator();

    helpMenu = menuBar()->addMenu(tr("&Help"));
    aboutAct = helpMenu->addAction(tr("&About"));
    aboutAct->setStatusTip(tr("Find out about bramvel"));
    connect(aboutAct, &QAction::triggered, this, &QtBramvel::about);
}

// Qt does not support exceptions that leave a slot and cross its event loop, so menu work that can
// throw goes through here. The creaturesException handler stands first so that its describe() text
// is shown. Something thrown that is neither of the two types is not caught.
template <class Work>
void QtBramvel::guarded(Work&& work) {
    try {
        work();
    } catch (const creaturesException& e) {
        showWarning(tr("bramvel - Exception encountered:"), QString::fromStdString(e.describe()));
    } catch (const std::exception& e) {
        showWarning(tr("bramvel - Exception encountered:"), QString::fromStdString(e.what()));
    }
}

void QtBramvel::closeEvent(QCloseEvent* event) {
    event->accept();
    // quit makes exec return 0, which runWindow passes on as the result. Without it an open tool
    // window could keep the loop running after this window is gone.
    QCoreApplication::quit();
}

std::string QtBramvel::creatureName(Agent* creature) {
    MonikerData* record = monikerRecordOf(creature);
    return record ? record->name : std::string();
}

Creature* QtBramvel::getSelectedCreature() {
    // The cast gives null both for an empty reference and for an agent that is not a
    // CreatureAgent, so one test covers both.
    auto* creature = dynamic_cast<CreatureAgent*>(world.selectedCreature.get());
    return creature ? creature->getCreature() : nullptr;
}

// Only the text is built here; newEgg runs it. With version 1, imageBase 16, dad 3, mum 5 and x
// 2700 the varying lines become "new: simp eggs 8 16 2000 0", "new: gene tokn dad3 tokn mum5 obv0"
// and "mvto 2700 870". For another version dad and mum are ignored, both parents are the token
// norn, and the last lines are "mvto 2700 750" and "setv grav 1".
std::string QtBramvel::eggScript(int version, int imageBase, int dad, int mum, int x) {
    std::string text = fmt::format("new: simp eggs 8 {} 2000 0\n", imageBase);
    text += "pose 3\n";
    if (version == 1) {
        text += "setv clas 33882624\nsetv attr 67\n";
        text += fmt::format("new: gene tokn dad{} tokn mum{} obv0\n", dad, mum);
    } else {
        text += "setv cls2 2 5 2\nsetv attr 195\n";
        text += "new: gene tokn norn tokn norn obv0\n";
    }
    text += "setv obv1 0\n";
    text += "tick 2400\n";
    if (version == 1)
        text += fmt::format("mvto {} 870\n", x);
    else
        text += fmt::format("mvto {} 750\nsetv grav 1\n", x);
    return text;
}

void QtBramvel::tick() {
    // Once an error is recorded the loop has been told to end, but a timeout may still arrive
    // before it does. The engine must not run another pass on the state the error left behind.
    if (backend->failed())
        return;
    // Everything here is the engine at work: an error ends the event loop and then the
    // program, as it would under any other backend.
    try {
        // Now and then a frame even with display rendering off.
        if (world.tickInterval != 0 && world.calendarTicks % world.tickInterval == 0)
            engine.displayrefresh = true;

        // A pass can find no world tick due; ran tells the two cases apart for the work below.
        // displayrefresh is set before the call so that this same pass can see it.
        bool ran = engine.runTick();

        // The view takes up the camera's current room first, since the scroll values that follow
        // are measured from that room's corner: a camera at x 1500 in a room that starts at 1000
        // scrolls to 500.
        view->followMetaRoom();
        if (MetaRoom* m = engine.camera->getMetaRoom()) {
            view->setScrollValues(engine.camera->x - int32_t(m->x), engine.camera->y - int32_t(m->y));
        }

        // close() leads to closeEvent, which quits the loop. The rest of this tick still runs
        // before control returns to Qt.
        if (engine.stoprequested)
            close();

        if (ran) {
            if (c2Toolbars)
                c2Toolbars->updateStatus();
            // Another creature is announced by signal, which reaches onCreatureChange through its
            // connection. The same creature under a new name only needs a new title, so
            // onCreatureChange is called directly and creatureChanged stays silent. The reference
            // is stored before the signal so that listeners already see the new state.
            if (!(world.selectedCreature == rememberedCreature)) {
                rememberedCreature = world.selectedCreature;
                Q_EMIT creatureChanged();
            } else if (Agent* selected = world.selectedCreature.get();
                       selected && creatureName(selected) != rememberedName) {
                onCreatureChange();
            }
            // Sent after the selection has been dealt with, so the brain viewer and the grapher
            // hear of a pass once the title is up to date.
            Q_EMIT ticked();
        }

        // update() only schedules a paint, and Qt merges several requests into one. The flag stays
        // set until renderToWidget clears it, so a frame not yet painted is asked for again.
        if (backend->needsrender)
            view->viewport()->update();

        // Setting the interval of a running timer restarts it, so the common case of 0 staying 0
        // is skipped. Going from 0 to 40 sets 40, and going back from 40 to 0 sets 0.
        int next = engine.msUntilNextTick();
        if (next != 0 || timer->interval() != 0)
            timer->setInterval(next);

        // Done on passes without a world tick as well, so a tool window closed by its own frame is
        // noticed even while the world stands still.
        updateAppletStatus();
    } catch (...) {
        // The exception cannot travel through Qt's event loop. The backend stores it and ends the
        // loop, and runWindow throws it again once this window is destroyed.
        backend->failInsideLoop(std::current_exception());
    }
}

// Reached in three ways: from the constructor, from creatureChanged, and from tick when the
// selected creature's name has changed.
void QtBramvel::onCreatureChange() {
    if (c2Toolbars)
        c2Toolbars->onCreatureChange();
    QString title = windowTitleBase();
    if (Agent* selected = world.selectedCreature.get()) {
        // tick compares against this name to notice a renaming, so it must be stored whenever the
        // title is made for a creature. An empty name is stored as it is; the placeholder goes
        // into the title alone.
        rememberedName = creatureName(selected);
        title += " - ";
        title += rememberedName.empty() ? QString("<Unnamed>") : QString::fromStdString(rememberedName);
    }
    setWindowTitle(title);
}

void QtBramvel::updateCreaturesMenu() {
    guarded([&] { fillCreaturesMenu(); });
}

void QtBramvel::fillCreaturesMenu() {
    // The list is rebuilt at each opening. clear() also deletes the old actions, which belong to
    // the menu, and with them the agent addresses they carried.
    creaturesMenu->clear();
    for (const std::shared_ptr<Agent>& agent : world.agents) {
        auto* creature = dynamic_cast<CreatureAgent*>(agent.get());
        if (!creature || agent->genus != 1)
            continue;
        // The record may be null. The entry is then still listed, as unnamed, but cannot be
        // chosen.
        MonikerData* record = monikerRecordOf(agent.get());
        std::string name = record ? record->name : std::string();
        Creature* model = creature->getCreature();
        QString text = name.empty() ? QString("<Unnamed>") : QString::fromStdString(name);
        text += " (";
        text += model && model->isFemale() ? "Female" : "Male";
        text += ")";

        QAction* action = creaturesMenu->addAction(text);
        // The address serves as an identity, kept as a plain number. It does not keep the agent
        // alive, so selectCreature compares it and does not turn it back into a pointer.
        action->setData(QVariant::fromValue(quintptr(agent.get())));
        action->setCheckable(true);
        action->setChecked(world.selectedCreature == agent.get());
        connect(action, &QAction::triggered, this, &QtBramvel::selectCreature);
        // Only hatched creatures can be chosen.
        action->setEnabled(record && record->getStatus() == MonikerData::born);
    }
    // A disabled entry tells the user that the list is empty, where a menu without entries would
    // show nothing.
    if (creaturesMenu->isEmpty()) {
        QAction* none = creaturesMenu->addAction("<none available>");
        none->setEnabled(false);
    }
}

void QtBramvel::selectCreature() {
    // sender() is null when the slot is called directly and not through a signal; there is no
    // choice to act on then.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    auto wanted = action->data().value<quintptr>();
    // The number is looked up among the agents that exist now. If the creature has gone since the
    // menu was filled, nothing matches and the selection stays as it was.
    for (const std::shared_ptr<Agent>& agent : world.agents) {
        if (quintptr(agent.get()) == wanted) {
            // Just the world's selection changes here. The title and the toolbars follow when a
            // later tick finds that it differs from rememberedCreature.
            guarded([&] { world.setSelectedCreature(AgentRef(agent)); });
            return;
        }
    }
}

// setChecked does not emit triggered, so bringing the marks up to date does not run the toggle
// slots and flip the state being shown.
void QtBramvel::updateMenus() {
    showMapAct->setChecked(world.showDebugMap);
    fastSpeedAct->setChecked(engine.fastspeed);
    // The entry means slow updates, the opposite of displayrendering, hence the negation.
    displayUpdatesAct->setChecked(!engine.displayrendering);
    autokillAct->setChecked(world.autoKill);
    // Without an audio backend the entry shows unchecked.
    muteAct->setChecked(engine.audio && engine.audio->isMuted());
    pauseAct->setText(world.ticksPaused ? tr("&Play") : tr("&Pause"));
}

void QtBramvel::updateAppletStatus() {
    // Only the C2 toolbars and status bar have applet states to show.
    if (c2Toolbars)
        c2Toolbars->updateApplets(hatchery->isVisible(), agentInjector->isVisible());
}

void QtBramvel::about() {
    showAbout(tr("bramvel"),
              tr("An open-source game engine to run the Creatures series of games.\nVersion: ") +
                  "development build (built " + QString::fromStdString(buildDate()) + ")");
}

void QtBramvel::showHatchery() {
    hatchery->show();
    // show() does nothing for a window that is already visible; activateWindow asks for the focus
    // in that case too.
    hatchery->activateWindow();
    updateAppletStatus();
}

// Unlike showHatchery this does not refresh the applet states itself; the next tick does.
void QtBramvel::toggleHatchery() {
    if (hatchery->isVisible()) {
        hatchery->hide();
    } else {
        hatchery->show();
        hatchery->activateWindow();
    }
}

void QtBramvel::showAgentInjector() {
    agentInjector->show();
    agentInjector->activateWindow();
}

void QtBramvel::toggleAgentInjector() {
    if (agentInjector->isVisible()) {
        agentInjector->hide();
    } else {
        agentInjector->show();
        agentInjector->activateWindow();
    }
}

void QtBramvel::showBrainViewer() {
    brainViewer->show();
    brainViewer->activateWindow();
}

void QtBramvel::toggleShowMap() {
    world.showDebugMap = !world.showDebugMap;
}

void QtBramvel::toggleShowScrollbars() {
    // The policy is taken from the check mark and not flipped, because createMenus calls this once
    // without a click. After a click the mark has already changed when triggered arrives.
    Qt::ScrollBarPolicy policy =
        showScrollbarsAct->isChecked() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    view->setHorizontalScrollBarPolicy(policy);
    view->setVerticalScrollBarPolicy(policy);
}

void QtBramvel::toggleFastSpeed() {
    engine.fastspeed = !engine.fastspeed;
    displayUpdatesAct->setEnabled(engine.fastspeed);
    // Leaving fast speed turns rendering back on. The entry for slow updates has just been
    // disabled, so the user could not otherwise undo a display that was left off.
    if (!engine.fastspeed) {
        engine.displayrendering = true;
        displayUpdatesAct->setChecked(false);
    }
}

void QtBramvel::toggleDisplayUpdates() {
    // Even with this off, tick asks for a frame whenever calendarTicks is a multiple of a non-zero
    // tickInterval.
    engine.displayrendering = !engine.displayrendering;
}

void QtBramvel::toggleAutokill() {
    world.autoKill = !world.autoKill;
}

void QtBramvel::togglePause() {
    world.ticksPaused = !world.ticksPaused;
}

void QtBramvel::toggleMute() {
    // With no audio backend the action does nothing, and the next opening of the menu shows it
    // unchecked again.
    guarded([&] {
        if (engine.audio)
            engine.audio->setMute(!engine.audio->isMuted());
    });
}

void QtBramvel::newEgg() {
    guarded([&] {
        // The image base moves in steps of 8, the same number the script gives after eggs: a draw
        // of 3 gives 24.
        int imageBase = 8 * randomBetween(0, 5);
        // Parent numbers are drawn for version 1 alone. The other form of the script does not use
        // them, so zeros are passed there.
        std::string script;
        if (engine.version == 1)
            script =
                eggScript(1, imageBase, randomBetween(1, 6), randomBetween(1, 6), randomBetween(2600, 2799));
        else
            script = eggScript(2, imageBase, 0, 0, randomBetween(4900, 5249));
        // The script prints nothing of its own, so text coming back is shown as the reason the egg
        // could not be made.
        std::string output = engine.runNetworkScript(script);
        if (!output.empty())
            showWarning(tr("Couldn't create egg:"), QString::fromStdString(output));
    });
}

void QtBramvel::newNorn() {
    // The menu entry is disabled for these versions as well, but the slot is public and can be
    // called without it.
    if (engine.version > 2)
        return;
    guarded([&] {
        std::shared_ptr<genomeFile> genome;
        std::string path;
        // The inner handler gives this step its own caption. A standard exception of another kind
        // passes on to guarded and its general one.
        try {
            genome = world.loadGenomeFile("test", &path);
        } catch (const creaturesException& e) {
            showWarning(tr("Couldn't load genome file:"), QString::fromStdString(e.describe()));
            return;
        }
        // The load can also give no genome without throwing; the action then ends without a
        // message.
        if (!genome)
            return;

        std::shared_ptr<SkeletalCreature> agent;
        try {
            // path was handed to the load above and goes on to the hatching together with the
            // genome.
            agent = hatchOldCreature(genome, randomNumber() >= 16384, path);
        } catch (const creaturesException& e) {
            showWarning(tr("Couldn't create creature:"), QString::fromStdString(e.describe()));
            return;
        }
        agent->getCreature()->registerBirth();
        // The hand picks up the new Norn so that the user can place it. Without a hand it stays
        // where hatching put it.
        if (world.hand)
            world.hand->addCarried(AgentRef(agent));
    });
}
