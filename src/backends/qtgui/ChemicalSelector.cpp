// The grapher's chemical picker: chemical groups on the left, checkable chemicals on the right.
#include "backends/qtgui/ChemicalSelector.h"

#include "engine/Engine.h"
#include "fileformats/Catalogue.h"
#include "world/World.h"

#include <QHBoxLayout>
#include <QListWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace {

/// Chemical numbers the selector can tick; anything else from a file or the catalogue is dropped.
bool validChemical(long n) {
    return n >= 1 && n <= 255;
}

} // namespace

// The order of steps matters. Names and groups are read first, gaps in the names are then filled
// so that "All" covers 1 to 255, and both list widgets are created and connected before a row is
// selected, because that selection is what fills the right-hand list.
ChemicalSelector::ChemicalSelector(QWidget* owner) : QWidget(owner) {
    readNames();
    readGroups();
    // Taken before "All" is added below, which would make the map non-empty even when no group was
    // read. With "All" as the sole row the group list stays hidden, but it still drives the
    // chemical list.
    const bool hadGroups = !groups.empty();
    // Chemicals without an entry get their number as a name, such as "<7>" for 7. An entry that
    // exists but is empty stays blank.
    for (unsigned int i = 1; i < 256; i++)
        if (names.find(i) == names.end())
            names[i] = QString::asprintf("<%u>", i).toStdString();

    groupListWidget = new QListWidget(this);
    if (!hadGroups)
        groupListWidget->hide();
    connect(groupListWidget, &QListWidget::itemSelectionChanged, this, &ChemicalSelector::onGroupChange);

    chemListWidget = new QListWidget(this);
    connect(chemListWidget, &QListWidget::itemChanged, this, &ChemicalSelector::onChemChange);

    std::vector<unsigned int>& all = groups["All"];
    for (const auto& [number, name] : names)
        if (number != 0)
            all.push_back(number);

    // The rows follow the map's order, sorted by name, not the order in the file. The row's text
    // is also the key that onGroupChange looks up, so it must convert back to the same bytes.
    for (const auto& [name, members] : groups)
        groupListWidget->addItem(QString::fromUtf8(name.c_str()));
    groupListWidget->setCurrentRow(0);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(groupListWidget, 1);
    layout->addWidget(chemListWidget, 1);
}

// After the two magic bytes 0 and 1 come records of one length byte and that many characters; a
// record's position is its chemical number. The bytes 0, 1, 0, 3, "ATP" give an empty record for
// chemical 0 and the name "ATP" for chemical 1.
bool ChemicalSelector::readChemicalNames(std::istream& in, std::map<unsigned int, std::string>& out) {
    char magic[2];
    if (!in.read(magic, 2) || magic[0] != 0 || magic[1] != 1)
        return false;
    unsigned int chemical = 0;
    int length;
    while ((length = in.get()) != EOF) {
        std::string name(size_t(length), '\0');
        in.read(name.data(), length);
        // A stream that ends inside a name keeps the characters that were read; the next get()
        // then ends the loop, and the result is still true.
        name.resize(size_t(in.gcount()));
        if (size_t end = name.find('\0'); end != std::string::npos)
            name.resize(end);
        // An empty record stores nothing but still uses up its number, so later names stay
        // aligned.
        if (length > 0 && chemical <= 255)
            out[chemical] = name;
        chemical++;
    }
    return true;
}

// Each line is a group name followed by numbers, all separated by bars: "Drugs|12|300|40" puts 12
// and 40 in "Drugs" and drops 300. Lines starting with '#' are skipped, while the first other line
// without a bar, even an empty one, ends the reading.
void ChemicalSelector::readChemGroups(std::istream& in,
                                      std::map<std::string, std::vector<unsigned int>>& out) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#')
            continue;
        size_t bar = line.find('|');
        if (bar == std::string::npos)
            break;
        // This creates the group even if none of its numbers is valid, and a repeated name adds to
        // the earlier group.
        std::vector<unsigned int>& group = out[line.substr(0, bar)];
        while (bar != std::string::npos) {
            int n;
            // A field that is not a number ends the line; the numbers before it are kept.
            if (std::sscanf(line.c_str() + bar, "|%d", &n) != 1)
                break;
            if (validChemical(n))
                group.push_back(unsigned(n));
            bar = line.find('|', bar + 1);
        }
    }
}

// In the catalogue an entry's index is its chemical number. Every failure just leaves the names
// empty, and the constructor then supplies the numbered placeholders.
void ChemicalSelector::readNames() {
    if (engine.version > 2) {
        if (catalogue.hasTag("chemical_names")) {
            const std::vector<std::string>& entries = catalogue.getTag("chemical_names");
            // Only chemicals 0 to 255 exist; later entries name nothing.
            for (size_t k = 0; k < entries.size() && k < selected.size(); k++)
                names[unsigned(k)] = entries[k];
        }
        return;
    }
    std::ifstream in(world.findDataFile("allchemicals.str"), std::ios::binary);
    if (!in.is_open()) {
        std::cout << "Couldn't find allchemicals.str" << std::endl;
        return;
    }
    std::map<unsigned int, std::string> read;
    if (!readChemicalNames(in, read)) {
        std::cout << "allchemicals.str is corrupt (bad magic)" << std::endl;
        return;
    }
    names = std::move(read);
}

void ChemicalSelector::readGroups() {
    if (engine.version == 2) {
        std::ifstream in(world.findDataFile("Applet Data/ChemGroups"));
        if (!in.is_open()) {
            std::cout << "Couldn't find ChemGroups" << std::endl;
            return;
        }
        readChemGroups(in, groups);
        return;
    }
    if (!catalogue.hasTag("chemical graphing groups"))
        return;
    const std::vector<std::string>& groupNames = catalogue.getTag("chemical graphing groups");
    for (size_t i = 0; i < groupNames.size(); i++) {
        // The tags count from 1, so the first group name takes its members from "chemical graphing
        // group 1". A name without such a tag gets no group.
        std::string tag = QString::asprintf("chemical graphing group %d", int(i + 1)).toStdString();
        if (!catalogue.hasTag(tag))
            continue;
        std::vector<unsigned int>& group = groups[groupNames[i]];
        for (const std::string& entry : catalogue.getTag(tag)) {
            // Text that does not start with a number becomes 0 here, which validChemical rejects.
            long n = std::atol(entry.c_str());
            if (validChemical(n))
                group.push_back(unsigned(n));
        }
    }
}

// The list is rebuilt from scratch, with the ticks taken from the selected array, so a chemical
// that belongs to two groups shows the same state in both.
void ChemicalSelector::onGroupChange() {
    chemListWidget->clear();
    QListWidgetItem* current = groupListWidget->currentItem();
    if (!current)
        return;
    auto group = groups.find(current->text().toUtf8().toStdString());
    if (group == groups.end())
        return;
    for (unsigned int chemical : group->second) {
        auto name = names.find(chemical);
        // The item joins the list at once, so each setter below triggers onChemChange. The
        // chemical number must be set last: until then the slot reads 0 and returns, and
        // afterwards the tick already matches. With the number set before the tick, a selected
        // chemical would look unticked and be cleared.
        auto* item = new QListWidgetItem(
            name == names.end() ? QString() : QString::fromLatin1(name->second.c_str()), chemListWidget);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(isSelected(chemical) ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, chemical);
    }
}

void ChemicalSelector::onChemChange(QListWidgetItem* item) {
    if (!item)
        return;
    unsigned int chemical = item->data(Qt::UserRole).toUInt();
    if (chemical == 0 || chemical >= selected.size())
        return;
    bool now = item->checkState() == Qt::Checked;
    if (now == selected[chemical])
        return;
    // Stored before the signal goes out, because the grapher's slot answers it by calling
    // isSelected.
    selected[chemical] = now;
    Q_EMIT onSelectionChange(chemical);
}
