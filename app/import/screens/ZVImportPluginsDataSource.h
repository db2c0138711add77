#pragma once

#include "window/QBMasterTreeNodesDataSource.h"

#include "platform/QBKeyValueObserving.h"
#include "window/QBAccessoryView.h"

#include <QPointer>

#include <memory>

class QBClass;
class ZVImportPlugin;
class ZVImportPluginSettingsController;

// Every stored import configuration of the document, grouped by format and
// sorted by name, renamed in place, several selectable; removing rows takes
// the configurations out of their lists and the document in one step. The
// settings pane of the first selected configuration shows in the accessory
// view below the list, which then keeps at least MinimumListHeight.
class ZVImportPluginsDataSource : public QBMasterTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVImportPluginsDataSource)
public:
    static inline const QString Name = QStringLiteral("ImportPlugins");
    static constexpr int MinimumListHeight = 100;

    ZVImportPluginsDataSource();
    ~ZVImportPluginsDataSource() override;

    // Follows the library's import configuration lists of the manager.
    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void updateGrouper() override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;

    ZVImportPluginSettingsController* settingsController() const { return settingsController_.get(); }
    void setSettingsController(std::unique_ptr<ZVImportPluginSettingsController> controller);
    QBAccessoryView* accessoryView() const { return accessoryView_; }
    void setAccessoryView(QBAccessoryView* view) { accessoryView_ = view; }
    QWidget* scrollView() const { return scrollView_; }
    void setScrollView(QWidget* view) { scrollView_ = view; }
    // The list's least height: MinimumListHeight while a pane shows, else 0.
    int scrollViewMinimumHeight() const { return scrollViewMinimumHeight_; }

    // The reader classes a new configuration may have, in the registry's order.
    static QList<const QBClass*> readerClasses();
    // A new configuration of the reader in its list, one undo step, selected; none
    // without a manager.
    ZVImportPlugin* addPluginOfClass(const QBClass& readerClass);

private:
    void updateRootObjects();

    std::unique_ptr<ZVImportPluginSettingsController> settingsController_;
    QPointer<QBAccessoryView> accessoryView_;
    QPointer<QWidget> scrollView_;
    int scrollViewMinimumHeight_ = 0;
    QBObservation listsObservation_;
};
