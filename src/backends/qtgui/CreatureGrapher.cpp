// The creature grapher shown in the main window's floating dock, and its line-graph widget.
#include "backends/qtgui/CreatureGrapher.h"

#include "backends/qtgui/ChemicalSelector.h"
#include "backends/qtgui/QtBramvel.h"
#include "creatures/Creature.h"
#include "engine/Engine.h"

#include <QPainter>
#include <QVBoxLayout>

// The black background is filled by Qt before paintEvent runs, which is why that method draws
// nothing but lines.
GraphWidget::GraphWidget(QWidget* parent) : QWidget(parent) {
    QPalette p = palette();
    p.setColor(QPalette::All, QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
}

// A new set starts white and hidden. Adding an existing set again resets its colour and visibility
// but keeps its samples.
void GraphWidget::addDataSet(uint32_t set) {
    DataSetInfo& info = dataSets[set];
    info.colour = QColor(255, 255, 255);
    info.visible = false;
    data[set].reserve(capacity);
}

void GraphWidget::addDataPoint(uint32_t set, float value) {
    std::vector<float>& samples = data[set];
    samples.push_back(value);
    if (samples.size() > capacity)
        samples.erase(samples.begin());
}

// Only the samples go; colours and visibility stay, and addDataPoint creates the sample lists anew
// when it needs them.
void GraphWidget::clearData() {
    data.clear();
    update();
}

void GraphWidget::removeDataSet(uint32_t set) {
    dataSets.erase(set);
    data.erase(set);
}

void GraphWidget::clearDataSets() {
    dataSets.clear();
    clearData();
}

// Samples are aligned to the right: with capacity 100 and width 200 a slot is 2 wide, so three
// samples take slots 97 to 99 at x 194, 196 and 198. Since y grows downwards, the minimum lies at
// y = height and the maximum at 0. The two limits must differ, as their difference is a divisor.
std::vector<QPointF> GraphWidget::linePoints(uint32_t set, float width, float height) const {
    std::vector<QPointF> points;
    auto found = data.find(set);
    if (found == data.end() || capacity == 0)
        return points;
    const std::vector<float>& samples = found->second;
    size_t n = samples.size();
    float slotWidth = width / float(capacity);
    float scale = height / (verticalMaximum - verticalMinimum);
    for (size_t i = 0; i < n; i++) {
        size_t slot = n < capacity ? i + capacity - n : i;
        points.emplace_back(slotWidth * float(slot), height - scale * (samples[i] - verticalMinimum));
    }
    return points;
}

// Hidden sets are skipped here although their samples are still collected. A set with one sample
// draws nothing, since a line needs two points.
void GraphWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const auto& [set, samples] : data) {
        const DataSetInfo& info = dataSets[set];
        if (!info.visible || samples.empty())
            continue;
        painter.setPen(info.colour);
        std::vector<QPointF> points = linePoints(set, float(width()), float(height()));
        for (size_t i = 1; i < points.size(); i++)
            painter.drawLine(int(points[i - 1].x()), int(points[i - 1].y()), int(points[i].x()),
                             int(points[i].y()));
    }
}

CreatureGrapher::CreatureGrapher(QtBramvel* parent) : QWidget(parent), mainWindow(parent) {
    graphWidget = new GraphWidget(this);
    // From version 3 on the graph keeps its default range of -1 to 1.
    if (engine.version < 3)
        graphWidget->setVerticalRange(0.0f, 255.0f);
    chemicalSelector = new ChemicalSelector(this);
    connect(chemicalSelector, &ChemicalSelector::onSelectionChange, this,
            &CreatureGrapher::onChemSelectionChange);
    resize(sizeHint());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(graphWidget, 2);
    layout->addWidget(chemicalSelector, 1);
    // All sets start hidden, which matches the selector, where nothing is ticked at first.
    for (uint32_t i = 1; i < 256; i++)
        graphWidget->addDataSet(i);
}

// The signal carries just the number, so the new state is read back from the selector.
void CreatureGrapher::onChemSelectionChange(unsigned int chemical) {
    graphWidget->setDataSetVisible(chemical, chemicalSelector->isSelected(chemical));
    graphWidget->update();
}

// All 255 chemicals are sampled, ticked or not, so ticking one shows its recent history at once.
// Without a selected creature no sample is added and the old lines stay.
void CreatureGrapher::onCreatureTick() {
    Creature* creature = mainWindow ? mainWindow->getSelectedCreature() : nullptr;
    if (!creature)
        return;
    if (auto* c2e = dynamic_cast<c2eCreature*>(creature)) {
        for (unsigned int i = 1; i < 256; i++)
            graphWidget->addDataPoint(i, c2e->getChemical(i));
    } else if (auto* old = dynamic_cast<oldCreature*>(creature)) {
        for (unsigned int i = 1; i < 256; i++)
            graphWidget->addDataPoint(i, float(old->getChemical(i)));
    }
    graphWidget->update();
}

// Without this, the previous creature's samples would run on into the new one's lines. The ticks
// are kept.
void CreatureGrapher::onCreatureChange() {
    graphWidget->clearData();
}
