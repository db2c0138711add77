#pragma once

#include "window/QBViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class QBClass;
class QTreeWidget;
class QToolButton;
class QVBoxLayout;
class ZVImportPlugin;
class ZVImportPluginSettingsController;

// The import configurations sheet of a document: every stored configuration, grouped
// by format and sorted by name, the settings pane of the first selected one below
// the list, an add button whose menu offers each registered import format and a
// remove button. It edits the document's own configurations: each creation, removal
// and setting is one undo step of the document.
class ZVImportPluginsController : public QBViewController {
    Q_OBJECT
public:
    static inline const QString FrameAutosaveName = QStringLiteral("Import Plugins");

    ZVImportPluginsController();
    ~ZVImportPluginsController() override;

    void setDatabaseManager(QBDatabaseManager* manager) override;
    // The rows again from the document's lists; the selection is kept where it can be.
    void reloadPlugins();
    QList<ZVImportPlugin*> plugins() const;
    QList<ZVImportPlugin*> selectedPlugins() const;
    void setSelectedPlugins(const QList<ZVImportPlugin*>& plugins);
    ZVImportPluginSettingsController* settingsController() const { return settingsController_.get(); }

    // A new configuration of the format, in its list, selected: one undo step.
    ZVImportPlugin* addPlugin(const QBClass& pluginClass);
    // The selected configurations leave the document: one undo step.
    void removeSelectedPlugins();

    QTreeWidget* pluginsView() const { return pluginsView_; }
    QToolButton* addButton() const { return addButton_; }
    QToolButton* removeButton() const { return removeButton_; }
    // The sheet's close button, set by the window that shows it.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

protected:
    void loadView() override;

private:
    void selectionDidChange();
    void undoStep(const QString& actionName, const std::function<void()>& block);

    QTreeWidget* pluginsView_ = nullptr;
    QVBoxLayout* paneLayout_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    std::unique_ptr<ZVImportPluginSettingsController> settingsController_;
    std::function<void()> closeHandler_;
    bool reloading_ = false;
};
