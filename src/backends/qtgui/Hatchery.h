// The hatchery dialog of the main window's Tools menu.
#pragma once

#include <QDialog>

/// A tool window of the main window; empty for now.
class Hatchery : public QDialog {
    Q_OBJECT

public:
    explicit Hatchery(QWidget* parent);
};
