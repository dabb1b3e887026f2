// The grapher's chemical picker: chemical groups on the left, checkable chemicals on the right.
#pragma once

#include <QWidget>

#include <array>
#include <istream>
#include <map>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;

/// Lists the chemicals of the chosen group with check boxes and reports each change of a
/// chemical's tick; the ticks outlive group changes.
class ChemicalSelector : public QWidget {
    Q_OBJECT

public:
    explicit ChemicalSelector(QWidget* owner);

    /// Whether the chemical is ticked; numbers outside 0..255 never are.
    bool isSelected(unsigned int chemical) const { return chemical < selected.size() && selected[chemical]; }

    /// Names from an "allchemicals.str" stream, chemicals 0 to 255 only; false (and no names)
    /// when its magic is wrong.
    static bool readChemicalNames(std::istream& in, std::map<unsigned int, std::string>& names);
    /// Groups from a "ChemGroups" text stream, appended in file order; numbers outside 1..255
    /// are dropped.
    static void readChemGroups(std::istream& in, std::map<std::string, std::vector<unsigned int>>& groups);

    const std::map<unsigned int, std::string>& chemicalNames() const { return names; }
    const std::map<std::string, std::vector<unsigned int>>& chemicalGroups() const { return groups; }
    QListWidget* groupList() const { return groupListWidget; }
    QListWidget* chemicalList() const { return chemListWidget; }

Q_SIGNALS:
    /// A chemical's tick has changed.
    void onSelectionChange(unsigned int chemical);

public Q_SLOTS:
    void onGroupChange();
    void onChemChange(QListWidgetItem* item);

private:
    void readNames();
    void readGroups();

    std::map<unsigned int, std::string> names;
    std::map<std::string, std::vector<unsigned int>> groups;
    std::array<bool, 256> selected{};
    QListWidget* groupListWidget = nullptr;
    QListWidget* chemListWidget = nullptr;
};
