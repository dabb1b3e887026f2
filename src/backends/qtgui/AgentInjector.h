// The agent injector dialog of the main window's Tools menu.
#pragma once

#include <QDialog>

/// A tool window of the main window; empty for now.
class AgentInjector : public QDialog {
    Q_OBJECT

public:
    explicit AgentInjector(QWidget* parent);
};
