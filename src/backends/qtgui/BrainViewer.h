// The brain viewer dialog of the main window's Tools menu.
#pragma once

#include <QDialog>

/// A tool window of the main window, told of every world tick; empty for now.
class BrainViewer : public QDialog {
    Q_OBJECT

public:
    explicit BrainViewer(QWidget* parent);

public Q_SLOTS:
    /// Called after every world tick.
    void onTick();
};
