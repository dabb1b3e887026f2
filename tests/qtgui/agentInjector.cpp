// The agent injector: listing C1 and C2 packages, selection, the injected and removed CAOS texts,
// C2 dependencies written from the package, refused names and bad packages, and the previews.
#include "qtgui/qtFixture.h"

#include "backends/qtgui/AgentInjector.h"
#include "backends/qtgui/QtBramvel.h"
#include "caos/Scriptorium.h"
#include "fileformats/cobFile.h"
#include "fileformats/directoryIndex.h"
#include "support/byteFiles.h"
#include "support/cobWriter.h"
#include "support/tempDir.h"

#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace qttest;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

/// A warning box of the injector, recorded instead of shown.
struct InjectorBox {
    std::string title, text;
};

/// A C2 package with one agent and the given extra blocks.
std::string c2Package(const C2Agent& agent, const std::vector<std::string>& extra = {}) {
    // The agent block always comes first and the extra blocks follow in the given order. The test
    // that cuts a package short relies on this.
    std::vector<std::string> blocks{c2CobBlockBytes("agnt", c2AgentBlockData(agent))};
    for (const std::string& block : extra)
        blocks.push_back(block);
    return c2CobBytes(blocks);
}

// In these tests type 0 is a file that belongs in "Images" and type 1 one that belongs in
// "Sounds".
std::string fileBlock(uint16_t type, const std::string& name, const std::string& contents) {
    return c2CobBlockBytes("file", c2FileBlockData(type, name, contents));
}

C2Agent namedAgent(const std::string& name) {
    C2Agent agent;
    agent.name = name;
    return agent;
}

/// Every regular file below the directory, as paths relative to it.
std::vector<std::string> filesBelow(const fs::path& directory) {
    std::vector<std::string> files;
    // A missing directory counts as empty; the iterator would throw on it.
    if (!fs::exists(directory))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), directory).generic_string());
    // Directory iteration has no fixed order, so the list is sorted to be comparable with an
    // expected one.
    std::sort(files.begin(), files.end());
    return files;
}

// Points the world at two temporary data directories and builds injectors whose warnings end up in
// `boxes`. The dialog reads the packages while it is constructed, so a test chooses the game and
// writes its packages before it calls `injector`; a change of game needs a new dialog.
class AgentInjectorTest : public QtTest {
protected:
    TempDir gameData{"injector-game"};
    TempDir userData{"injector-user"};
    std::vector<InjectorBox> boxes;

    void TearDown() override {
        // The C1 preview test gives the engine a palette of its own, which must not last into the
        // next test.
        engine.palette.reset();
        QtTest::TearDown();
    }

    /// C2 rules; the game's data directory first, the user's last.
    void useC2() {
        useGame("c2");
        world.dataDirectories = {gameData.path, userData.path};
    }
    // The same directories as for C2, but C1 packages lie directly in a data directory and not in
    // its "Objects" folder.
    void useC1() {
        useGame("c1");
        world.dataDirectories = {gameData.path, userData.path};
    }

    // Returns the full path, which the tests compare with tooltips and error messages.
    fs::path object(const std::string& file, const std::string& bytes) {
        return writeBytes(gameData.path / "Objects" / file, bytes);
    }

    std::unique_ptr<AgentInjector> injector() {
        auto dialog = std::make_unique<AgentInjector>(nullptr);
        // The hook is set after construction, so it catches warnings from injecting and removing
        // but nothing from the first listing; packages that fail there are reported on stderr. It
        // captures the fixture, which outlives the dialogs the tests hold as locals.
        dialog->showWarning = [this](const QString& title, const QString& text) {
            boxes.push_back({title.toStdString(), text.toStdString()});
        };
        return dialog;
    }

    static std::vector<std::string> listed(AgentInjector& dialog) {
        std::vector<std::string> texts;
        for (int i = 0; i < dialog.agentList->count(); i++)
            texts.push_back(dialog.agentList->item(i)->text().toStdString());
        return texts;
    }

    /// Makes the entry of that text current; fails the test when there is none.
    static QListWidgetItem* choose(AgentInjector& dialog, const std::string& text) {
        // The match is exact and must be unique. EXPECT is used because ASSERT returns without a
        // value and so cannot stand in a function that returns a pointer; callers get null if
        // nothing matched.
        auto found = dialog.agentList->findItems(QString::fromStdString(text), Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << text;
        if (found.isEmpty())
            return nullptr;
        dialog.agentList->setCurrentItem(found.front());
        return found.front();
    }
};

} // namespace

TEST_F(AgentInjectorTest, TheFormHasItsNamedWidgetsAndStartsWithBothButtonsDisabled) {
    useC2();
    auto dialog = injector();
    EXPECT_EQ(dialog->objectName().toStdString(), "AgentInjectorForm");
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Agent Injector");
    // With this attribute off, the injector does not count as a window whose closing can end the
    // application.
    EXPECT_FALSE(dialog->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(dialog->size(), QSize(400, 500));
    // These are Qt object names and case-sensitive: the text box is found as "Description"
    // although the member is `description`.
    for (const char* name : {"tabs", "agentsTab", "frame", "agentList", "imagePreview", "Description",
                             "removeButton", "injectButton"})
        EXPECT_NE(dialog->findChild<QWidget*>(name), nullptr) << name;
    auto* tabs = dialog->findChild<QTabWidget*>("tabs");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Agents");
    EXPECT_EQ(dialog->removeButton->text().toStdString(), "Remove");
    EXPECT_EQ(dialog->injectButton->text().toStdString(), "Inject");
    EXPECT_EQ(dialog->layout()->contentsMargins(), QMargins(3, 3, 3, 3));
    EXPECT_FALSE(dialog->imagePreview->isEnabled());
    EXPECT_TRUE(dialog->description->isReadOnly());
    EXPECT_EQ(dialog->description->maximumHeight(), 200);
    // No entry has been chosen yet, so there is nothing to inject or remove.
    EXPECT_FALSE(dialog->injectButton->isEnabled());
    EXPECT_FALSE(dialog->removeButton->isEnabled());
}

TEST_F(AgentInjectorTest, C2ListsEveryAgentOfTheObjectsPackagesSortedByName) {
    useC2();
    // The upper-case extension must be accepted, and the author block between the two agents must
    // not end or disturb the listing.
    fs::path toy =
        object("Toy.COB", c2CobBytes({c2CobBlockBytes("agnt", c2AgentBlockData(namedAgent("Beta"))),
                                      c2CobBlockBytes("auth", c2AuthorBlockData({})),
                                      c2CobBlockBytes("agnt", c2AgentBlockData(namedAgent("Alpha")))}));
    fs::path other = object("other.cob", c2Package(namedAgent("Gamma")));
    // Both files hold valid packages, so only their extensions keep them out of the list.
    object("toy.cob.bak", c2Package(namedAgent("Backup")));
    object("notes.txt", c2Package(namedAgent("Notes")));
    // A package outside "Objects/" and a data directory without one contribute nothing.
    writeBytes(gameData.path / "stray.cob", c2Package(namedAgent("Stray")));

    auto dialog = injector();
    // The package stores Beta before Alpha, so this order can only come from sorting by name.
    // Agents of one package become separate entries that share its path as tooltip.
    EXPECT_EQ(listed(*dialog), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    QListWidgetItem* alpha = dialog->agentList->item(0);
    QListWidgetItem* beta = dialog->agentList->item(1);
    EXPECT_EQ(alpha->toolTip().toStdString(), toy.string());
    EXPECT_EQ(beta->toolTip().toStdString(), toy.string());
    EXPECT_EQ(dialog->agentList->item(2)->toolTip().toStdString(), other.string());
    ASSERT_NE(injectorAgentOf(alpha), nullptr);
    EXPECT_EQ(injectorAgentOf(alpha)->name, "Alpha");
    EXPECT_EQ(injectorAgentOf(beta)->name, "Beta");
}

TEST_F(AgentInjectorTest, C1ListsTheDataDirectoryPackagesByNameWithTheirPaths) {
    useC1();
    C1Cob zed;
    zed.name = "Zed";
    C1Cob ann;
    ann.name = "Ann";
    // File names and agent names run in opposite orders: "a.cob" in the first directory holds Zed
    // and "B.COB" in the second holds Ann. Listing by file or by directory would therefore put Zed
    // first.
    fs::path a = writeBytes(gameData.path / "a.cob", c1CobBytes(zed));
    fs::path b = writeBytes(userData.path / "B.COB", c1CobBytes(ann));
    writeBytes(gameData.path / "c.cob.bak", c1CobBytes(ann));
    writeBytes(gameData.path / "Objects" / "d.cob", c1CobBytes(ann));

    auto dialog = injector();
    EXPECT_EQ(listed(*dialog), (std::vector<std::string>{"Ann", "Zed"}));
    EXPECT_EQ(dialog->agentList->item(0)->toolTip().toStdString(), b.string());
    EXPECT_EQ(dialog->agentList->item(1)->toolTip().toStdString(), a.string());
    // A C1 entry carries no C2 agent, and code that takes an entry has to allow for this null.
    EXPECT_EQ(injectorAgentOf(dialog->agentList->item(0)), nullptr);
}

TEST_F(AgentInjectorTest, TheNewerGamesListNothing) {
    useGame("c3");
    world.dataDirectories = {gameData.path};
    // One package lies where C2 looks and one where C1 looks, so the empty list is not due to a
    // wrong place.
    object("toy.cob", c2Package(namedAgent("Toy")));
    writeBytes(gameData.path / "toy.cob", c2Package(namedAgent("Toy")));
    auto dialog = injector();
    EXPECT_EQ(dialog->agentList->count(), 0);
}

TEST_F(AgentInjectorTest, ABadPackageIsReportedAndTheOthersAreStillListed) {
    useC2();
    object("good.cob", c2Package(namedAgent("Good")));
    // The package is sound apart from its first four bytes, so the magic alone causes the refusal.
    fs::path magic =
        object("magic.cob", "cob1" + c2CobBlockBytes("agnt", c2AgentBlockData(namedAgent("No"))));
    // The second agent block is cut short: neither agent of the package is listed.
    std::string cut = c2AgentBlockData(namedAgent("Cut"));
    // The block itself is well formed; only the agent data in it ends after 10 bytes. The failure
    // therefore appears after "Whole" has been read, which shows that a package is listed entirely
    // or not at all.
    object("cut.cob", c2CobBytes({c2CobBlockBytes("agnt", c2AgentBlockData(namedAgent("Whole"))),
                                  c2CobBlockBytes("agnt", cut.substr(0, 10))}));

    // The capture must begin before the dialog is built, because that is when the packages are
    // read. It is closed before the second one starts, as gtest allows only one stderr capture at
    // a time.
    testing::internal::CaptureStderr();
    auto dialog = injector();
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(listed(*dialog), std::vector<std::string>{"Good"});
    EXPECT_NE(printed.find(std::string("bad magic of C2 COB file \"") + magic.string() + "\""),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("cut.cob"), std::string::npos) << printed;

    // The C2 packages from above are still on disk, but under "Objects", where the C1 listing does
    // not look.
    useC1();
    C1Cob fine;
    fine.name = "Fine";
    writeBytes(gameData.path / "fine.cob", c1CobBytes(fine));
    fs::path shortFile = writeBytes(gameData.path / "short.cob", c1CobBytes(fine).substr(0, 5));
    testing::internal::CaptureStderr();
    auto c1 = injector();
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(listed(*c1), std::vector<std::string>{"Fine"});
    EXPECT_NE(printed.find(shortFile.string()), std::string::npos) << printed;
}

TEST_F(AgentInjectorTest, TheMainWindowOpensWithABadPackageBesideAGoodOne) {
    useC2();
    object("bad.cob", "cob1");
    object("good.cob", c2Package(namedAgent("Good")));
    testing::internal::CaptureStderr();
    // Here the main window builds the injector itself, so an exception escaping from the listing
    // would keep the whole window from opening.
    auto w = std::make_unique<QtBramvel>(backend);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(w->agentInjector, nullptr);
    EXPECT_EQ(listed(*w->agentInjector), std::vector<std::string>{"Good"});
}

TEST_F(AgentInjectorTest, SelectingEnablesInjectAndRemoveOnlyForAC2AgentWithARemoveScript) {
    useC2();
    C2Agent removable = namedAgent("Removable");
    removable.description = "A ball to kick";
    // The description has no bearing on the buttons; the two agents differ in whether they have a
    // removal script.
    removable.removeScript = "enum 2 3 4 kill targ next";
    C2Agent fixed = namedAgent("Fixed");
    fixed.description = "Stays";
    object("a.cob", c2Package(removable));
    object("b.cob", c2Package(fixed));
    auto dialog = injector();

    choose(*dialog, "Removable");
    EXPECT_TRUE(dialog->injectButton->isEnabled());
    EXPECT_TRUE(dialog->removeButton->isEnabled());
    EXPECT_EQ(dialog->description->toPlainText().toStdString(), "A ball to kick");
    // Chosen after the removable agent, so the button has to be switched off again and not merely
    // left off.
    choose(*dialog, "Fixed");
    EXPECT_TRUE(dialog->injectButton->isEnabled());
    EXPECT_FALSE(dialog->removeButton->isEnabled());
    EXPECT_EQ(dialog->description->toPlainText().toStdString(), "Stays");

    useC1();
    C1Cob c1;
    c1.name = "Old";
    writeBytes(gameData.path / "old.cob", c1CobBytes(c1));
    auto old = injector();
    // A new dialog already has an empty description and a disabled Remove button. Setting both by
    // hand makes the checks below prove that choosing a C1 package clears them.
    old->description->setPlainText("left over");
    old->removeButton->setEnabled(true);
    choose(*old, "Old");
    EXPECT_TRUE(old->injectButton->isEnabled());
    EXPECT_FALSE(old->removeButton->isEnabled());
    EXPECT_EQ(old->description->toPlainText().toStdString(), "");
}

TEST_F(AgentInjectorTest, InjectionTextsJoinTheScriptsInstallScriptsAndRemovalScript) {
    useC2();
    C2Agent agent = namedAgent("Ball");
    agent.scripts = {"A", "B"};
    agent.installScript = "I";
    agent.removeScript = "R";
    C2Agent bare = namedAgent("Bare");
    object("ball.cob", c2Package(agent));
    object("bare.cob", c2Package(bare));
    auto dialog = injector();
    QListWidgetItem* ball = choose(*dialog, "Ball");
    // Each script gets its own line, the install script follows behind "iscr,", and "rscr" ends
    // the request as it does on the network port.
    EXPECT_EQ(dialog->injectionText(ball), std::optional<std::string>("A\nB\niscr,I\nrscr\n"));
    EXPECT_EQ(dialog->removalText(ball), "R\nrscr\n");
    QListWidgetItem* empty = choose(*dialog, "Bare");
    EXPECT_EQ(dialog->injectionText(empty), std::optional<std::string>("iscr,\nrscr\n"))
        << "an empty install script is still written";

    useC1();
    C1Cob c1;
    c1.name = "Old";
    c1.objectScripts = {"O"};
    c1.installScripts = {"I1", "I2"};
    fs::path path = writeBytes(gameData.path / "old.cob", c1CobBytes(c1));
    auto old = injector();
    QListWidgetItem* item = choose(*old, "Old");
    // Unlike C2, with its single install script, a C1 package can have several, and each gets an
    // "iscr," line of its own.
    EXPECT_EQ(old->injectionText(item), std::optional<std::string>("O\niscr,I1\niscr,I2\nrscr\n"));
    // A package without a removal script still gives a complete request, which does nothing.
    EXPECT_EQ(old->removalText(item), "rscr\n");
    // The C1 package is read again at each use: once gone, nothing is injected and no box shows.
    fs::remove(path);
    // The empty optional means that there is nothing to send, which is not the same as an empty
    // script; `onInject` then returns without a message.
    EXPECT_EQ(old->injectionText(item), std::nullopt);
    old->onInject();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AgentInjectorTest, InjectAndRemoveRunTheScriptsAndShowWhatTheyReturn) {
    useC2();
    C2Agent agent = namedAgent("Ball");
    // Injecting only registers this timer script. Its "timer" output must not appear in the box,
    // which shows what the install script prints.
    agent.scripts = {"scrp 2 3 4 9 outs \"timer\" endm"};
    agent.installScript = "outs \"installed\"";
    agent.removeScript = "outs \"removed\"";
    C2Agent broken = namedAgent("Broken");
    broken.installScript = "outs \"x\" nosuchcommand";
    C2Agent quiet = namedAgent("Quiet");
    object("ball.cob", c2Package(agent));
    object("broken.cob", c2Package(broken));
    object("quiet.cob", c2Package(quiet));
    auto dialog = injector();

    choose(*dialog, "Ball");
    dialog->injectButton->click();
    EXPECT_TRUE(world.scriptorium->hasScript(2, 3, 4, 9));
    // Fatal, because the next lines index into the list. Boxes pile up through the whole test, so
    // each later count is the previous one plus what the last click added.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Injection returned data (error?):");
    EXPECT_EQ(boxes[0].text, "installed");
    dialog->removeButton->click();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].title, "Removal returned data (error?):");
    EXPECT_EQ(boxes[1].text, "removed");

    choose(*dialog, "Broken");
    dialog->injectButton->click();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].title, "Injection returned data (error?):");
    // The box starts with the exception, so the "x" printed before the bad command is not shown
    // ahead of it.
    EXPECT_EQ(boxes[2].text.rfind("### EXCEPTION: ", 0), 0u) << boxes[2].text;

    choose(*dialog, "Quiet");
    dialog->injectButton->click();
    EXPECT_EQ(boxes.size(), 3u) << "no output, no box";
}

TEST_F(AgentInjectorTest, MissingDependenciesAreWrittenFromThePackageIntoTheUserDirectory) {
    useC2();
    writeBytes(gameData.path / "Images" / "present.s16", "already here");
    C2Agent agent = namedAgent("Ball");
    // Three cases in one agent: a file the game already has, a sprite to be written and a sound to
    // be written.
    agent.dependencies = {{0, "present.s16"}, {0, "ball.s16"}, {1, "bounce.wav"}};
    agent.installScript = "outs \"ok\"";
    // "ball.s16" appears first with type 1 and then with type 0. A search by name alone would take
    // "wrong type", so type and name must both match.
    object("ball.cob",
           c2Package(agent,
                     {fileBlock(0, "present.s16", "packaged"), fileBlock(1, "ball.s16", "wrong type"),
                      fileBlock(0, "ball.s16", "sprite bytes"), fileBlock(1, "bounce.wav", "sound bytes")}));
    // An old copy in the user directory is replaced.
    writeBytes(userData.path / "Sounds" / "other.wav", "keep");
    auto dialog = injector();
    choose(*dialog, "Ball");
    dialog->onInject();

    // The exact list shows that "present.s16" was not copied, since it is found in the game's
    // directory, and that an unrelated file in "Sounds" stays.
    EXPECT_EQ(filesBelow(userData.path),
              (std::vector<std::string>{"Images/ball.s16", "Sounds/bounce.wav", "Sounds/other.wav"}));
    EXPECT_EQ(readBytes(userData.path / "Images" / "ball.s16"), "sprite bytes");
    EXPECT_EQ(readBytes(userData.path / "Sounds" / "bounce.wav"), "sound bytes");
    EXPECT_EQ(readBytes(gameData.path / "Images" / "present.s16"), "already here");
    // The install script's output shows that the scripts still run once the files have been
    // written.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ok");

    // A second injection finds them present and writes nothing again.
    writeBytes(userData.path / "Images" / "ball.s16", "edited");
    // The changed contents would be overwritten if the second injection wrote the file again.
    dialog->onInject();
    EXPECT_EQ(readBytes(userData.path / "Images" / "ball.s16"), "edited");
}

TEST_F(AgentInjectorTest, WrittenDependenciesAreFoundAtOnce) {
    useC2();
    C2Agent agent = namedAgent("Ball");
    agent.dependencies = {{0, "ball.s16"}};
    object("ball.cob", c2Package(agent, {fileBlock(0, "ball.s16", "sprite bytes")}));
    // The user directory was last changed an hour ago, and a tick has checked it already: only
    // the injector's own report makes the new Images directory and its sprite known.
    fs::last_write_time(userData.path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    DirectoryIndexTick tick;
    // This lookup misses and makes the world look at the directories before the injection, so a
    // stale answer would show up afterwards. The name is in another case on purpose: the lookup
    // ignores case and returns the name as it is on disk.
    EXPECT_EQ(world.findDataFile("Images/BALL.S16"), "");
    auto dialog = injector();
    choose(*dialog, "Ball");
    dialog->onInject();
    EXPECT_EQ(world.findDataFile("Images/BALL.S16"), (userData.path / "Images" / "ball.s16").string());
}

TEST_F(AgentInjectorTest, DependencyProblemsStopTheInjectionBeforeAnyScriptRuns) {
    // `dependencies` is what the agent asks for, `files` the file blocks of its package, `text`
    // the expected message or a part of it, and `written` what the user directory holds after the
    // failure.
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, std::string>> dependencies;
        std::vector<std::string> files;
        std::string text;
        std::vector<std::string> written;
    };
    std::string tooLong = c2FileBlockData(0, "big.s16", "abc");
    tooLong[6] = '\x40'; // the stated size now runs past the block
    // The cases fix the order of the checks. With a bad name second in the list, as in "parent
    // directory", not even the good "ok.s16" is written, so names are checked before any file is.
    // A block that turns out to be missing is noticed only in its turn, so "first.s16" is already
    // written and stays. The choices listed include names of every type, here the sound 'x'.
    const std::vector<Case> cases{
        {"unknown type", {{2, "x.gen"}}, {fileBlock(2, "x.gen", "g")}, "Unknown dependency type", {}},
        {"no matching block",
         {{0, "first.s16"}, {0, "x"}},
         {fileBlock(0, "first.s16", "1"), fileBlock(0, "a", "a"), fileBlock(1, "x", "sound")},
         "Failed to find required dependency 'x', possible choices were: 'first.s16' 'a' 'x'",
         {"Images/first.s16"}},
        {"no file blocks",
         {{1, "x"}},
         {},
         "Failed to find required dependency 'x', possible choices were:",
         {}},
        {"parent directory",
         {{0, "ok.s16"}, {0, "../x"}},
         {fileBlock(0, "ok.s16", "1"), fileBlock(0, "../x", "evil")},
         "../x",
         {}},
        {"absolute", {{0, "/x"}}, {fileBlock(0, "/x", "evil")}, "/x", {}},
        {"backslash", {{1, "..\\x"}}, {fileBlock(1, "..\\x", "evil")}, "..\\x", {}},
        {"drive", {{1, "c:x"}}, {fileBlock(1, "c:x", "evil")}, "c:x", {}},
        {"dot dot", {{0, ".."}}, {fileBlock(0, "..", "evil")}, "'..'", {}},
        {"empty", {{0, ""}}, {fileBlock(0, "", "evil")}, "''", {}},
        {"oversized block",
         {{0, "big.s16"}},
         {c2CobBlockBytes("file", tooLong)},
         "would run past the end of the block",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useC2();
        // Files, scripts and boxes are cleared for each case. A dependency left over from an
        // earlier one would count as present, and its check would be skipped.
        fs::remove_all(gameData.path / "Objects");
        fs::remove_all(userData.path);
        fs::create_directories(userData.path);
        world.scriptorium = std::make_unique<Scriptorium>();
        boxes.clear();
        C2Agent agent = namedAgent("Ball");
        agent.dependencies = c.dependencies;
        agent.scripts = {"scrp 2 3 4 9 endm"};
        agent.installScript = "outs \"ran\"";
        object("ball.cob", c2Package(agent, c.files));
        auto dialog = injector();
        choose(*dialog, "Ball");
        dialog->onInject();
        // Exactly one box, with the failure title: had the scripts run, "ran" would have been
        // shown as returned data.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Couldn't inject:");
        // The messages about a missing block are compared whole, as the list of choices is part of
        // what is tested; for the others a characteristic part is enough.
        if (c.text.rfind("Failed", 0) == 0)
            EXPECT_EQ(boxes[0].text, c.text);
        else
            EXPECT_NE(boxes[0].text.find(c.text), std::string::npos) << boxes[0].text;
        EXPECT_EQ(filesBelow(userData.path), c.written);
        // The agent's own scripts must not have been registered either, not just the install
        // script held back.
        EXPECT_FALSE(world.scriptorium->hasScript(2, 3, 4, 9));
    }
}

TEST_F(AgentInjectorTest, APackageThatChangedOrAnUnwritableDirectoryGoesToTheBox) {
    useC2();
    C2Agent agent = namedAgent("Ball");
    agent.dependencies = {{0, "ball.s16"}};
    agent.installScript = "outs \"ran\"";
    fs::path package = object("ball.cob", c2Package(agent, {fileBlock(0, "ball.s16", "sprite")}));
    {
        // "Images" is a file, so the install directory cannot be made.
        writeBytes(userData.path / "Images", "in the way");
        auto dialog = injector();
        choose(*dialog, "Ball");
        dialog->onInject();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Couldn't inject:");
        // The obstacle is removed so that the failure in the second part can only come from the
        // package.
        fs::remove(userData.path / "Images");
    }
    {
        boxes.clear();
        // The dialog is built while the package is still whole, so the agent gets listed; the file
        // block is read from disk only at injection.
        auto dialog = injector();
        // The listed package is cut down to its agent block: its file block no longer loads.
        std::string agentOnly = c2Package(agent);
        // The agent block comes first and stays intact. The 12 bytes kept after it are the
        // beginning of the file block, which therefore starts but cannot be read to its end.
        fs::resize_file(package, agentOnly.size() + 12);
        choose(*dialog, "Ball");
        dialog->onInject();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Couldn't inject:");
        EXPECT_TRUE(filesBelow(userData.path).empty());
    }
}

TEST(AgentInjectorNames, UnsafeDependencyNamesAreRefused) {
    // Only the exact names "." and ".." are refused, so "..ball" passes. Slashes, backslashes,
    // colons and NUL bytes are refused inside a name. The NUL case needs its explicit length of 3;
    // without it the string would end at "a", a name that is accepted.
    const std::vector<std::pair<std::string, bool>> names{
        {"ball.s16", true}, {"my ball.wav", true}, {"..ball", true}, {"", false},
        {".", false},       {"..", false},         {"../x", false},  {"/x", false},
        {"a/b", false},     {"a\\b", false},       {"c:x", false},   {std::string("a\0b", 3), false},
    };
    for (const auto& [name, safe] : names)
        EXPECT_EQ(safeDependencyName(name), safe) << name;
}

TEST(AgentInjectorPixels, ThumbnailPixelsWidenEachChannelWithZeroLowBits) {
    // The 16 bits are 5 red, 6 green and 5 blue, shifted up to 8 bits each. 0x0821 has the lowest
    // bit of each channel set and gives 8, 4, 8; full white gives 248, 252, 248 and not 255,
    // because the low bits stay zero.
    const std::vector<std::pair<uint16_t, QRgb>> pixels{
        {0xF800, qRgb(248, 0, 0)},     {0x07E0, qRgb(0, 252, 0)}, {0x001F, qRgb(0, 0, 248)},
        {0xFFFF, qRgb(248, 252, 248)}, {0x0000, qRgb(0, 0, 0)},   {0x0821, qRgb(8, 4, 8)},
    };
    // `qRgb` sets the alpha byte to 0xff, so it is forced on here and the comparison covers the
    // colour channels alone.
    for (const auto& [pixel, rgb] : pixels)
        EXPECT_EQ(thumbnailPixel(pixel) | 0xff000000u, rgb) << std::hex << pixel;
}

TEST_F(AgentInjectorTest, TheC2PreviewShowsTheThumbnailCentredOnBlack) {
    useC2();
    C2Agent agent = namedAgent("Ball");
    agent.thumbnailWidth = 2;
    agent.thumbnailHeight = 1;
    agent.thumbnail = {0xF800, 0xFFFF};
    object("ball.cob", c2Package(agent, {}));
    object("plain.cob", c2Package(namedAgent("Plain")));
    auto dialog = injector();
    ImagePreview* preview = dialog->imagePreview;

    choose(*dialog, "Ball");
    ASSERT_EQ(preview->image().size(), QSize(2, 1));
    EXPECT_EQ(preview->image().pixel(0, 0), qRgb(248, 0, 0));
    EXPECT_EQ(preview->image().pixel(1, 0), qRgb(248, 252, 248));

    // `grab` paints the widget into a pixmap without showing it. The size check that follows makes
    // sure that one image pixel is one widget pixel, which the coordinates below rely on.
    QImage shown = preview->grab().toImage();
    ASSERT_EQ(shown.size(), preview->size());
    // Top-left at (width / 2 - 2 / 2, height / 2 - 1 / 2).
    int left = preview->width() / 2 - 1, top = preview->height() / 2;
    // 1 / 2 is 0 in integers, so the one-row image lies exactly at half the height. The three
    // black pixels to the left, above and to the right show that it is neither stretched nor
    // repeated.
    EXPECT_EQ(shown.pixel(left, top), qRgb(248, 0, 0));
    EXPECT_EQ(shown.pixel(left + 1, top), qRgb(248, 252, 248));
    EXPECT_EQ(shown.pixel(left - 1, top), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(left, top - 1), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(left + 2, top), qRgb(0, 0, 0));

    // An agent without a thumbnail must clear the previous picture, so the pixel that was red is
    // read again.
    choose(*dialog, "Plain");
    EXPECT_TRUE(preview->image().isNull());
    shown = preview->grab().toImage();
    EXPECT_EQ(shown.pixel(left, top), qRgb(0, 0, 0)) << "only the black background";
}

TEST_F(AgentInjectorTest, TheC1PreviewReadsRowsBottomFirstInTheEnginePalette) {
    useC1();
    engine.palette = std::make_unique<uint8_t[]>(256 * 3);
    // Each channel follows a different formula, so swapped channels show up: index 4 gives 4, 8,
    // 251.
    for (int i = 0; i < 256; i++) {
        engine.palette[i * 3] = static_cast<uint8_t>(i);
        engine.palette[i * 3 + 1] = static_cast<uint8_t>(i * 2);
        engine.palette[i * 3 + 2] = static_cast<uint8_t>(255 - i);
    }
    C1Cob c1;
    c1.name = "Picture";
    c1.pictureWidth = 3;
    c1.pictureHeight = 2;
    c1.picture = std::string("\x01\x02\x03\x04\x05\x06", 6);
    C1Cob blank;
    blank.name = "Blank";
    fs::path path = writeBytes(gameData.path / "picture.cob", c1CobBytes(c1));
    writeBytes(gameData.path / "blank.cob", c1CobBytes(blank));
    auto dialog = injector();
    // A reference to the preview's image, so each check below sees what the latest selection left
    // there.
    const QImage& image = dialog->imagePreview->image();

    choose(*dialog, "Picture");
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.colorCount(), 256);
    // The rows of the file in reverse: its first three bytes, 1 2 3, are the bottom row.
    const int expected[2][3] = {{4, 5, 6}, {1, 2, 3}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            int i = expected[y][x];
            EXPECT_EQ(image.pixelIndex(x, y), i) << x << "," << y;
            EXPECT_EQ(image.pixel(x, y), qRgb(i, i * 2, 255 - i));
        }

    choose(*dialog, "Blank");
    EXPECT_TRUE(image.isNull());

    // A package that went away since it was listed shows nothing and throws nothing.
    fs::remove(path);
    choose(*dialog, "Picture");
    EXPECT_TRUE(image.isNull());
    // A package that is now unreadable shows nothing either.
    writeBytes(path, "\x01");
    // "Picture" is still the current entry, and making it current again would change nothing in
    // the list. Going through "Blank" makes the next choice a real change that reads the package
    // again.
    choose(*dialog, "Blank");
    // Reading the damaged package may print a message, which is kept out of the test output.
    testing::internal::CaptureStderr();
    choose(*dialog, "Picture");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(image.isNull());
}
