// The brain viewer dialog of the main window's Tools menu and the widget that draws a brain.
#include "backends/qtgui/BrainViewer.h"

#include "creatures/Creature.h"
#include "creatures/CreatureAgent.h"
#include "creatures/c2eBrain.h"
#include "creatures/genomeFile.h"
#include "creatures/oldBrain.h"
#include "world/Agent.h"
#include "world/World.h"

#include <QColor>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <unordered_map>

namespace {

/// One grid unit in pixels, and the margin before grid cell 0.
constexpr int gridUnit = 20;
// The margin leaves room for the lobe name, which drawLobeFrame writes 20 pixels above the frame,
// so at y = 60 for a lobe in grid row 0.
constexpr int gridOrigin = 80;

/// Centre of neuron (row, column) of a lobe at grid (x, y).
QPoint neuronCentre(int x, int y, unsigned int row, unsigned int column) {
    // Half a unit moves the point to the middle of its grid square. Lobe (2, 1), row 0, column 3
    // gives x = 40 + 80 + 10 + 60 = 190 and y = 20 + 80 + 10 + 0 = 110.
    return QPoint(gridUnit * x + gridOrigin + gridUnit / 2 + gridUnit * int(column),
                  gridUnit * y + gridOrigin + gridUnit / 2 + gridUnit * int(row));
}

/// An 8 by 8 square about the centre in the colour, the painter's brush kept.
void drawCell(QPainter& painter, QPoint centre, const QColor& colour) {
    // The callers draw lobe frames and winner squares as bare outlines with the same painter;
    // without the restored brush the next one would be filled in this cell's colour. The pen is
    // left changed, so callers set it again before an outline.
    QBrush previous = painter.brush();
    painter.setPen(colour);
    painter.setBrush(QBrush(colour, Qt::SolidPattern));
    painter.drawRect(centre.x() - 4, centre.y() - 4, 8, 8);
    painter.setBrush(previous);
}

/// A one-pixel line from a to b, both ends included, written into a 32-bit image; pixels
/// outside the image are skipped.
void plotLine(QImage& canvas, QPoint a, QPoint b, QRgb colour) {
    const int width = canvas.width(), height = canvas.height();
    // The cast needs a 32-bit image, which paintEvent provides. bits() may first detach shared
    // image data, so the pointer is fetched once, before the loop.
    auto* pixels = reinterpret_cast<QRgb*>(canvas.bits());
    const qsizetype stride = canvas.bytesPerLine() / qsizetype(sizeof(QRgb));
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
    // Bresenham's algorithm with dy kept negative, so one error term serves every direction. From
    // (0, 0) to (3, 1) it starts at 3 - 1 = 2 and plots (0, 0), (1, 0), (2, 1) and (3, 1).
    int error = dx + dy;
    for (;;) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[y * stride + x] = colour;
        // Tested after plotting, so a line whose ends coincide still draws one pixel.
        if (x == b.x() && y == b.y())
            break;
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        // Uses the e2 taken before the x step; when both tests pass, the line moves diagonally.
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
}

} // namespace

BrainView::BrainView(QWidget* parent) : QWidget(parent) {
    QPalette p = palette();
    // paintEvent fills its image with this same palette colour, so the background has one source.
    p.setColor(QPalette::All, QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
}

// A threshold of exactly 0 also lets negative values through: -0.3 is shown at 0 but hidden at
// 0.1. The member's default of -1000 shows zeros as well.
bool BrainView::shown(float value, float threshold) {
    if (threshold != 0.0f)
        return value > threshold;
    return value != 0.0f;
}

// With the factor from brightness(), a value of 0 halves a component (200 becomes 100) and a value
// of 1 gives about 0.95 (200 becomes 190).
QColor BrainView::scaled(uint8_t red, uint8_t green, uint8_t blue, float factor) {
    // Values beyond -1.1..1.1 give factors outside 0..1; the components are held to 0..255.
    auto component = [factor](uint8_t c) { return std::clamp(int(float(c) * factor), 0, 255); };
    return QColor(component(red), component(green), component(blue));
}

// Bytes 0 to 255 map to greys 127 to 243, so even the weakest value drawn stands out from the
// black background.
int BrainView::oldGrey(uint8_t value) {
    float f = brightness(float(value) / 255.0f);
    return std::clamp(int(f * 255.0f), 0, 255);
}

QString BrainView::oldLobeName(size_t index) {
    static const char* const names[] = {"percept", "drive",    "stim source", "verb",   "noun",
                                        "sensory", "decision", "attention",   "concept"};
    // Lobes past the ninth fall back to their number: index 9 reads "lobe 9".
    if (index < std::size(names))
        return QString::fromLatin1(names[index]);
    return QString::asprintf("lobe %d", int(index));
}

// Finds the farthest right and bottom lobe edges in grid units, at least 2 by 2, then adds the
// 80-pixel origin plus 40 pixels at the right and 20 at the bottom. A rightmost edge at 15 gives a
// width of 300 + 120 = 420.
QSize BrainView::neededSize() const {
    int x = 2, y = 2;
    if (auto* c2e = dynamic_cast<c2eCreature*>(creature); c2e && c2e->getBrain()) {
        for (const auto& [id, lobe] : c2e->getBrain()->getLobes()) {
            const c2eBrainLobeGene* gene = lobe->getGene();
            x = std::max(x, int(gene->x) + int(gene->width));
            y = std::max(y, int(gene->y) + int(gene->height));
        }
    } else if (auto* old = dynamic_cast<oldCreature*>(creature); old && old->getBrain()) {
        const oldBrain& brain = *old->getBrain();
        for (size_t i = 0; i < brain.lobeCount(); i++) {
            const oldLobe* lobe = brain.getLobe(i);
            x = std::max(x, int(lobe->gene->x) + int(lobe->width));
            y = std::max(y, int(lobe->gene->y) + int(lobe->height));
        }
    } else {
        return QSize(0, 0);
    }
    return QSize(gridUnit * x + 120, gridUnit * y + 100);
}

void BrainView::drawLobeFrame(QPainter& painter, int x, int y, int width, int height, const QString& name) {
    painter.drawRect(gridUnit * x + gridOrigin, gridUnit * y + gridOrigin, gridUnit * width,
                     gridUnit * height);
    // The fixed 200-pixel box lets a name run past the edge of a narrow lobe.
    painter.drawText(QRect(gridUnit * x + gridOrigin, gridUnit * y + 60, 200, 200), Qt::AlignLeft, name);
}

void BrainView::paintEvent(QPaintEvent*) {
    if (!creature)
        return;
    try {
        // Drawing goes through an image because plotLine needs direct access to pixels. A view of
        // size (0, 0), as onTick sets without a brain, gives a null image and ends here.
        QImage canvas(size(), QImage::Format_RGB32);
        if (canvas.isNull())
            return;
        // A new QImage holds uninitialised pixels.
        canvas.fill(palette().color(QPalette::Window));
        if (auto* c2e = dynamic_cast<c2eCreature*>(creature); c2e && c2e->getBrain())
            drawC2eBrain(canvas, *c2e->getBrain());
        else if (auto* old = dynamic_cast<oldCreature*>(creature); old && old->getBrain())
            drawOldBrain(canvas, *old->getBrain());
        QPainter painter(this);
        painter.drawImage(0, 0, canvas);
    } catch (const std::exception& e) {
        // A paint must never end the program; the brain is read-only here, so say why and stop.
        std::cerr << "brain viewer: " << e.what() << std::endl;
    }
}

void BrainView::drawC2eBrain(QImage& canvas, const c2eBrain& brain) {
    // Filled in the lobe pass and looked up in the dendrite pass. The keys are neuron addresses,
    // so the map is rebuilt for each paint and not kept.
    std::unordered_map<const c2eNeuron*, QPoint> centres;
    QPainter painter(&canvas);
    painter.setFont(font());
    for (const auto& [id, lobe] : brain.getLobes()) {
        const c2eBrainLobeGene& gene = *lobe->getGene();
        QColor colour(gene.colour[0], gene.colour[1], gene.colour[2]);
        painter.setPen(colour);
        drawLobeFrame(painter, gene.x, gene.y, gene.width, gene.height, QString::fromLatin1(id.c_str()));
        bool marksWinner = id == "attn" || id == "decn" || id == "comb";
        unsigned int count = lobe->getNoNeurons();
        for (unsigned int r = 0; r < gene.height; r++) {
            for (unsigned int k = 0; k < gene.width; k++) {
                unsigned int index = r * gene.width + k;
                // The last row may be partly filled: a 3 by 2 lobe with five neurons has no index
                // 5.
                if (index >= count)
                    continue;
                QPoint centre = neuronCentre(gene.x, gene.y, r, k);
                const c2eNeuron& neuron = lobe->getNeuron(index);
                // Recorded before the threshold test, so a dendrite can still be drawn to a neuron
                // whose own cell is hidden.
                centres.emplace(&neuron, centre);
                if (marksWinner && index == lobe->getSpareNeuron()) {
                    // An earlier drawCell may have left its own colour in the pen.
                    painter.setPen(colour);
                    painter.drawRect(centre.x() - 5, centre.y() - 5, 10, 10);
                }
                // The mask keeps the public index within 0..7; 9 would read variable 1.
                float v = neuron.variables[neuronVariable & 7];
                if (shown(v, threshold))
                    drawCell(painter, centre,
                             scaled(gene.colour[0], gene.colour[1], gene.colour[2], brightness(v)));
            }
        }
    }
    // The painter must finish before plotLine writes to the same pixels. The lines therefore lie
    // over the cells.
    painter.end();
    for (const c2eTract* tract : brain.getTracts()) {
        const auto& destId = tract->getGene()->destinationLobe;
        c2eLobe* dest = brain.lobeById(std::string(destId.begin(), destId.end()));
        // The line colour comes from the destination lobe, so a tract without one is skipped.
        if (!dest)
            continue;
        const auto& rgb = dest->getGene()->colour;
        for (const c2eDendrite& d : tract->getDendrites()) {
            float v = d.variables[dendriteVariable & 7];
            if (!shown(v, threshold))
                continue;
            auto from = centres.find(d.source);
            auto to = centres.find(d.dest);
            // An end that got no centre in the lobe pass, such as a neuron beyond its lobe's width
            // times height, has no place to draw to.
            if (from == centres.end() || to == centres.end())
                continue;
            plotLine(canvas, from->second, to->second, scaled(rgb[0], rgb[1], rgb[2], brightness(v)).rgb());
        }
    }
}

void BrainView::drawOldBrain(QImage& canvas, const oldBrain& brain) {
    std::unordered_map<const oldNeuron*, QPoint> centres;
    QPainter painter(&canvas);
    painter.setFont(font());
    for (size_t i = 0; i < brain.lobeCount(); i++) {
        const oldLobe& lobe = *brain.getLobe(i);
        int x = lobe.gene->x, y = lobe.gene->y;
        painter.setPen(Qt::white);
        drawLobeFrame(painter, x, y, int(lobe.width), int(lobe.height), oldLobeName(i));
        for (uint32_t r = 0; r < lobe.height; r++) {
            for (uint32_t k = 0; k < lobe.width; k++) {
                uint32_t index = r * lobe.width + k;
                if (index >= lobe.neuronCount())
                    continue;
                QPoint centre = neuronCentre(x, y, r, k);
                const oldNeuron& neuron = lobe.neurons[index];
                centres.emplace(&neuron, centre);
                // The byte is scaled to 0..1 to compare with the threshold: 0.5 hides 127 and
                // shows 128. The grey is computed from the raw byte.
                if (shown(float(neuron.output) / 255.0f, threshold)) {
                    int g = oldGrey(neuron.output);
                    drawCell(painter, centre, QColor(g, g, g));
                }
            }
        }
    }
    painter.end();
    for (size_t i = 0; i < brain.lobeCount(); i++) {
        // Dendrites are stored with the neuron they feed, so the outer neuron is the end of each
        // line and d.source its start.
        for (const oldNeuron& neuron : brain.getLobe(i)->neurons) {
            auto to = centres.find(&neuron);
            if (to == centres.end())
                continue;
            for (const auto& list : neuron.dendrites) {
                for (const oldDendrite& d : list) {
                    if (!d.source || !shown(float(d.strength) / 255.0f, threshold))
                        continue;
                    auto from = centres.find(d.source);
                    if (from == centres.end())
                        continue;
                    int g = oldGrey(d.strength);
                    plotLine(canvas, from->second, to->second, qRgb(g, g, g));
                }
            }
        }
    }
}

BrainViewer::BrainViewer(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Brain Viewer"));
    resize(600, 400);
    // Keeps Qt from counting this dialog when it decides whether the last window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    scrollArea = new QScrollArea(this);
    brainView = new BrainView();
    brainView->threshold = 0.0f;
    // The scroll area takes ownership of the view, and by default leaves its size alone, so onTick
    // must resize it.
    scrollArea->setWidget(brainView);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(scrollArea);
}

void BrainViewer::onTick() {
    // Cleared first, so the view holds no old pointer when nothing, or something other than a
    // creature, is selected.
    brainView->setCreature(nullptr);
    if (auto* agent = dynamic_cast<CreatureAgent*>(world.selectedCreature.get()))
        brainView->setCreature(agent->getCreature());
    brainView->resize(brainView->neededSize());
    // Asks for a repaint even when the size is unchanged, since the brain's values may have moved.
    brainView->update();
}
