#pragma once

#include "window/QBMasterTreeNodesDataSource.h"

#include "platform/QBKeyValueObserving.h"
#include "window/QBAccessoryView.h"

#include <QPointer>

#include <memory>

class QBViewController;
class ZVLibrary;

// Every stored configuration of one kind (the import readers', the export writers'),
// grouped by format and sorted by name, renamed in place, several selectable. The rows are
// the configurations of the library's lists of that kind; the lists are not shown. The
// settings pane of the first selected configuration (in the list's order, whatever the
// order of the clicks) shows in the accessory view below the list, which then keeps at
// least MinimumListHeight.
class ZVConfiguredPluginsDataSource : public QBMasterTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVConfiguredPluginsDataSource)
public:
    static constexpr int MinimumListHeight = 100;

    ~ZVConfiguredPluginsDataSource() override;

    // Follows the library's lists of this kind in the manager.
    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void updateGrouper() override;

    QBAccessoryView* accessoryView() const { return accessoryView_; }
    void setAccessoryView(QBAccessoryView* view) { accessoryView_ = view; }
    QWidget* scrollView() const { return scrollView_; }
    void setScrollView(QWidget* view) { scrollView_ = view; }
    // The list's least height: MinimumListHeight while a pane shows, else 0.
    int scrollViewMinimumHeight() const { return scrollViewMinimumHeight_; }

protected:
    // listsKey: the library's key of the lists, observed for lists coming and going.
    ZVConfiguredPluginsDataSource(const QString& name, const QBClass& pluginClass, const QString& listsKey);

    // The library's lists of this kind.
    virtual QList<QBDatabaseObject*> pluginsLists(ZVLibrary* library) const = 0;
    // The settings pane of a configuration.
    virtual std::unique_ptr<QBViewController> makePane(QBDatabaseObject* plugin) const = 0;
    // Called before a new pane shows.
    virtual void paneWillShow(QBViewController*) {}

    QBViewController* pane() const { return pane_.get(); }
    // The configuration the pane shows.
    QBDatabaseObject* panePlugin() const { return panePlugin_; }
    // Shows the pane of the configuration (none for no pane).
    void setPane(std::unique_ptr<QBViewController> pane, QBDatabaseObject* plugin);

private:
    void updateRootObjects();

    QString listsKey_;
    std::unique_ptr<QBViewController> pane_;
    QBDatabaseObject* panePlugin_ = nullptr; // compared, never read through
    QPointer<QBAccessoryView> accessoryView_;
    QPointer<QWidget> scrollView_;
    int scrollViewMinimumHeight_ = 0;
    QBObservation listsObservation_;
};
