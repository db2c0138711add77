#pragma once

#include "window/QBTreeNodesDataSource.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>

#include <memory>

class QBActionsController;
class QBConditionsController;
class QBStandardTableCellView;

// The rules screen's list: the document's rules and rule groups, with the
// condition and action editors of the first selected rule beside it (a group or
// nothing empties both). Rows grow to show long names on several lines; they are
// measured again after a name change or a resize of the "name" column, once per
// event-loop pass.
class ZVRulesDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVRulesDataSource)
public:
    static inline const QString NameColumn = QStringLiteral("name");
    // Room taken in the name column by the icon and the margins.
    static constexpr double NameInset = 44;
    static constexpr double MaxNameHeight = 1000;
    static constexpr double NameMargin = 8;

    ZVRulesDataSource();
    ~ZVRulesDataSource() override;

    QBConditionsController* conditionsController() const { return conditionsController_.get(); }
    QBActionsController* actionsController() const { return actionsController_.get(); }
    // The editors' views go into these containers, pinned to their edges.
    void setEditorsSuperviews(QWidget* conditionsSuperview, QWidget* actionsSuperview);

    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setController(QBSectionsControllerProtocol* controller) override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associatedObject, const QString& keyPath) override;

    // The larger of the base height and the wrapped name's height plus the margin.
    double heightOfRowByItem(QBTreeNode* node) const override;
    static double rowHeightForName(const QString& name, double nameColumnWidth, double baseHeight);
    double nameColumnWidth() const;
    // Asks the outline view to measure its rows again, once per event-loop pass.
    void noteHeightOfRowsChanged();
    // How often the rows were measured again (tests).
    int heightsNotedCount() const { return heightsNoted_; }

    // The library's rules, sorted by name (and inside the groups).
    void sortAlphabetically();
    bool respondsToAction(const QString& action) const override { return action == u"sortAlphabetically:"; }
    void performAction(const QString& action) override;
    bool validateMenuItem(const QString& action) const override;

    // Through the library's and the groups' own rule operations.
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
    // One cell per column: the name with the "Rule" or "Group" image.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    static QImage imageForObject(const QBRuntimeObject* object);

private:
    void columnDidResize(int logicalIndex);

    std::unique_ptr<QBConditionsController> conditionsController_;
    std::unique_ptr<QBActionsController> actionsController_;
    QMetaObject::Connection columnDidResizeConnection_;
    std::unique_ptr<QWidget> cellsOwner_;
    mutable QHash<QString, QBStandardTableCellView*> cells_;
    int heightsNoted_ = 0;
    bool heightsNotePending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
