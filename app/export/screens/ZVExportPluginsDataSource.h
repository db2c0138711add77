#pragma once

#include "window/QBMasterTreeNodesDataSource.h"

#include "platform/QBKeyValueObserving.h"

#include "window/QBAccessoryView.h"

#include <QPointer>

#include <memory>


class QBClass;
class ZVExportPlugin;
class ZVExportPluginSettingsController;

// Every export configuration of the document, grouped by format name and
// sorted by name, renamed in place, several selectable; removing a row
// deletes its configuration. The settings pane of the first selected
// configuration shows below the list, which then keeps at least
// MinimumListHeight.
class ZVExportPluginsDataSource : public QBMasterTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVExportPluginsDataSource)
public:
    static inline const QString Name = QStringLiteral("ExportPlugins");
    static constexpr int MinimumListHeight = 100;

    ZVExportPluginsDataSource();
    ~ZVExportPluginsDataSource() override;

    // Follows the library's export configuration lists of the manager.
    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void updateGrouper() override;

    ZVExportPluginSettingsController* settingsController() const { return settingsController_.get(); }
    void setSettingsController(std::unique_ptr<ZVExportPluginSettingsController> controller);
    QBAccessoryView* accessoryView() const { return accessoryView_; }
    void setAccessoryView(QBAccessoryView* view) { accessoryView_ = view; }
    QWidget* scrollView() const { return scrollView_; }
    void setScrollView(QWidget* view) { scrollView_ = view; }
    // The list's least height: MinimumListHeight while a pane shows, else 0.
    int scrollViewMinimumHeight() const { return scrollViewMinimumHeight_; }

    // The writer classes a new configuration may have, in the registry's order.
    static QList<const QBClass*> writerClasses();
    // A new configuration of the writer in its list, one undo step, selected;
    // none without a manager.
    ZVExportPlugin* addPluginOfClass(const QBClass& writerClass);

private:
    void updateRootObjects();

    std::unique_ptr<ZVExportPluginSettingsController> settingsController_;
    QPointer<QBAccessoryView> accessoryView_;
    QPointer<QWidget> scrollView_;
    int scrollViewMinimumHeight_ = 0;
    QBObservation listsObservation_;
};
