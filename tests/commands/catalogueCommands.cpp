// READ, REAN, REAQ, REAF, WILD and the category commands, run as CAOS on a world of test
// agents.
#include "commands/worldCaos.h"

using namespace worldtest;

TEST_F(WorldCommandTest, ReadingCatalogueTags) {
    catalogue.setTag("Agent Categories", false, 3, {"Nothing", "Self", "Hand"});
    // A tag that exists but holds no strings lets REAN and REAQ differ: both give 0 for the
    // missing tag, while this one gives 0 strings but 1 for existing.
    catalogue.setTag("Empty", false, 0, {});
    catalogue.setTag("Toy 2 0 0", false, 1, {"any toy"});
    // WILD prefers the exact classifier, so 2 3 4 finds "again" here, while 2 9 9 falls back to
    // the tag ending in zeros.
    catalogue.setTag("Toy 2 3 4", false, 2, {"this toy", "again"});
    expectOutputs({
        {"outs read \"Agent Categories\" 0", "Nothing"},
        {"outs read \"Agent Categories\" 2", "Hand"},
        {"outv rean \"Agent Categories\" outv reaq \"Agent Categories\"", "31"},
        {"outv rean \"Missing\" outv reaq \"Missing\"", "00"},
        {"outv rean \"Empty\" outv reaq \"Empty\"", "01"},
        {"outs wild 2 3 4 \"Toy\" 1", "again"},
        {"outs wild 2 9 9 \"Toy\" 0", "any toy"},
    });
    // The tag is looked up before the offset is checked, so a missing tag with offset -1 reports
    // the tag.
    expectErrors({
        {"outs read \"Agent Categories\" 3", "(unsigned int)offset < t.size()"},
        {"outs read \"Agent Categories\" -1", "offset >= 0"},
        {"outs read \"Missing\" 0", "catalogue.hasTag(tag)"},
        {"outs read \"Missing\" -1", "catalogue.hasTag(tag)"},
        {"outs wild 3 3 4 \"Toy\" 0", "searchstring.size()"},
        {"outs wild 2 3 4 \"Toy\" 2", "(unsigned int)offset < t.size()"},
    });
}

TEST_F(WorldCommandTest, CategoryNamesAndNumbers) {
    catalogue.setTag("Agent Classifiers", false, 2, {"2 0 0", "3 1 0"});
    // CATX needs the tag even for -1, which gives an empty string once the tag exists.
    expectErrors({{"outs catx -1", "catalogue.hasTag(\"Agent Categories\")"}});
    catalogue.setTag("Agent Categories", false, 2, {"toy", "food"});
    expectOutputs({
        {"outs catx 1", "food"},
        {"outs \"[\" outs catx -1 outs catx 2 outs \"]\"", "[]"},
        {"outv cati 2 5 5 outs \" \" outv cati 3 1 7 outs \" \" outv cati 3 2 7", "0 1 -1"},
    });
    auto agent = spawn(2, 1, 1);
    auto unknown = spawn(9, 9, 9);
    // CATO overrides the category found from the classifier, and -1 drops the override, so 2 1 1
    // goes from 0 to 42 and back to 0.
    EXPECT_EQ(runOnWorld("outv cata cato 42 outs \" \" outv cata cato -1 outs \" \" outv cata", agent.get()),
              "0 42 0");
    EXPECT_EQ(runOnWorld("cato 5 cato -1 outv cata", unknown.get()), "-1");
    expectErrors({
        {"outv cata", "Invalid agent handle: targ"},
        {"cato 1", "Invalid agent handle: targ"},
    });
}

TEST_F(WorldCommandTest, ReafReadsTheCatalogueAgain) {
    writeFile("Catalogue/toys.catalogue", "TAG \"Toys\"\n\"ball\"\n\"kite\"\n");
    catalogue.setTag("Gone", false, 1, {"old"});
    // Rereading also drops "Gone", which was set only in memory.
    expectOutputs({{"reaf outs read \"Toys\" 1 outv reaq \"Gone\"", "kite0"}});
}
