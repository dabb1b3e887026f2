// The creature grapher shown in the main window's floating dock, and its line-graph widget.
#pragma once

#include <QColor>
#include <QPointF>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

class ChemicalSelector;
class QtBramvel;

/// A line graph of numbered data sets, each keeping the newest samples up to the capacity;
/// the newest sample is always drawn in the right-most slot.
class GraphWidget : public QWidget {
    Q_OBJECT

public:
    explicit GraphWidget(QWidget* parent = nullptr);

    struct DataSetInfo {
        bool visible = false;
        QColor colour;
    };

    void addDataSet(uint32_t set);
    void addDataPoint(uint32_t set, float value);
    void setDataSetVisible(uint32_t set, bool visible) { dataSets[set].visible = visible; }
    void setDataSetColour(uint32_t set, const QColor& colour) { dataSets[set].colour = colour; }
    void setVerticalRange(float minimum, float maximum) {
        verticalMinimum = minimum;
        verticalMaximum = maximum;
    }
    void setCapacity(uint32_t n) { capacity = n; }
    void clearData();
    void removeDataSet(uint32_t set);
    void clearDataSets();

    const std::map<uint32_t, DataSetInfo>& dataSetTable() const { return dataSets; }
    const std::map<uint32_t, std::vector<float>>& dataTable() const { return data; }
    float minimum() const { return verticalMinimum; }
    float maximum() const { return verticalMaximum; }
    /// The points of a data set's samples in a graph of that width and height, oldest first.
    std::vector<QPointF> linePoints(uint32_t set, float width, float height) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::map<uint32_t, DataSetInfo> dataSets;
    std::map<uint32_t, std::vector<float>> data;
    float verticalMinimum = -1.0f, verticalMaximum = 1.0f;
    uint32_t capacity = 100;
};

/// Plots the chemicals ticked in its selector for the selected creature, one sample per tick.
class CreatureGrapher : public QWidget {
    Q_OBJECT

public:
    explicit CreatureGrapher(QtBramvel* parent);
    QSize sizeHint() const override { return QSize(350, 400); }

    GraphWidget* graph() const { return graphWidget; }
    ChemicalSelector* selector() const { return chemicalSelector; }

public Q_SLOTS:
    /// Called after every world tick: samples all chemicals of the selected creature.
    void onCreatureTick();
    void onChemSelectionChange(unsigned int chemical);
    void onCreatureChange();

private:
    GraphWidget* graphWidget;
    ChemicalSelector* chemicalSelector;
    QtBramvel* mainWindow;
};
