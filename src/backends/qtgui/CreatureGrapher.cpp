// The creature grapher shown in the main window's floating dock.
#include "backends/qtgui/CreatureGrapher.h"

CreatureGrapher::CreatureGrapher(QWidget* parent) : QWidget(parent) {
    setWindowTitle(tr("Creature Grapher"));
}

void CreatureGrapher::onCreatureTick() {}
