// The brain viewer: the view's size, the brightness and colour of neurons and dendrites, what
// is drawn for c2e and C1/C2 brains, and the dialog that follows the selected creature.
#include "qtgui/qtFixture.h"

#include "backends/qtgui/BrainViewer.h"
#include "backends/qtgui/QtBramvel.h"
#include "creatures/Creature.h"
#include "creatures/c2eBrain.h"
#include "creatures/genomeFile.h"
#include "creatures/oldBrain.h"
#include "fileformats/Catalogue.h"

#include <QImage>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace qttest;

namespace {

/// A creature agent that takes a model built by the test.
class BrainHolder : public worldtest::TestCreature {
public:
    using TestCreature::TestCreature;
    // Takes ownership of the model. This is a separate step because the model's constructor needs
    // a pointer to the agent, which therefore has to exist first.
    void give(std::unique_ptr<Creature> model) { creature = std::move(model); }
};

// Reads exactly four characters, so id must have at least that many; the terminating zero is not
// copied.
std::array<uint8_t, 4> viewLobeId(const char* id) {
    return {uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3])};
}

/// Builds c2e and C1/C2 genomes of brain genes only.
struct BrainGenome {
    std::shared_ptr<genomeFile> genome = std::make_shared<genomeFile>();
    explicit BrainGenome(uint8_t version) { genome->version = version; }

    c2eBrainLobeGene& lobe(const char* id, uint16_t x, uint16_t y, uint8_t width, uint8_t height,
                           std::array<uint8_t, 3> colour) {
        auto g = std::make_unique<c2eBrainLobeGene>(3);
        g->id = viewLobeId(id);
        g->x = x;
        g->y = y;
        g->width = width;
        g->height = height;
        g->colour = colour;
        g->updateTime = 1;
        // Taken before the move, and valid for as long as the genome holds the gene: growth of the
        // vector moves the pointers, not the genes.
        auto& ref = *g;
        genome->genes.push_back(std::move(g));
        return ref;
    }
    void tract(const char* from, const char* to) {
        auto g = std::make_unique<c2eBrainTractGene>(3);
        g->updateTime = 1;
        g->sourceLobe = viewLobeId(from);
        // 65535 is the largest 16-bit value, so the upper bounds cut off none of the few neurons
        // in the lobes used here.
        g->sourceUpper = 65535;
        g->sourceConnections = 1;
        g->destinationLobe = viewLobeId(to);
        g->destinationUpper = 65535;
        g->destinationConnections = 1;
        genome->genes.push_back(std::move(g));
    }
    oldBrainLobeGene& oldLobe(uint8_t x, uint8_t y, uint8_t width, uint8_t height) {
        auto g = std::make_unique<oldBrainLobeGene>(genome->version);
        g->x = x;
        g->y = y;
        g->width = width;
        g->height = height;
        for (oldDendriteInfo& d : g->dendrites)
            d.version = genome->version;
        auto& ref = *g;
        genome->genes.push_back(std::move(g));
        return ref;
    }
};

class BrainViewerTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        catalogue.setTag("Action Script To Neuron Mappings", false, 1, {"0"});
    }
    void TearDown() override {
        catalogue.reset();
        QtTest::TearDown();
    }

    /// A creature agent in the world with a c2e model of the genome.
    static std::shared_ptr<BrainHolder> c2eHolder(const BrainGenome& b) {
        auto agent = spawn<BrainHolder>(4, 1, 1);
        agent->give(std::make_unique<c2eCreature>(b.genome, false, 0, agent.get()));
        return agent;
    }
    /// A creature agent in the world with a C1 or C2 model of the genome.
    static std::shared_ptr<BrainHolder> oldHolder(const BrainGenome& b) {
        auto agent = spawn<BrainHolder>(4, 1, 1);
        // Any version other than 1 gives a C2 creature, so a genome of version 3 must not be
        // passed here.
        if (b.genome->version == 1)
            agent->give(std::make_unique<c1Creature>(b.genome, false, 0, agent.get()));
        else
            agent->give(std::make_unique<c2Creature>(b.genome, false, 0, agent.get()));
        return agent;
    }

    static QImage paint(BrainView& view) {
        // The size has to be set first, since the image takes its dimensions from the view.
        // Magenta is a colour no test expects, so a pixel the view left unpainted stands out.
        view.resize(view.neededSize());
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        view.render(&image);
        return image;
    }
    static std::array<int, 3> rgb(const QImage& image, int x, int y) {
        QColor c = image.pixelColor(x, y);
        return {c.red(), c.green(), c.blue()};
    }
};

TEST_F(BrainViewerTest, BrightnessColourAndGreyRules) {
    // Shown with threshold 0 when not 0, negatives too; with another threshold only above it.
    EXPECT_FALSE(BrainView::shown(0.0f, 0.0f));
    EXPECT_TRUE(BrainView::shown(-0.5f, 0.0f));
    EXPECT_TRUE(BrainView::shown(0.01f, 0.0f));
    EXPECT_FALSE(BrainView::shown(0.2f, 0.5f));
    EXPECT_TRUE(BrainView::shown(0.6f, 0.5f));
    EXPECT_TRUE(BrainView::shown(0.0f, -1000.0f));
    // The expected numbers fit (v + 1.1) / 2.2: -0.5 gives 0.6 / 2.2 = 0.2727, and 1.0 gives
    // 0.9545. Each channel is multiplied by that and cut to a whole number, so 255 becomes 243 and
    // 128 becomes 122.
    EXPECT_NEAR(BrainView::brightness(-0.5f), 0.2727f, 0.0001f);
    EXPECT_EQ(BrainView::scaled(255, 128, 0, BrainView::brightness(1.0f)), QColor(243, 122, 0));
    EXPECT_EQ(BrainView::scaled(255, 128, 0, BrainView::brightness(-0.5f)), QColor(69, 34, 0));
    // Out of range values are held within the colour range.
    EXPECT_EQ(BrainView::scaled(200, 10, 0, BrainView::brightness(5.0f)), QColor(255, 27, 0));
    EXPECT_EQ(BrainView::scaled(200, 10, 0, BrainView::brightness(-5.0f)), QColor(0, 0, 0));
    // These fit the same rule with the byte divided by 255 first: 128 gives 0.502, then 1.602 /
    // 2.2 = 0.728, and 255 times that is cut to 185. Zero lands on 127, not black, because
    // brightness alone does not hide a neuron.
    const std::pair<uint8_t, int> greys[] = {{255, 243}, {1, 127}, {0, 127}, {128, 185}};
    for (auto [value, grey] : greys)
        EXPECT_EQ(BrainView::oldGrey(value), grey) << int(value);
}

TEST_F(BrainViewerTest, OldLobesAreNamedByTheirPlace) {
    const char* names[] = {"percept", "drive",    "stim source", "verb",   "noun",
                           "sensory", "decision", "attention",   "concept"};
    for (size_t i = 0; i < 9; i++)
        EXPECT_EQ(BrainView::oldLobeName(i).toStdString(), names[i]);
    EXPECT_EQ(BrainView::oldLobeName(9).toStdString(), "lobe 9");
    EXPECT_EQ(BrainView::oldLobeName(12).toStdString(), "lobe 12");
}

TEST_F(BrainViewerTest, TheNeededSizeCoversEveryLobeAndIsEmptyWithoutABrain) {
    BrainView view;
    EXPECT_EQ(view.neededSize(), QSize(0, 0));

    BrainGenome small(3);
    small.lobe("aaaa", 0, 0, 2, 1, {1, 2, 3});
    small.lobe("bbbb", 1, 1, 1, 1, {1, 2, 3});
    auto a = c2eHolder(small);
    view.setCreature(a->getCreature());
    // The width is 20 X + 120 and the height 20 Y + 100, where X and Y are the largest right and
    // bottom edges of the lobes. Here both are 2, from 0 + 2 and 1 + 1.
    EXPECT_EQ(view.neededSize(), QSize(160, 140));

    BrainGenome wide(3);
    wide.lobe("aaaa", 3, 1, 5, 4, {1, 2, 3});
    wide.lobe("bbbb", 0, 7, 1, 2, {1, 2, 3});
    auto b = c2eHolder(wide);
    view.setCreature(b->getCreature());
    // X = 3 + 5, Y = 7 + 2.
    EXPECT_EQ(view.neededSize(), QSize(20 * 8 + 120, 20 * 9 + 100));

    useGame("c2");
    BrainGenome old(2);
    old.oldLobe(30, 2, 40, 1);
    auto c = oldHolder(old);
    auto* model = static_cast<oldCreature*>(c->getCreature());
    ASSERT_GE(model->getBrain()->lobeCount(), 1u);
    const ::oldLobe& lobe = *model->getBrain()->getLobe(0);
    // Both edges start at 2 because the view counts at least that much each way: a single 1 by 1
    // lobe still needs 160 by 140 pixels.
    int x = 2, y = 2;
    for (size_t i = 0; i < model->getBrain()->lobeCount(); i++) {
        const ::oldLobe& l = *model->getBrain()->getLobe(i);
        x = std::max(x, int(l.gene->x) + int(l.width));
        y = std::max(y, int(l.gene->y) + int(l.height));
    }
    EXPECT_GE(lobe.width, 40u);
    view.setCreature(c->getCreature());
    EXPECT_EQ(view.neededSize(), QSize(20 * x + 120, 20 * y + 100));
    // A bound that does not depend on the loop above: the gene puts the lobe at x 30 with width
    // 40, so the right edge is at least 70.
    EXPECT_GE(view.neededSize().width(), 20 * 70 + 120);
}

TEST_F(BrainViewerTest, C2eNeuronsWinnersAndDendritesAreDrawnInTheLobeColours) {
    BrainGenome b(3);
    b.lobe("attn", 0, 0, 3, 1, {255, 128, 0});
    b.lobe("noun", 0, 3, 1, 1, {0, 0, 255});
    b.tract("attn", "noun");
    auto agent = c2eHolder(b);
    c2eBrain& brain = *static_cast<c2eCreature*>(agent->getCreature())->getBrain();
    c2eLobe* attn = brain.lobeById("attn");
    c2eLobe* noun = brain.lobeById("noun");
    ASSERT_TRUE(attn && noun);
    ASSERT_EQ(attn->getNoNeurons(), 3u);
    for (unsigned int i = 0; i < 3; i++)
        for (float& v : attn->getNeuron(i).variables)
            v = 0.0f;
    attn->getNeuron(attn->getSpareNeuron()).variables[0] = 0.0f;
    attn->getNeuron(0).variables[0] = 1.0f;
    attn->getNeuron(2).variables[0] = -0.5f;
    noun->getNeuron(0).variables[0] = 0.0f;
    ASSERT_EQ(brain.getTracts().size(), 1u);
    std::vector<c2eDendrite>& dendrites = brain.getTracts()[0]->getDendrites();
    ASSERT_FALSE(dendrites.empty());
    // At threshold 0 a dendrite with value 0 is not drawn, so the one set to 1.0 below is the only
    // line in the picture.
    for (c2eDendrite& d : dendrites)
        d.variables[0] = 0.0f;
    // The dendrite from attn's neuron 1 down to noun's only neuron is live.
    c2eDendrite* live = brain.getTracts()[0]->getDendriteFromTo(&attn->getNeuron(1), &noun->getNeuron(0));
    ASSERT_NE(live, nullptr);
    live->variables[0] = 1.0f;

    BrainView view;
    // A bare view has a threshold of -1000, which would show the zero values too.
    view.threshold = 0.0f;
    view.setCreature(agent->getCreature());
    QImage image = paint(view);
    ASSERT_EQ(image.size(), QSize(180, 180));
    using C = std::array<int, 3>;
    // Cells are 20 pixels apart, and the first neuron of a lobe at (0, 0) is centred on (90, 90).
    // Neuron 2 is therefore centred on x 130.
    EXPECT_EQ(rgb(image, 90, 90), (C{243, 122, 0})); // value 1.0
    EXPECT_EQ(rgb(image, 130, 90), (C{69, 34, 0}));  // value -0.5
    EXPECT_EQ(rgb(image, 150, 150), (C{0, 0, 0}));   // outside every lobe
    EXPECT_EQ(rgb(image, 80, 85), (C{255, 128, 0})); // the lobe frame
    EXPECT_EQ(rgb(image, 80, 150), (C{0, 0, 255}));  // the other lobe's frame
    // The line from (110, 90) to (90, 150) in noun's colour at value 1.0; neuron 1 itself is 0.
    bool crossed = false;
    // Halfway down, at y 120, the line should cross x 100; two pixels either side allow for how it
    // is rasterised. The blue is 255 at brightness 0.9545, which is 243.
    for (int x = 98; x <= 102; x++)
        crossed = crossed || rgb(image, x, 120) == C{0, 0, 243};
    EXPECT_TRUE(crossed);
    EXPECT_EQ(rgb(image, 110, 86), (C{0, 0, 0}));
    // The winner of "attn" gets the 10 by 10 outline in the lobe colour.
    unsigned int winner = attn->getSpareNeuron();
    // The outline's left edge lies 5 pixels left of the neuron's centre: x 85 for winner 0, 105
    // for winner 1.
    EXPECT_EQ(rgb(image, 90 + 20 * int(winner) - 5, 90), (C{255, 128, 0}));
}

TEST_F(BrainViewerTest, OnlyAttentionDecisionAndCombinationWinnersAreOutlined) {
    for (const char* id : {"attn", "decn", "comb", "noun", "verb"}) {
        BrainGenome b(3);
        // With a single neuron the winner can only be neuron 0, whose outline passes through (85,
        // 90).
        b.lobe(id, 0, 0, 1, 1, {200, 100, 50});
        auto agent = c2eHolder(b);
        c2eLobe* lobe = static_cast<c2eCreature*>(agent->getCreature())->getBrain()->lobeById(id);
        ASSERT_TRUE(lobe);
        // Hides the neuron itself, so colour at the tested pixel can come only from the outline.
        lobe->getNeuron(0).variables[0] = 0.0f;
        BrainView view;
        view.threshold = 0.0f;
        view.setCreature(agent->getCreature());
        QImage image = paint(view);
        bool outlined = std::string(id) == "attn" || std::string(id) == "decn" || std::string(id) == "comb";
        EXPECT_EQ(image.pixelColor(85, 90), outlined ? QColor(200, 100, 50) : QColor(0, 0, 0)) << id;
    }
}

TEST_F(BrainViewerTest, OldNeuronsAndDendritesAreGrey) {
    useGame("c2");
    BrainGenome b(2);
    b.oldLobe(0, 0, 3, 1);
    auto agent = oldHolder(b);
    oldBrain& brain = *static_cast<oldCreature*>(agent->getCreature())->getBrain();
    ASSERT_GE(brain.lobeCount(), 1u);
    ::oldLobe& lobe = *brain.getLobe(0);
    ASSERT_GE(lobe.neuronCount(), 3u);
    // Clears all lobes and not just the first, because any others in the brain could draw over the
    // pixels checked below.
    for (size_t i = 0; i < brain.lobeCount(); i++)
        for (oldNeuron& n : brain.getLobe(i)->neurons) {
            n.output = 0;
            for (auto& list : n.dendrites)
                list.clear();
        }
    lobe.neurons[0].output = 255;
    lobe.neurons[1].output = 1;
    lobe.neurons[2].output = 0;
    // A dendrite of neuron 2 from neuron 0, strength 255, in the second list.
    oldDendrite d;
    // The dendrite points into the lobe's own neurons, so that container must not be resized while
    // the dendrite exists.
    d.source = &lobe.neurons[0];
    d.strength = 255;
    lobe.neurons[2].dendrites[1].push_back(d);

    BrainView view;
    view.threshold = 0.0f;
    view.setCreature(agent->getCreature());
    QImage image = paint(view);
    using C = std::array<int, 3>;
    // Sampled at y 88, two pixels above the dendrite line at y 90, to see the neuron and not the
    // line. Outputs 255 and 1 give greys 243 and 127; output 0 is not shown, so black remains.
    EXPECT_EQ(rgb(image, 90, 88), (C{243, 243, 243}));
    EXPECT_EQ(rgb(image, 110, 88), (C{127, 127, 127}));
    EXPECT_EQ(rgb(image, 130, 88), (C{0, 0, 0}));
    // The line runs from neuron 0's centre to neuron 2's, along y = 90, over the cells.
    EXPECT_EQ(rgb(image, 110, 90), (C{243, 243, 243}));
    EXPECT_EQ(rgb(image, 80, 85), (C{255, 255, 255}));
}

TEST_F(BrainViewerTest, NothingIsDrawnWithoutACreature) {
    BrainView view;
    // paint() is of no use here: the needed size without a brain is 0 by 0, which leaves no pixel
    // to check.
    view.resize(50, 50);
    QImage image(view.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    view.render(&image);
    EXPECT_EQ(image.pixelColor(25, 25), QColor(0, 0, 0));
}

TEST_F(BrainViewerTest, TheDialogFollowsTheSelectedCreatureEveryTick) {
    BrainViewer dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Brain Viewer");
    EXPECT_EQ(dialog.size(), QSize(600, 400));
    // With the attribute off, an open viewer does not keep the application running once the main
    // window is closed.
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_QuitOnClose));
    auto* area = dialog.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->widget(), dialog.view());
    // The dialog sets its view to threshold 0, unlike a bare view, which starts at -1000 as
    // checked below.
    EXPECT_EQ(dialog.view()->threshold, 0.0f);
    EXPECT_EQ(dialog.view()->neuronVariable, 0u);
    EXPECT_EQ(dialog.view()->dendriteVariable, 0u);
    EXPECT_EQ(BrainView().threshold, -1000.0f);

    dialog.onTick();
    EXPECT_EQ(dialog.view()->getCreature(), nullptr);
    EXPECT_EQ(dialog.view()->size(), QSize(0, 0));

    BrainGenome b(3);
    b.lobe("aaaa", 4, 0, 2, 1, {1, 2, 3});
    auto agent = c2eHolder(b);
    world.setSelectedCreature(AgentRef(agent));
    dialog.onTick();
    EXPECT_EQ(dialog.view()->getCreature(), agent->getCreature());
    // The lobe spans x 4 to 6, so X is 6. Its bottom edge is 1, but Y does not go below 2.
    EXPECT_EQ(dialog.view()->size(), QSize(20 * 6 + 120, 20 * 2 + 100));

    // An agent that is not a creature empties the view at the next tick.
    auto other = spawn<worldtest::TestAgent>(2, 1, 1);
    world.selectedCreature = AgentRef(other);
    dialog.onTick();
    EXPECT_EQ(dialog.view()->getCreature(), nullptr);
    EXPECT_EQ(dialog.view()->size(), QSize(0, 0));
    world.selectedCreature.clear();
}

TEST_F(BrainViewerTest, TheMainWindowsTickReachesItsBrainViewer) {
    QtBramvel w(backend);
    // Warnings are swallowed, as a test run has nobody to answer them.
    w.showWarning = [](const QString&, const QString&) {};
    ASSERT_NE(w.brainViewer, nullptr);
    EXPECT_EQ(w.brainViewer->parent(), &w);
    BrainGenome b(3);
    b.lobe("aaaa", 0, 0, 1, 1, {1, 2, 3});
    auto agent = c2eHolder(b);
    world.selectedCreature = AgentRef(agent);
    // Emits the signal by hand, so the connection to the viewer is tested without a running game
    // loop.
    Q_EMIT w.ticked();
    EXPECT_EQ(w.brainViewer->view()->getCreature(), agent->getCreature());
    EXPECT_EQ(w.brainViewer->view()->size(), QSize(160, 140));
    world.selectedCreature.clear();
    // The view looks up the selection on a tick, so a second one is needed after clearing it.
    Q_EMIT w.ticked();
    EXPECT_EQ(w.brainViewer->view()->getCreature(), nullptr);
}

} // namespace
