// The brain viewer dialog of the main window's Tools menu and the widget that draws a brain.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>

class Creature;
class QColor;
class QImage;
class QPainter;
class QScrollArea;
class c2eBrain;
class oldBrain;

/// Draws the lobes, live neurons and live dendrites of one creature's brain, c2e or C1/C2.
class BrainView : public QWidget {
    Q_OBJECT

public:
    explicit BrainView(QWidget* parent = nullptr);

    /// The creature to draw, not owned; null draws nothing.
    void setCreature(Creature* c) { creature = c; }
    Creature* getCreature() const { return creature; }
    /// The size that shows every lobe; (0, 0) without a drawable brain.
    QSize neededSize() const;

    /// Whether a value is drawn against the threshold: above it, or non-zero when it is 0.
    static bool shown(float value, float threshold);
    /// The brightness factor of a value.
    static float brightness(float value) { return value / 2.2f + 0.5f; }
    /// A colour with each component multiplied by the factor, truncated and kept in 0..255.
    static QColor scaled(uint8_t red, uint8_t green, uint8_t blue, float factor);
    /// The grey level of a C1/C2 byte value (neuron output or dendrite strength).
    static int oldGrey(uint8_t value);
    /// The label of a C1/C2 lobe by its place in the brain.
    static QString oldLobeName(size_t index);

    /// Index of the c2e neuron variable shown.
    unsigned int neuronVariable = 0;
    /// Index of the c2e dendrite variable shown.
    unsigned int dendriteVariable = 0;
    float threshold = -1000.0f;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Both draw into an image of the view's size: lobes and cells with a painter, then the
    /// dendrite lines straight into the pixels, which keeps thousands of lines cheap.
    void drawC2eBrain(QImage& canvas, const c2eBrain& brain);
    void drawOldBrain(QImage& canvas, const oldBrain& brain);
    static void drawLobeFrame(QPainter& painter, int x, int y, int width, int height, const QString& name);

    Creature* creature = nullptr;
};

/// The dialog around a scrolled `BrainView` that follows the selected creature every tick.
class BrainViewer : public QDialog {
    Q_OBJECT

public:
    explicit BrainViewer(QWidget* parent);

    BrainView* view() const { return brainView; }

public Q_SLOTS:
    /// Called after every world tick: takes the selected creature again and resizes the view.
    void onTick();

private:
    QScrollArea* scrollArea;
    BrainView* brainView;
};
