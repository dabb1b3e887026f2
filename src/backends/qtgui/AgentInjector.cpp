// The agent injector dialog of the main window's Tools menu: lists the C1 or C2 agent packages of
// the data directories, previews their pictures and injects or removes a chosen agent.
#include "backends/qtgui/AgentInjector.h"

#include "engine/Engine.h"
#include "fileformats/cobFile.h"
#include "fileformats/creaturesException.h"
#include "fileformats/directoryIndex.h"
#include "fileformats/prayManager.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

// Looks the text up under the "AgentInjectorForm" translation context, whereas tr() in the members
// below uses the class's own context. A label moved from one to the other needs its catalogue
// entry under the other context.
QString formText(const char* text) {
    return QCoreApplication::translate("AgentInjectorForm", text);
}

// Works byte by byte. The cast to unsigned char matters because tolower is undefined for negative
// values, which a plain char holds for bytes above 127 on platforms where char is signed.
std::string lowerCased(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// The report of an exception caught while reading packages or writing their files.
std::string caughtText(const std::exception& e) {
    // The cast gives null for other exception types, which then fall back to what(). The reference
    // must stay polymorphic, so callers catch by reference and pass the exception on unsliced.
    if (const auto* ce = dynamic_cast<const creaturesException*>(&e))
        return ce->describe();
    return e.what();
}

/// The C1 package the entry's tooltip names; nothing when the file cannot be opened.
std::optional<c1CobFile> readC1Package(QListWidgetItem* item) {
    // The tooltip doubles as the storage for the path: addPackage puts the full path there, so
    // changing the tooltip's text would break both preview and injection of C1 agents.
    std::string path = item->toolTip().toStdString();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return c1CobFile(in, path);
}

} // namespace

// Accepts a name only when it is a single path component, because c2InjectionText appends it to an
// install directory. For example "hat.s16" passes, while "", "..", "a/b", "a\b" and "c:hat" are
// refused.
bool safeDependencyName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // The explicit length 4 keeps the NUL character in the set of refused characters; without it
    // the string would end before the NUL and only the other three would be searched for.
    if (name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos)
        return false;
    return !fs::path(name).is_absolute();
}

// Widens a pixel of 5 red, 6 green and 5 blue bits to 0x00RRGGBB by shifting each part to the top
// of its byte and leaving the low bits zero. So 0xF800 has red 31, which becomes 248 and gives
// 0xF80000, and 0xFFFF gives 0xF8FCF8.
uint32_t thumbnailPixel(uint16_t pixel) {
    uint32_t red = (pixel >> 11) & 0x1f, green = (pixel >> 5) & 0x3f, blue = pixel & 0x1f;
    return (red << 3) << 16 | (green << 2) << 8 | (blue << 3);
}

// ImagePreview

ImagePreview::ImagePreview(QWidget* parent) : QWidget(parent) {}

// Clears the old picture first, so an empty selection, a package without a picture and a failed
// load all end with a blank preview.
void ImagePreview::onSelect(QListWidgetItem* current, QListWidgetItem*) {
    picture = QImage();
    try {
        if (current)
            load(current);
    } catch (const std::exception& e) {
        // A package that changed since it was listed shows no picture.
        picture = QImage();
        std::cerr << "agent injector: no preview for " << current->toolTip().toStdString() << ": "
                  << caughtText(e) << std::endl;
    }
    // Requested whatever the outcome, since a blank result must also erase the picture painted
    // before.
    update();
}

// Sets the picture for the entry, or returns early and leaves it null as onSelect made it. A C1
// package is read from disk again on each selection; a C2 thumbnail comes from the block already
// decoded by addPackage.
void ImagePreview::load(QListWidgetItem* current) {
    if (engine.version == 1) {
        std::optional<c1CobFile> cob = readC1Package(current);
        if (!cob || cob->pictureWidth == 0 || cob->pictureHeight == 0)
            return;
        int width = static_cast<int>(cob->pictureWidth), height = static_cast<int>(cob->pictureHeight);
        // The row copies below read width times height bytes, so a shorter buffer must stop here:
        // a picture of 50 by 40 needs at least 2000 bytes.
        if (cob->picture.size() < static_cast<size_t>(cob->pictureWidth) * cob->pictureHeight)
            return;
        // QImage pads each line to a multiple of four bytes, so a picture 50 pixels wide has lines
        // of 52 bytes. That is why the rows are copied one at a time through scanLine rather than
        // as one block.
        QImage indexed(width, height, QImage::Format_Indexed8);
        if (indexed.isNull())
            return;
        // Rows of exactly the picture width, bottom row first.
        for (int y = 0; y < height; y++)
            std::copy_n(cob->picture.data() + static_cast<size_t>(y) * cob->pictureWidth, width,
                        indexed.scanLine(y));
        // Flips top to bottom only, turning the stored bottom-up rows into the top-down order in
        // which QImage is drawn.
        indexed = indexed.mirrored(false, true);
        // The table is sized before it is filled, so each of the 256 possible pixel values has an
        // entry. The engine palette supplies the colours as consecutive red, green, blue bytes:
        // colour 10 starts at byte 30.
        indexed.setColorCount(256);
        if (engine.palette)
            for (int i = 0; i < 256; i++)
                indexed.setColor(
                    i, qRgb(engine.palette[i * 3], engine.palette[i * 3 + 1], engine.palette[i * 3 + 2]));
        picture = indexed;
    } else if (engine.version == 2) {
        c2CobAgentBlock* agent = injectorAgentOf(current);
        if (!agent || agent->thumbnailwidth == 0 || agent->thumbnailheight == 0)
            return;
        std::vector<uint32_t> converted(agent->thumbnail.size());
        std::transform(agent->thumbnail.begin(), agent->thumbnail.end(), converted.begin(), thumbnailPixel);
        // A QImage built on an outside buffer does not copy it, so the converted pixels move into
        // a member that must live and stay unchanged as long as the picture uses them. onSelect
        // has already dropped the previous picture, so no image still refers to the buffer
        // replaced here.
        pixels = std::move(converted);
        picture = QImage(reinterpret_cast<const uchar*>(pixels.data()), agent->thumbnailwidth,
                         agent->thumbnailheight, QImage::Format_RGB32);
    }
}

// Centres the picture without scaling: in a widget 200 wide, a picture 50 wide starts at x = 100 -
// 25 = 75. A larger picture gets a negative start and is cropped on both sides.
void ImagePreview::paintEvent(QPaintEvent*) {
    if (picture.width() < 1)
        return;
    QPainter painter(this);
    painter.drawImage(width() / 2 - picture.width() / 2, height() / 2 - picture.height() / 2, picture);
}

// AgentInjector

c2CobAgentBlock* injectorAgentOf(QListWidgetItem* item) {
    if (!item)
        return nullptr;
    // The item carries the block's address as an integer, without owning it, so the result is
    // valid only while the dialog's entries hold that block. C1 items never have this data set;
    // the missing value reads as 0 and gives null.
    auto* agent = reinterpret_cast<c2CobAgentBlock*>(item->data(Qt::UserRole).value<quintptr>());
    return agent;
}

// Builds the widgets, connects the signals and only then calls readAgents, which uses the list and
// both buttons and so needs them to exist.
AgentInjector::AgentInjector(QWidget* parent) : QDialog(parent) {
    // Warnings from refuse, onInject and onRemove all pass through this one callable, so replacing
    // it redirects every message box of the dialog.
    showWarning = [this](const QString& title, const QString& text) {
        QMessageBox::warning(this, title, text, QMessageBox::Ok);
    };

    setObjectName("AgentInjectorForm");
    auto* hboxLayout = new QHBoxLayout(this);
    hboxLayout->setObjectName("hboxLayout");
    hboxLayout->setContentsMargins(3, 3, 3, 3);
    auto* vboxLayout = new QVBoxLayout();
    vboxLayout->setObjectName("vboxLayout");
    hboxLayout->addLayout(vboxLayout);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("tabs");
    auto* agentsTab = new QWidget();
    agentsTab->setObjectName("agentsTab");
    auto* vboxLayout1 = new QVBoxLayout(agentsTab);
    vboxLayout1->setObjectName("vboxLayout1");

    auto* frame = new QFrame(agentsTab);
    frame->setObjectName("frame");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    QSizePolicy framePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The frame takes vertical stretch 4 against the description's 1, so extra height goes mostly
    // to the list and preview; the description is also capped at 200 pixels.
    framePolicy.setVerticalStretch(4);
    frame->setSizePolicy(framePolicy);
    auto* hboxLayout1 = new QHBoxLayout(frame);
    hboxLayout1->setObjectName("hboxLayout1");

    agentList = new QListWidget(frame);
    agentList->setObjectName("agentList");
    QSizePolicy listPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    listPolicy.setHorizontalStretch(4);
    agentList->setSizePolicy(listPolicy);
    hboxLayout1->addWidget(agentList);

    imagePreview = new ImagePreview(frame);
    imagePreview->setObjectName("imagePreview");
    // A disabled widget paints with the palette's Disabled group, which is why that group gets its
    // own black background below.
    imagePreview->setEnabled(false);
    QSizePolicy previewPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    previewPolicy.setHorizontalStretch(3);
    imagePreview->setSizePolicy(previewPolicy);
    imagePreview->setMinimumSize(20, 0);
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setBrush(group, QPalette::Base, QBrush(Qt::white));
        palette.setBrush(group, QPalette::Window, QBrush(Qt::black));
    }
    palette.setBrush(QPalette::Disabled, QPalette::Base, QBrush(Qt::black));
    palette.setBrush(QPalette::Disabled, QPalette::Window, QBrush(Qt::black));
    imagePreview->setPalette(palette);
    imagePreview->setAutoFillBackground(true);
    hboxLayout1->addWidget(imagePreview);
    vboxLayout1->addWidget(frame);

    description = new QTextEdit(agentsTab);
    description->setObjectName("Description");
    description->setReadOnly(true);
    QSizePolicy descriptionPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    descriptionPolicy.setVerticalStretch(1);
    description->setSizePolicy(descriptionPolicy);
    description->setMaximumHeight(200);
    description->setHtml("<p></p>");
    vboxLayout1->addWidget(description);

    tabs->addTab(agentsTab, formText("Agents"));
    tabs->setCurrentIndex(0);
    vboxLayout->addWidget(tabs);

    auto* hboxLayout2 = new QHBoxLayout();
    hboxLayout2->setObjectName("hboxLayout2");
    hboxLayout2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    removeButton = new QPushButton(formText("Remove"), this);
    removeButton->setObjectName("removeButton");
    hboxLayout2->addWidget(removeButton);
    injectButton = new QPushButton(formText("Inject"), this);
    injectButton->setObjectName("injectButton");
    hboxLayout2->addWidget(injectButton);
    vboxLayout->addLayout(hboxLayout2);

    setWindowTitle(formText("Agent Injector"));

    connect(injectButton, &QPushButton::clicked, this, &AgentInjector::onInject);
    connect(removeButton, &QPushButton::clicked, this, &AgentInjector::onRemove);
    // One selection change drives two slots: the dialog's own updates the buttons and description,
    // the preview's loads the picture.
    connect(agentList, &QListWidget::currentItemChanged, this, &AgentInjector::onSelect);
    connect(agentList, &QListWidget::currentItemChanged, imagePreview, &ImagePreview::onSelect);

    // Keeps this dialog from counting as a window that holds the application open or ends it when
    // closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(400, 500);
    readAgents();
}

AgentInjector::~AgentInjector() {
    // The list's items point into the entries: disconnect before they go.
    agentList->blockSignals(true);
    agentList->clear();
    entries.clear();
    packages.clear();
}

// The order follows the raw pointers: list items hold addresses of agent blocks owned by the
// entries, and entries point to their packages, so items go first and packages last. The buttons
// are disabled by hand because onSelect ignores an empty selection.
void AgentInjector::clearAgents() {
    agentList->clear();
    entries.clear();
    injectButton->setEnabled(false);
    removeButton->setEnabled(false);
    packages.clear();
}

void AgentInjector::readAgents() {
    clearAgents();
    for (const fs::path& dataDirectory : world.dataDirectories) {
        // C2 packages are looked for in the "Objects/" subdirectory, those of other versions
        // directly in the data directory. Subdirectories are not searched.
        fs::path directory = engine.version == 2 ? dataDirectory / "Objects/" : dataDirectory;
        std::error_code error;
        // The error-code overloads are used here and in the loop, so a missing or unreadable
        // directory is passed over instead of throwing out of the constructor.
        if (!fs::is_directory(directory, error))
            continue;
        fs::directory_iterator it(directory, error), end;
        for (; !error && it != end; it.increment(error)) {
            // Compared in lower case, so "HAT.COB" is listed as well as "hat.cob".
            if (lowerCased(it->path().extension().string()) != ".cob")
                continue;
            std::string path = it->path().string();
            // A package that cannot be read is reported and left out; the others are listed.
            try {
                addPackage(path);
            } catch (const std::exception& e) {
                std::cerr << "agent injector: skipping " << path << ": " << caughtText(e) << std::endl;
            }
        }
    }
    // Directory iteration has no defined order, and entries from several directories are mixed, so
    // sorting waits until all are in.
    agentList->sortItems(Qt::AscendingOrder);
}

// Adds one item for a C1 file, but one for each "agnt" block of a C2 file, so several items may
// share a path. Other engine versions add nothing.
void AgentInjector::addPackage(const std::string& path) {
    if (engine.version == 1) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return;
        c1CobFile cob(in, path);
        auto* item = new QListWidgetItem(QString::fromStdString(cob.name));
        item->setToolTip(QString::fromStdString(path));
        agentList->addItem(item);
    } else if (engine.version == 2) {
        std::unique_ptr<c2CobFile> package = c2CobFile::open(path);
        // Every agent block is decoded before any is listed, so a bad package adds nothing.
        std::vector<std::unique_ptr<Entry>> found;
        for (auto& block : package->getBlocks())
            if (block->getType() == "agnt")
                found.push_back(
                    std::make_unique<Entry>(Entry{std::make_unique<c2CobAgentBlock>(*block), package.get()}));
        for (auto& entry : found) {
            auto* item = new QListWidgetItem(QString::fromStdString(entry->agent->name));
            item->setToolTip(QString::fromStdString(path));
            // The address stays valid when entries grows or the entry is moved, because each block
            // sits in its own heap allocation and only the owning pointers move.
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry->agent.get())));
            agentList->addItem(item);
            entries.push_back(std::move(entry));
        }
        // Keeps the package alive for the raw pointers in its entries. Moving the unique_ptr
        // leaves the package itself where it is, so those pointers still hold.
        packages.push_back(std::move(package));
    }
}

void AgentInjector::onSelect(QListWidgetItem* current, QListWidgetItem*) {
    if (!current)
        return;
    injectButton->setEnabled(true);
    if (engine.version == 2) {
        c2CobAgentBlock* agent = injectorAgentOf(current);
        description->setText(agent ? QString::fromStdString(agent->description) : QString());
        // Removal is offered only for a C2 agent that brings a remove script; C1 entries always
        // leave the button disabled.
        removeButton->setEnabled(agent && !agent->removescript.empty());
    } else {
        removeButton->setEnabled(false);
        description->setText(QString());
    }
}

void AgentInjector::refuse(const QString& text) {
    showWarning(tr("Couldn't inject:"), text);
}

// Builds the whole text for engine.runNetworkScript, or gives nothing when there is nothing to
// run. A C1 package with object script A and install script B yields "A", "iscr,B" and "rscr" on
// separate lines.
std::optional<std::string> AgentInjector::injectionText(QListWidgetItem* item) {
    std::string text;
    if (engine.version == 1) {
        std::optional<c1CobFile> cob = readC1Package(item);
        if (!cob)
            return std::nullopt;
        for (const std::string& script : cob->objectScripts)
            text += script + "\n";
        for (const std::string& script : cob->installScripts)
            text += std::string("iscr,") + script + "\n";
    } else if (engine.version == 2) {
        c2CobAgentBlock* agent = injectorAgentOf(item);
        // Finds the entry again from the block's address, because c2InjectionText also needs the
        // package, whose file blocks hold the dependencies.
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [agent](const auto& entry) { return entry->agent.get() == agent; });
        if (found == entries.end())
            return std::nullopt;
        std::optional<std::string> scripts = c2InjectionText(**found);
        if (!scripts)
            return std::nullopt;
        text = *scripts;
    } else {
        return std::nullopt;
    }
    return text + "rscr\n";
}

// Installs missing dependencies on disk before returning the scripts, so it has effects even when
// the scripts are never run. Files written before a later dependency fails are left in place.
std::optional<std::string> AgentInjector::c2InjectionText(Entry& entry) {
    c2CobAgentBlock& agent = *entry.agent;
    // Every name is checked before anything is written, so a package cannot reach outside the
    // install directories; a file block is only written under the name of a dependency.
    for (const std::string& name : agent.dep)
        if (!safeDependencyName(name)) {
            refuse(tr("Refusing unsafe dependency name '%1'").arg(QString::fromStdString(name)));
            return std::nullopt;
        }
    for (size_t i = 0; i < agent.dep.size(); i++) {
        // The types run parallel to the names, so the same index must be used for both.
        uint16_t type = agent.deptype[i];
        const std::string& name = agent.dep[i];
        if (type != 0 && type != 1) {
            refuse(tr("Unknown dependency type"));
            return std::nullopt;
        }
        // The package's type numbers differ from those prayInstallDirectory takes: type 0 becomes
        // 2 and type 1 stays 1. The name is appended to the result directly, with no separator
        // added.
        std::string installDirectory = prayInstallDirectory(type == 0 ? 2 : 1);
        // A dependency found in any data directory is kept as it is, and the package's copy is not
        // written over it.
        if (!world.findDataFile(installDirectory + name).empty())
            continue;

        std::string choices;
        bool installed = false;
        for (auto& block : entry.package->getBlocks()) {
            if (block->getType() != "file")
                continue;
            c2CobFileBlock file(*block);
            // Both type and name must match exactly, letter case included. Names passed over are
            // collected for the refusal message, which is used only if the search runs through
            // every block.
            if (file.filetype != type || file.filename != name) {
                choices += std::string(" '") + file.filename + "'";
                continue;
            }
            const uint8_t* contents = file.getFileContents();
            fs::path directory = fs::path(world.getUserDataDirectory()) / installDirectory;
            fs::create_directories(directory);
            fs::path target = directory / file.filename;
            {
                std::ofstream out(target, std::ios::binary | std::ios::trunc);
                if (!out)
                    throw creaturesException(std::string("couldn't write \"") + target.string() + "\"");
                // The file (and any directory made for it) is there now, whatever the write gives.
                directoryIndex().noteChanged(target);
                out.write(reinterpret_cast<const char*>(contents), file.filesize);
                // Flushing brings out errors of buffered writes, such as a full disk, while they
                // can still be reported; the stream's destructor would swallow them.
                if (!out.flush())
                    throw creaturesException(std::string("couldn't write \"") + target.string() + "\"");
            }
            // Comes after the last use of contents and after the scope above has closed the output
            // file.
            block->free();
            installed = true;
            break;
        }
        if (!installed) {
            // No block matched, so every file block of the package has been collected.
            refuse(QString::fromStdString(std::string("Failed to find required dependency '") + name +
                                          "', possible choices were:" + choices));
            return std::nullopt;
        }
    }

    // Event scripts come first and the install script last, marked by "iscr,"; injectionText adds
    // the closing "rscr" line.
    std::string text;
    for (const std::string& script : agent.script)
        text += script + "\n";
    text += std::string("iscr,") + agent.installscript + "\n";
    return text;
}

// For C1, or an item without a block, the text is just the "rscr" line.
std::string AgentInjector::removalText(QListWidgetItem* item) const {
    std::string text;
    if (engine.version == 2)
        if (c2CobAgentBlock* agent = injectorAgentOf(item))
            text = agent->removescript + "\n";
    return text + "rscr\n";
}

// Works in two stages with separate handlers: a failure while preparing the text or files means
// nothing was run and is shown as a refusal, while one from running the script is shown like
// returned data.
void AgentInjector::onInject() {
    QListWidgetItem* item = agentList->currentItem();
    if (!item)
        return;
    std::optional<std::string> text;
    try {
        text = injectionText(item);
    } catch (const std::exception& e) {
        refuse(QString::fromStdString(caughtText(e)));
        return;
    }
    if (!text)
        return;
    try {
        // Any output brings up the warning, since the text alone does not tell an error from a
        // script's ordinary output; silence counts as success.
        std::string output = engine.runNetworkScript(*text);
        if (!output.empty())
            showWarning(tr("Injection returned data (error?):"), QString::fromStdString(output));
    } catch (const std::exception& e) {
        showWarning(tr("Injection returned data (error?):"), QString::fromStdString(caughtText(e)));
    }
}

void AgentInjector::onRemove() {
    QListWidgetItem* item = agentList->currentItem();
    if (!item)
        return;
    try {
        // Building the removal text writes no files and cannot be refused, so one handler covers
        // both building and running it.
        std::string output = engine.runNetworkScript(removalText(item));
        if (!output.empty())
            showWarning(tr("Removal returned data (error?):"), QString::fromStdString(output));
    } catch (const std::exception& e) {
        showWarning(tr("Removal returned data (error?):"), QString::fromStdString(caughtText(e)));
    }
}
