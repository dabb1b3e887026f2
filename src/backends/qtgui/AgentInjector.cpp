// The agent injector dialog of the main window's Tools menu.
#include "backends/qtgui/AgentInjector.h"

AgentInjector::AgentInjector(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Agent Injector"));
}
