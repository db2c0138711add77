#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

#include <QPointer>

#include <memory>

#include "window/QBAccessoryView.h"
class QMenu;
class ZVImportDataProviderSettingsController;

// The document's stored data providers, by name, renamed in place and deleted on removal
// (each one undo step). One selected provider shows its settings pane in the accessory
// view under the list; the add menu makes one provider of each registered kind.
class ZVImportDataProvidersDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVImportDataProvidersDataSource)
public:
    static inline const QString Name = QStringLiteral("ImportDataProviders");
    // The list keeps this height at least while a pane shows under it.
    static constexpr int MinimumListHeightWithPane = 100;

    ZVImportDataProvidersDataSource();
    ~ZVImportDataProvidersDataSource() override;

    // The registered provider kinds, in registry order.
    static QList<const QBClass*> providerClasses();

    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;

    // A new provider of the kind, added to the library and selected, as one undo step.
    QBRuntimeObject* addProviderOfClass(const QBClass& providerClass);
    // One item per registered kind, titled with its description; owned by the caller.
    std::unique_ptr<QMenu> makeAddMenu();

    ZVImportDataProviderSettingsController* settingsController() const { return settingsController_.get(); }
    void setSettingsController(std::unique_ptr<ZVImportDataProviderSettingsController> controller);
    QBAccessoryView* accessoryView() const { return accessoryView_; }
    void setAccessoryView(QBAccessoryView* view) { accessoryView_ = view; }
    // The list's minimum height: 0 without a pane, MinimumListHeightWithPane with one.
    int minimumListHeight() const { return settingsController_ ? MinimumListHeightWithPane : 0; }
    void setScrollView(QWidget* view) { scrollView_ = view; }

private:
    std::unique_ptr<ZVImportDataProviderSettingsController> settingsController_;
    QPointer<QBAccessoryView> accessoryView_;
    QPointer<QWidget> scrollView_;
    mutable QPointer<QWidget> cell_;
};
