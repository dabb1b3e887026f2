// The brain viewer dialog of the main window's Tools menu.
#include "backends/qtgui/BrainViewer.h"

BrainViewer::BrainViewer(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Brain Viewer"));
}

void BrainViewer::onTick() {}
