#pragma once

#include "window/QBGroupsController.h"

#include <QPointer>
#include <QToolButton>

#include <functional>

class QBAccessoryView;
class QBClass;
class QBOutlineView;
class ZVImportPlugin;
class ZVImportPluginSettingsController;
class ZVImportPluginsDataSource;

// The import configurations sheet of a document: the configurations list
// (ZVImportPluginsDataSource, grouped by format and sorted by name) with the
// settings pane of the first selected one below it, an add button whose menu
// offers each registered import format and a remove button. It edits the
// document's own configurations: each creation, removal and setting is one
// undo step of the document.
class ZVImportPluginsController : public QBGroupsController {
    Q_OBJECT
public:
    static inline const QString FrameAutosaveName = QStringLiteral("Import Plugins");

    explicit ZVImportPluginsController(QObject* parent = nullptr);
    ~ZVImportPluginsController() override;

    ZVImportPluginsDataSource* pluginsDataSource() const;
    // The configurations in the list's order.
    QList<ZVImportPlugin*> plugins() const;
    // The selected ones in the list's order.
    QList<ZVImportPlugin*> selectedPlugins() const;
    void setSelectedPlugins(const QList<ZVImportPlugin*>& plugins);
    ZVImportPluginSettingsController* settingsController() const;

    // A new configuration of the format, in its list, selected: one undo step.
    ZVImportPlugin* addPlugin(const QBClass& pluginClass);
    // The selected configurations leave the document: one undo step.
    void removeSelectedPlugins();

    QBOutlineView* pluginsView() const { return pluginsView_; }
    QBAccessoryView* accessoryView() const { return accessoryView_; }
    QToolButton* addButton() const { return addButton_; }
    QToolButton* removeButton() const { return removeButton_; }
    // The sheet's close button, set by the window that shows it.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

protected:
    void loadView() override;

private:
    void updateRemoveButton();

    QPointer<QBOutlineView> pluginsView_;
    QPointer<QBAccessoryView> accessoryView_;
    QPointer<QToolButton> addButton_;
    QPointer<QToolButton> removeButton_;
    std::function<void()> closeHandler_;
};
