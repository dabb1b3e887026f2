// The Qt tools on the sample world's Norn: the brain viewer shows its lobes apart, each with its
// name, and the creature grapher names every chemical its genes use, sorted into groups.
#include "qtgui/qtFixture.h"

#include "backends/qtgui/BrainViewer.h"
#include "backends/qtgui/ChemicalSelector.h"
#include "creatures/Creature.h"
#include "creatures/c2eBrain.h"
#include "creatures/genomeFile.h"
#include "engine/Engine.h"
#include "fileformats/Catalogue.h"

#include <QImage>
#include <QListWidget>
#include <QRect>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace qttest;
namespace fs = std::filesystem;

namespace {

/// A creature agent that takes a model built by the test.
class SampleHolder : public worldtest::TestCreature {
public:
    using TestCreature::TestCreature;
    void give(std::unique_ptr<Creature> model) { creature = std::move(model); }
};

/// The sample world's catalogue and the Norn its egg hatches.
class SampleWorldTest : public QtTest {
protected:
    void SetUp() override {
        QtTest::SetUp();
        engine.version = 3;
        catalogue.readDirectory(fs::path(BRAMVEL_SAMPLE_WORLD) / "Catalogue", engine.language);
    }
    void TearDown() override {
        catalogue.reset();
        QtTest::TearDown();
    }

    static std::shared_ptr<genomeFile> sampleGenome() {
        auto genome = std::make_shared<genomeFile>();
        std::ifstream in(fs::path(BRAMVEL_SAMPLE_WORLD) / "Genetics" / "norn.gen", std::ios::binary);
        in >> std::noskipws;
        readGenome(in, *genome);
        return genome;
    }
};

/// Every chemical a biochemistry gene names, organ genes' attached genes included.
void addChemicals(const gene& g, std::set<unsigned>& chemicals) {
    if (auto* r = dynamic_cast<const bioReceptorGene*>(&g))
        chemicals.insert(r->chemical);
    else if (auto* e = dynamic_cast<const bioEmitterGene*>(&g))
        chemicals.insert(e->chemical);
    else if (auto* c = dynamic_cast<const bioInitialConcentrationGene*>(&g))
        chemicals.insert(c->chemical);
    else if (auto* reaction = dynamic_cast<const bioReactionGene*>(&g))
        chemicals.insert(reaction->reactant.begin(), reaction->reactant.end());
    else if (auto* organ = dynamic_cast<const organGene*>(&g))
        for (const std::unique_ptr<gene>& attached : organ->attached)
            addChemicals(*attached, chemicals);
}

} // namespace

TEST_F(SampleWorldTest, TheBrainViewerShowsTheNornsLobesApartEachUnderItsName) {
    auto agent = spawn<SampleHolder>(4, 1, 1);
    agent->give(std::make_unique<c2eCreature>(sampleGenome(), false, 0, agent.get()));
    world.setSelectedCreature(AgentRef(agent));
    BrainViewer dialog(nullptr);
    dialog.onTick();
    BrainView& view = *dialog.view();
    ASSERT_NE(view.getCreature(), nullptr);
    // The whole brain fits the dialog as it opens.
    EXPECT_LE(view.width(), dialog.width());
    EXPECT_LE(view.height(), dialog.height());

    const c2eBrain* brain = dynamic_cast<c2eCreature*>(view.getCreature())->getBrain();
    std::set<std::string> ids;
    for (const auto& [id, lobe] : brain->getLobes())
        ids.insert(id);
    EXPECT_EQ(ids, (std::set<std::string>{"attn", "decn", "driv", "visn"}));
    EXPECT_GE(brain->getTracts().size(), 2u);

    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    // Each lobe with the line of its name above it: no two overlap.
    std::vector<std::pair<std::string, QRect>> areas;
    for (const auto& [id, lobe] : brain->getLobes()) {
        const c2eBrainLobeGene& g = *lobe->getGene();
        const QRect frame(20 * g.x + 80, 20 * g.y + 80, 20 * std::max<int>(g.width, 1),
                          20 * std::max<int>(g.height, 1));
        areas.emplace_back(id, frame.adjusted(0, -20, 0, 0));
        SCOPED_TRACE(id);
        // The frame in the lobe's colour, and the name drawn above it.
        EXPECT_EQ(image.pixelColor(frame.topLeft()), QColor(g.colour[0], g.colour[1], g.colour[2]));
        int written = 0;
        for (int y = frame.top() - 20; y < frame.top(); y++)
            for (int x = frame.left(); x < frame.left() + 40; x++)
                written += image.pixelColor(x, y) != QColor(Qt::black);
        EXPECT_GT(written, 20) << "no name above the lobe";
    }
    for (size_t i = 0; i < areas.size(); i++)
        for (size_t j = i + 1; j < areas.size(); j++)
            EXPECT_FALSE(areas[i].second.intersects(areas[j].second))
                << areas[i].first << " " << areas[j].first;
    world.selectedCreature.clear();
}

TEST_F(SampleWorldTest, TheGrapherNamesEveryChemicalTheNornsGenesUseInItsGroups) {
    std::set<unsigned> used;
    const std::shared_ptr<genomeFile> genome = sampleGenome();
    for (const std::unique_ptr<gene>& g : genome->genes)
        addChemicals(*g, used);
    used.erase(0);
    // Nutrients, energy, the drives, and hormones at least.
    EXPECT_GE(used.size(), 8u);

    ChemicalSelector selector(nullptr);
    for (unsigned chemical : used) {
        SCOPED_TRACE(chemical);
        ASSERT_EQ(selector.chemicalNames().count(chemical), 1u);
        const std::string& name = selector.chemicalNames().at(chemical);
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name.front(), '<') << name;
    }

    // The groups, and "All" first; every chemical of a group is one the genes use, listed by
    // its name.
    EXPECT_FALSE(selector.groupList()->isHidden());
    std::vector<std::string> groups;
    for (int i = 0; i < selector.groupList()->count(); i++)
        groups.push_back(selector.groupList()->item(i)->text().toStdString());
    EXPECT_EQ(groups, (std::vector<std::string>{"All", "Drives", "Energy", "Hormones", "Nutrients"}));
    std::set<unsigned> grouped;
    for (size_t row = 1; row < groups.size(); row++) {
        SCOPED_TRACE(groups[row]);
        selector.groupList()->setCurrentRow(static_cast<int>(row));
        ASSERT_GT(selector.chemicalList()->count(), 0);
        for (int i = 0; i < selector.chemicalList()->count(); i++) {
            const unsigned chemical = selector.chemicalList()->item(i)->data(Qt::UserRole).toUInt();
            EXPECT_EQ(used.count(chemical), 1u) << chemical;
            EXPECT_EQ(selector.chemicalList()->item(i)->text().toStdString(),
                      selector.chemicalNames().at(chemical));
            grouped.insert(chemical);
        }
    }
    EXPECT_EQ(grouped.count(3), 1u) << "glucose";
    EXPECT_EQ(grouped.count(155), 1u) << "sleepiness";
    selector.groupList()->setCurrentRow(4);
    EXPECT_EQ(selector.chemicalList()->item(0)->text().toStdString(), "Glucose");
}
