// The creature grapher shown in the main window's floating dock.
#pragma once

#include <QWidget>

/// The grapher widget of the main window's dock, told of every world tick; empty for now.
class CreatureGrapher : public QWidget {
    Q_OBJECT

public:
    explicit CreatureGrapher(QWidget* parent);

public Q_SLOTS:
    /// Called after every world tick.
    void onCreatureTick();
};
