// The creature grapher and its chemical selector: graph points and capacity, sampling the
// selected creature each tick, the chemical names and groups from files and the catalogue, and
// ticking chemicals across groups.
#include "qtgui/qtFixture.h"

#include "backends/qtgui/ChemicalSelector.h"
#include "backends/qtgui/CreatureGrapher.h"
#include "backends/qtgui/QtBramvel.h"
#include "creatures/Creature.h"
#include "creatures/genomeFile.h"
#include "fileformats/Catalogue.h"
#include "support/tempDir.h"

#include <QImage>
#include <QListWidget>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace qttest;

namespace {

/// A creature agent that takes a model built by the test.
class GraphedCreature : public worldtest::TestCreature {
public:
    using TestCreature::TestCreature;
    // Takes over the model. The model must have been built for this same agent, as
    // selectedCreature() does.
    void give(std::unique_ptr<Creature> model) { creature = std::move(model); }
};

// Helpers for both halves of the grapher: a window to find it in, a creature to sample, and ways
// to read and work the selector's two lists.
class GrapherTest : public QtTest {
protected:
    void TearDown() override {
        // The catalogue is global, and a selector reads its names and groups from it when it is
        // built. Tags left behind would rename chemicals in the next test.
        catalogue.reset();
        QtTest::TearDown();
    }

    std::unique_ptr<QtBramvel> window() {
        auto w = std::make_unique<QtBramvel>(backend);
        // These tests are not about dialogs, so both are swallowed.
        w->showWarning = [](const QString&, const QString&) {};
        w->showAbout = [](const QString&, const QString&) {};
        return w;
    }

    /// A selected creature of the engine's generation with no genes.
    static std::shared_ptr<GraphedCreature> selectedCreature() {
        auto agent = spawn<GraphedCreature>(4, 1, 1);
        auto genome = std::make_shared<genomeFile>();
        // The genome's version and the model's class both follow the running game, so a test must
        // choose its game before calling this. Callers cast the model back on the strength of that
        // choice.
        genome->version = uint8_t(engine.version);
        if (engine.version == 3) {
            // A c2e creature is built with this mapping from the catalogue, so a minimal one is
            // supplied first. The guard leaves a tag alone that is already there, for instance on
            // a second call in the same test.
            if (!catalogue.hasTag("Action Script To Neuron Mappings"))
                catalogue.setTag("Action Script To Neuron Mappings", false, 1, {"0"});
            agent->give(std::make_unique<c2eCreature>(genome, false, 0, agent.get()));
        } else if (engine.version == 2) {
            agent->give(std::make_unique<c2Creature>(genome, false, 0, agent.get()));
        } else {
            agent->give(std::make_unique<c1Creature>(genome, false, 0, agent.get()));
        }
        // The world gets a reference while the caller gets the agent itself. Tests clear the
        // selection at their end, because the world outlives them.
        world.selectedCreature = AgentRef(agent);
        return agent;
    }

    /// The texts and check states of the chemical list.
    static std::vector<std::pair<std::string, bool>> listed(const ChemicalSelector& s) {
        // Reads the list as it stands for the current group, in display order, so both the order
        // and the ticks can be compared at once.
        std::vector<std::pair<std::string, bool>> out;
        for (int i = 0; i < s.chemicalList()->count(); i++) {
            QListWidgetItem* item = s.chemicalList()->item(i);
            out.emplace_back(item->text().toStdString(), item->checkState() == Qt::Checked);
        }
        return out;
    }
    // Picking a group changes which chemicals are listed, so items have to be looked up again
    // afterwards. The assertion leaves this helper but not the calling test.
    static void chooseGroup(ChemicalSelector& s, const std::string& name) {
        auto found = s.groupList()->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        s.groupList()->setCurrentItem(found[0]);
    }
    // Goes by the number stored with the item, because the text may be a name and the row depends
    // on the group. Gives null if the group lacks the chemical.
    static QListWidgetItem* itemFor(const ChemicalSelector& s, unsigned int chemical) {
        for (int i = 0; i < s.chemicalList()->count(); i++)
            if (s.chemicalList()->item(i)->data(Qt::UserRole).toUInt() == chemical)
                return s.chemicalList()->item(i);
        return nullptr;
    }
};

// The graph has 100 slots and new samples enter at the right, so three samples take slots 97, 98
// and 99. At width 200 a slot is 2 wide. On the default scale of -1 to 1 and height 100, 0 lies at
// 50 and 1 at the top edge.
TEST_F(GrapherTest, ThreeSamplesEndAtTheRightMostSlot) {
    GraphWidget graph;
    graph.addDataSet(7);
    for (float v : {0.0f, 1.0f, -1.0f})
        graph.addDataPoint(7, v);
    std::vector<QPointF> points = graph.linePoints(7, 200.0f, 100.0f);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], QPointF(2.0 * 97, 50.0));
    EXPECT_EQ(points[1], QPointF(2.0 * 98, 0.0));
    EXPECT_EQ(points[2], QPointF(2.0 * 99, 100.0));

    // On a byte scale, 0 is the bottom edge and 255 the top.
    graph.setVerticalRange(0.0f, 255.0f);
    // The samples go so that the new scale is checked with two fresh ones, in slots 98 and 99.
    graph.clearData();
    graph.addDataPoint(7, 0.0f);
    graph.addDataPoint(7, 255.0f);
    points = graph.linePoints(7, 100.0f, 300.0f);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], QPointF(98.0, 300.0));
    EXPECT_EQ(points[1], QPointF(99.0, 0.0));
}

TEST_F(GrapherTest, DataSetsKeepTheNewestSamplesUpToTheCapacity) {
    GraphWidget graph;
    graph.addDataSet(3);
    EXPECT_EQ(graph.dataSetTable().at(3).colour, QColor(255, 255, 255));
    EXPECT_FALSE(graph.dataSetTable().at(3).visible);
    // One sample more than the capacity: sample 0 falls out, leaving 1 to 100.
    for (int i = 0; i < 101; i++)
        graph.addDataPoint(3, float(i));
    const std::vector<float>& samples = graph.dataTable().at(3);
    ASSERT_EQ(samples.size(), 100u);
    EXPECT_EQ(samples.front(), 1.0f);
    EXPECT_EQ(samples.back(), 100.0f);
    // All 100 fill the width: the first at slot 0.
    EXPECT_EQ(graph.linePoints(3, 100.0f, 10.0f).front().x(), 0.0);

    // A smaller capacity drops one old sample per new one, not all the surplus at once.
    graph.setCapacity(2);
    // The set still holds 100 although the capacity is now 2: sample 1 leaves as 101 arrives.
    graph.addDataPoint(3, 101.0f);
    EXPECT_EQ(graph.dataTable().at(3).size(), 100u);
    EXPECT_EQ(graph.dataTable().at(3).front(), 2.0f);
    EXPECT_EQ(graph.dataTable().at(3).back(), 101.0f);

    // A set never added takes samples with a hidden default entry.
    graph.addDataPoint(9, 1.0f);
    EXPECT_EQ(graph.dataTable().at(9).size(), 1u);
    graph.setDataSetVisible(9, true);
    EXPECT_TRUE(graph.dataSetTable().at(9).visible);
    // Removing a set has to clear both tables, the samples and the colour and visibility entry;
    // otherwise one would describe a set the other lacks.
    graph.removeDataSet(9);
    EXPECT_EQ(graph.dataTable().count(9), 0u);
    EXPECT_EQ(graph.dataSetTable().count(9), 0u);
    graph.clearDataSets();
    EXPECT_TRUE(graph.dataTable().empty());
    EXPECT_TRUE(graph.dataSetTable().empty());
}

TEST_F(GrapherTest, OnlyVisibleSetsAreDrawnInTheirColour) {
    GraphWidget graph;
    // At this size the three samples sit at x 194, 196 and 198, which the pixels checked below
    // rely on.
    graph.resize(200, 100);
    graph.addDataSet(1);
    graph.addDataSet(2);
    for (int i = 0; i < 3; i++) {
        graph.addDataPoint(1, 0.0f); // y = 50
        graph.addDataPoint(2, 0.5f); // y = 25
    }
    graph.setDataSetVisible(1, true);
    graph.setDataSetColour(1, QColor(10, 200, 30));
    QImage image(graph.size(), QImage::Format_RGB32);
    // Magenta is neither the background nor a line colour, so a black pixel proves that the widget
    // painted its own background.
    image.fill(Qt::magenta);
    graph.render(&image);
    // Both pixels lie between the second and third sample, so the line is drawn through and not
    // just dotted at the samples. x = 190 lies left of the first one.
    EXPECT_EQ(image.pixelColor(196, 50), QColor(10, 200, 30));
    EXPECT_EQ(image.pixelColor(197, 50), QColor(10, 200, 30));
    EXPECT_EQ(image.pixelColor(190, 50), QColor(0, 0, 0)); // before the first sample
    EXPECT_EQ(image.pixelColor(197, 25), QColor(0, 0, 0)); // set 2 is hidden
}

// Assumes the c2e game, where levels are fractions; that is also why the casts to c2eCreature
// below hold.
TEST_F(GrapherTest, TheGrapherSamplesTheSelectedCreatureEveryTickWithoutClearing) {
    auto w = window();
    auto* grapher = w->findChild<CreatureGrapher*>();
    ASSERT_NE(grapher, nullptr);
    EXPECT_EQ(grapher->sizeHint(), QSize(350, 400));
    GraphWidget& graph = *grapher->graph();
    EXPECT_EQ(graph.minimum(), -1.0f);
    EXPECT_EQ(graph.maximum(), 1.0f);
    // One set for each of chemicals 1 to 255; number 0 has none.
    EXPECT_EQ(graph.dataSetTable().size(), 255u);
    EXPECT_EQ(graph.dataSetTable().count(0), 0u);

    // No creature: the lines stand still.
    Q_EMIT w->ticked();
    EXPECT_TRUE(graph.dataTable().at(5).empty());

    auto first = selectedCreature();
    // The creature has no genes and starts at zero, so the adjustment is also the resulting level.
    static_cast<c2eCreature*>(first->getCreature())->adjustChemical(5, 0.25f);
    Q_EMIT w->ticked();
    // Another creature is selected without telling the grapher. The line simply goes on, from 0.25
    // of the first to 0.75 of the second.
    auto second = selectedCreature();
    static_cast<c2eCreature*>(second->getCreature())->adjustChemical(5, 0.75f);
    Q_EMIT w->ticked();
    EXPECT_EQ(graph.dataTable().at(5), (std::vector<float>{0.25f, 0.75f}));
    // Hidden sets are sampled as well, so a chemical ticked later shows its past at once.
    EXPECT_EQ(graph.dataTable().at(255).size(), 2u);

    // Ticking chemical 5 in the selector shows its line; unticking hides it.
    ChemicalSelector& selector = *grapher->selector();
    QListWidgetItem* item = itemFor(selector, 5);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(graph.dataSetTable().at(5).visible);
    // The tick travels from the list item through the selector to the graph, which changes the
    // set's visibility and leaves its samples alone.
    item->setCheckState(Qt::Checked);
    EXPECT_TRUE(graph.dataSetTable().at(5).visible);
    item->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(graph.dataSetTable().at(5).visible);

    // This is the call that does clear the samples, unlike a mere change of the selection above.
    grapher->onCreatureChange();
    EXPECT_TRUE(graph.dataTable().empty());
    world.selectedCreature.clear();
}

TEST_F(GrapherTest, TheOldGamesGraphByteChemicals) {
    useGame("c1");
    auto w = window();
    auto* grapher = w->findChild<CreatureGrapher*>();
    ASSERT_NE(grapher, nullptr);
    EXPECT_EQ(grapher->graph()->minimum(), 0.0f);
    EXPECT_EQ(grapher->graph()->maximum(), 255.0f);
    auto agent = selectedCreature();
    // Levels in the old games are bytes and are plotted as they are: 200 becomes 200.0 on a scale
    // of 0 to 255, not a fraction.
    static_cast<oldCreature*>(agent->getCreature())->addChemical(9, 200);
    Q_EMIT w->ticked();
    EXPECT_EQ(grapher->graph()->dataTable().at(9), (std::vector<float>{200.0f}));
    world.selectedCreature.clear();
}

TEST_F(GrapherTest, ChemGroupsLinesMakeAndExtendGroups) {
    struct Case {
        const char* text;
        std::map<std::string, std::vector<unsigned int>> groups;
    };
    // Numbers outside 1 to 255, such as 0, 300 and -3, are skipped, while a part that is no number
    // ends its line: "D|1|x|2" gives just 1. A blank line or one without a bar ends the reading,
    // so B is lost there. A repeated name extends its group in order.
    const Case cases[] = {
        {"D|148|149|\n", {{"D", {148, 149}}}},
        {"D|0|300|5\n", {{"D", {5}}}},
        {"D|-3|7\n", {{"D", {7}}}},
        {"D|1|x|2\n", {{"D", {1}}}},
        {"# a comment\nA|1\n\nB|2\n", {{"A", {1}}}},
        {"A|1\nnot a group\nB|2\n", {{"A", {1}}}},
        {"A|3|1\nB|9\nA|2\n", {{"A", {3, 1, 2}}, {"B", {9}}}},
        {"Empty|\n", {{"Empty", {}}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::map<std::string, std::vector<unsigned int>> groups;
        ChemicalSelector::readChemGroups(in, groups);
        EXPECT_EQ(groups, c.groups) << c.text;
    }
}

TEST_F(GrapherTest, ChemicalNameFilesCountEveryRecord) {
    std::map<unsigned int, std::string> names;
    // Two leading bytes, 0 and 1, mark the format; then come records of a length byte and that
    // many characters. The literal is split so that letters such as the A of ATP are not taken as
    // part of the hex escape before them, and the length 16 keeps the zero bytes.
    std::istringstream good(std::string("\x00\x01\x00\x03"
                                        "ATP"
                                        "\x00\x05"
                                        "ab\x00"
                                        "cd"
                                        "\x02"
                                        "Z",
                                        16));
    EXPECT_TRUE(ChemicalSelector::readChemicalNames(good, names));
    // Records 0 and 2 are empty but count; record 3 ends at its zero byte; the last is cut short.
    EXPECT_EQ(names, (std::map<unsigned int, std::string>{{1, "ATP"}, {3, "ab"}, {4, "Z"}}));

    // Records past chemical 255 name nothing.
    std::string many("\x00\x01", 2);
    // 260 records numbered 0 to 259, of which 0 to 255 are kept. Record 255 has the letter at 255
    // % 26 = 21, which is v.
    for (int i = 0; i < 260; i++)
        many += std::string("\x01") + char('a' + i % 26);
    std::istringstream longFile(many);
    names.clear();
    EXPECT_TRUE(ChemicalSelector::readChemicalNames(longFile, names));
    EXPECT_EQ(names.size(), 256u);
    EXPECT_EQ(names.rbegin()->first, 255u);
    EXPECT_EQ(names.at(255), std::string(1, char('a' + 255 % 26)));

    // Wrong leading bytes, a file too short to hold them, and an empty file. Each is refused
    // before a name is stored.
    for (std::string bad : {std::string("\x01\x00\x03"
                                        "ATP",
                                        6),
                            std::string("\x00", 1), std::string()}) {
        names.clear();
        std::istringstream in(bad);
        EXPECT_FALSE(ChemicalSelector::readChemicalNames(in, names));
        EXPECT_TRUE(names.empty());
    }
}

TEST_F(GrapherTest, WithoutSourcesEveryChemicalIsListedByNumberInAll) {
    // Catalogue tags are optional in this game, so their absence must not print a complaint.
    testing::internal::CaptureStdout();
    ChemicalSelector selector(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // With "All" as the single group there is nothing to choose, so the group list is hidden.
    EXPECT_TRUE(selector.groupList()->isHidden());
    ASSERT_EQ(selector.groupList()->count(), 1);
    EXPECT_EQ(selector.groupList()->item(0)->text().toStdString(), "All");
    auto items = listed(selector);
    ASSERT_EQ(items.size(), 255u);
    EXPECT_EQ(items.front(), std::make_pair(std::string("<1>"), false));
    EXPECT_EQ(items.back(), std::make_pair(std::string("<255>"), false));
    // Numbers that have no item, 0 and those from 256 up, may be asked for and count as not
    // selected.
    for (unsigned int i : {0u, 1u, 255u, 256u, 1000u})
        EXPECT_FALSE(selector.isSelected(i));
}

TEST_F(GrapherTest, TicksOutliveGroupChangesAndAreSignalledOnce) {
    catalogue.setTag("chemical_names", false, 4, {"zero", "one", "two", "three"});
    // The members of the first listed group are read from the tag numbered 1, of the second from
    // 2, and so on. "Missing" has no tag 3 and is therefore not offered.
    catalogue.setTag("chemical graphing groups", false, 3, {"Drives", "Nothing", "Missing"});
    // A bad entry is dropped without ending the group, unlike in a ChemGroups line. "7abc" counts
    // as 7 because its leading digits are used; x, 0 and 300 go, leaving 3, 1 and 7.
    catalogue.setTag("chemical graphing group 1", false, 6, {"3", "x", "0", "1", "300", "7abc"});
    // Its one entry is out of range, but the tag exists, so the group is offered with nothing in
    // it.
    catalogue.setTag("chemical graphing group 2", false, 1, {"-4"});
    ChemicalSelector selector(nullptr);
    EXPECT_FALSE(selector.groupList()->isHidden());
    std::vector<std::string> groupNames;
    for (int i = 0; i < selector.groupList()->count(); i++)
        groupNames.push_back(selector.groupList()->item(i)->text().toStdString());
    EXPECT_EQ(groupNames, (std::vector<std::string>{"All", "Drives", "Nothing"}));
    EXPECT_EQ(selector.chemicalGroups().at("Drives"), (std::vector<unsigned int>{3, 1, 7}));
    EXPECT_EQ(selector.chemicalNames().at(0), "zero");
    EXPECT_EQ(selector.chemicalNames().at(4), "<4>");

    QSignalSpy spy(&selector, &ChemicalSelector::onSelectionChange);
    chooseGroup(selector, "Drives");
    EXPECT_EQ(listed(selector),
              (std::vector<std::pair<std::string, bool>>{{"three", false}, {"one", false}, {"<7>", false}}));
    // Filling the list with items and their check states must not look like the user ticking them,
    // so a change of group sends no signal.
    EXPECT_EQ(spy.count(), 0);
    itemFor(selector, 1)->setCheckState(Qt::Checked);
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the chemical's number, not its row: chemical 1 is the second row of this
    // group.
    EXPECT_EQ(spy.at(0).at(0).toUInt(), 1u);
    EXPECT_TRUE(selector.isSelected(1));

    chooseGroup(selector, "All");
    EXPECT_EQ(spy.count(), 1);
    auto all = listed(selector);
    ASSERT_EQ(all.size(), 255u);
    // The list starts at chemical 1, so row 0 is "one". Its tick was made in the other group and
    // is remembered by the selector, not by the item.
    EXPECT_EQ(all[0], std::make_pair(std::string("one"), true));
    EXPECT_EQ(all[1], std::make_pair(std::string("two"), false));
    // Setting the same state again says nothing.
    itemFor(selector, 1)->setCheckState(Qt::Checked);
    EXPECT_EQ(spy.count(), 1);
    itemFor(selector, 1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(selector.isSelected(1));
}

TEST_F(GrapherTest, CatalogueNamesPastChemical255AreNotListed) {
    std::vector<std::string> entries;
    for (int i = 0; i < 300; i++)
        entries.push_back("chem " + std::to_string(i));
    // Entry 0 names chemical 0, so of the 300 entries 0 to 255 are kept as names, 256 in all, and
    // 1 to 255 are listed.
    catalogue.setTag("chemical_names", false, int(entries.size()), entries);
    ChemicalSelector selector(nullptr);
    EXPECT_EQ(selector.chemicalNames().size(), 256u);
    auto all = listed(selector);
    ASSERT_EQ(all.size(), 255u);
    EXPECT_EQ(all.front().first, "chem 1");
    EXPECT_EQ(all.back().first, "chem 255");
}

TEST_F(GrapherTest, C2ReadsItsNameAndGroupFilesAndReportsMissingOrCorruptOnes) {
    useGame("c2");
    testsupport::TempDir dir("grapher");
    world.dataDirectories.push_back(dir.path);
    testing::internal::CaptureStdout();
    {
        // The files are read while the selector is being built, so each stage of this test makes a
        // new one and captures what it prints.
        ChemicalSelector selector(nullptr);
        EXPECT_TRUE(selector.groupList()->isHidden());
        EXPECT_EQ(selector.chemicalNames().at(1), "<1>");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Couldn't find allchemicals.str\nCouldn't find ChemGroups\n");

    // The groups are looked for in this subfolder, the names in the data directory itself.
    std::filesystem::create_directories(dir.path / "Applet Data");
    {
        // The block closes both streams at its end, so the contents are on disk before the next
        // selector reads them.
        std::ofstream names(dir.path / "allchemicals.str", std::ios::binary);
        names << std::string("\x01\x00\x03"
                             "ATP",
                             6);
        std::ofstream groups(dir.path / "Applet Data" / "ChemGroups");
        groups << "Energy|1|2|\n";
    }
    testing::internal::CaptureStdout();
    {
        ChemicalSelector selector(nullptr);
        // A corrupt name file does not keep the groups from loading; the chemicals merely fall
        // back to their numbers.
        EXPECT_FALSE(selector.groupList()->isHidden());
        EXPECT_EQ(selector.chemicalNames().at(1), "<1>");
        EXPECT_EQ(selector.chemicalGroups().at("Energy"), (std::vector<unsigned int>{1, 2}));
        EXPECT_EQ(selector.groupList()->item(0)->text().toStdString(), "All");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "allchemicals.str is corrupt (bad magic)\n");

    {
        std::ofstream names(dir.path / "allchemicals.str", std::ios::binary);
        // Now with the right leading bytes. Record 0 is empty and record 1 is ATP, so chemical 2
        // has no record and is still listed as a number.
        names << std::string("\x00\x01\x00\x03"
                             "ATP",
                             7);
    }
    ChemicalSelector selector(nullptr);
    EXPECT_EQ(selector.chemicalNames().at(1), "ATP");
    chooseGroup(selector, "Energy");
    EXPECT_EQ(listed(selector), (std::vector<std::pair<std::string, bool>>{{"ATP", false}, {"<2>", false}}));
}

} // namespace
