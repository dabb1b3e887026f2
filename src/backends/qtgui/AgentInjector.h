// The agent injector dialog of the main window's Tools menu: lists the C1 or C2 agent packages of
// the data directories, previews their pictures and injects or removes a chosen agent.
#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTextEdit;
class c2CobAgentBlock;
class c2CobFile;

/// Shows the picture of the current package centred on a black background.
class ImagePreview : public QWidget {
    Q_OBJECT

public:
    explicit ImagePreview(QWidget* parent);

    /// The picture shown; null when there is none.
    const QImage& image() const { return picture; }

public Q_SLOTS:
    void onSelect(QListWidgetItem* current, QListWidgetItem* previous);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load(QListWidgetItem* current);

    QImage picture;
    /// The 32-bit pixels a C2 thumbnail image is built on.
    std::vector<uint32_t> pixels;
};

class AgentInjector : public QDialog {
    Q_OBJECT

public:
    explicit AgentInjector(QWidget* parent);
    ~AgentInjector() override;

    /// Shows a warning box; tests replace it to record the boxes instead.
    std::function<void(const QString& title, const QString& text)> showWarning;

    QListWidget* agentList = nullptr;
    ImagePreview* imagePreview = nullptr;
    QTextEdit* description = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* injectButton = nullptr;

    /// The CAOS text that injects the entry's agent, writing missing C2 dependencies on the way;
    /// nothing when the injection stops (the reason is shown in a box).
    std::optional<std::string> injectionText(QListWidgetItem* item);
    /// The CAOS text that removes the entry's agent.
    std::string removalText(QListWidgetItem* item) const;

public Q_SLOTS:
    void onSelect(QListWidgetItem* current, QListWidgetItem* previous);
    void onInject();
    void onRemove();

private:
    /// A listed C2 agent and the package it came from.
    struct Entry {
        std::unique_ptr<c2CobAgentBlock> agent;
        c2CobFile* package;
    };

    void readAgents();
    void clearAgents();
    void addPackage(const std::string& path);
    std::optional<std::string> c2InjectionText(Entry& entry);
    void refuse(const QString& text);

    std::vector<std::unique_ptr<c2CobFile>> packages;
    std::vector<std::unique_ptr<Entry>> entries;
};

/// The agent entry attached to a list item of the C2 injector, null for C1 entries.
c2CobAgentBlock* injectorAgentOf(QListWidgetItem* item);
/// Whether a dependency or file name can be written inside an install directory: not empty, not
/// "." or "..", not absolute, and without "/", "\", ":" or a zero byte.
bool safeDependencyName(const std::string& name);
/// A 5-6-5 thumbnail pixel as a 32-bit RGB value with the low bits of each channel zero.
uint32_t thumbnailPixel(uint16_t pixel);
