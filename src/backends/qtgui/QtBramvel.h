// The Qt main window: the world view, the timer that runs the engine, the menus and the tools.
#pragma once

#include "caos/AgentRef.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

class Agent;
class AgentInjector;
class BrainViewer;
struct C2Toolbars;
class Creature;
class CreatureGrapher;
class Hatchery;
class QAction;
class QDockWidget;
class QMenu;
class QTimer;
class QtBackend;
class bramvelView;

/// The engine's main window under the Qt backend. Its timer is the only place the engine's
/// passes run; its title names the selected creature.
class QtBramvel : public QMainWindow {
    Q_OBJECT

public:
    explicit QtBramvel(std::shared_ptr<QtBackend> backend);
    ~QtBramvel() override;

    /// The model of the selected creature, or null when none is selected or it is gone.
    Creature* getSelectedCreature();

    /// The egg script of the old games: an egg of the image set at `imageBase`, with the
    /// parents' genome numbers `dad` and `mum`, dropped at `x`.
    static std::string eggScript(int version, int imageBase, int dad, int mum, int x);
    /// The name of a creature agent in the moniker history: empty when it has none, also when
    /// its genome has no record there.
    static std::string creatureName(Agent* creature);

    /// Shows a warning; a message box unless replaced (the tests record instead).
    std::function<void(const QString& title, const QString& text)> showWarning;
    /// Shows the About text; a message box unless replaced.
    std::function<void(const QString& title, const QString& text)> showAbout;

    bramvelView* view = nullptr;
    QTimer* timer = nullptr;
    Hatchery* hatchery = nullptr;
    AgentInjector* agentInjector = nullptr;
    BrainViewer* brainViewer = nullptr;
    CreatureGrapher* creatureGrapher = nullptr;
    QDockWidget* creatureGrapherDock = nullptr;

    QMenu* fileMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* controlMenu = nullptr;
    QMenu* debugMenu = nullptr;
    QMenu* toolsMenu = nullptr;
    QMenu* creaturesMenu = nullptr;
    QMenu* helpMenu = nullptr;

    QAction* showScrollbarsAct = nullptr;
    QAction* pauseAct = nullptr;
    QAction* muteAct = nullptr;
    QAction* fastSpeedAct = nullptr;
    QAction* displayUpdatesAct = nullptr;
    QAction* autokillAct = nullptr;
    QAction* showMapAct = nullptr;
    QAction* newNornAct = nullptr;
    QAction* newEggAct = nullptr;
    QAction* hatcheryAct = nullptr;
    QAction* agentInjectorAct = nullptr;
    QAction* brainViewerAct = nullptr;
    QAction* aboutAct = nullptr;

    /// The C2 toolbars and status bar; null unless the engine runs C2 with its old program loaded.
    std::unique_ptr<C2Toolbars> c2Toolbars;

Q_SIGNALS:
    /// After every engine pass that had a world tick due.
    void ticked();
    /// The selected creature is another one.
    void creatureChanged();
    void creatureTicked();

public Q_SLOTS:
    void tick();
    void onCreatureChange();
    void updateCreaturesMenu();
    void selectCreature();
    void updateMenus();
    void updateAppletStatus();
    void about();
    void showHatchery();
    void toggleHatchery();
    void showAgentInjector();
    void toggleAgentInjector();
    void showBrainViewer();
    void toggleShowMap();
    void toggleShowScrollbars();
    void toggleFastSpeed();
    void toggleDisplayUpdates();
    void toggleAutokill();
    void togglePause();
    void toggleMute();
    void newEgg();
    void newNorn();

protected:
    /// Closing the window ends the event loop, whatever tool windows are still open.
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    /// The Norns of the world, newest first, as checkable entries of the Creatures menu.
    void fillCreaturesMenu();
    /// Runs a menu action's work; an error shows in a warning box and the program goes on.
    template <class Work>
    void guarded(Work&& work);

    std::shared_ptr<QtBackend> backend;
    /// The creature the title was last made for.
    AgentRef rememberedCreature;
    std::string rememberedName;
};
