// The hatchery dialog of the main window's Tools menu.
#include "backends/qtgui/Hatchery.h"

Hatchery::Hatchery(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Hatchery"));
}
