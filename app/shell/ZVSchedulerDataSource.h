#pragma once

#include "shell/ZVLibraryController.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QBSingleDataSourceSectionsController;
class ZVAbstractAccount;
class ZVPlannedTransactionsDataSource;
class ZVScheduledTransaction;
class ZVScheduledTransactionCell;

// The scheduler's list of the document's schedules, with the transaction list's
// machinery: three more columns (frequency, remaining occurrences, end date), the
// current occurrence's dates in place of the transaction dates (columns, sorting,
// date filters), grouping by account or frequency, and paste of the accounts
// screen's copied transactions as new schedules. The planned list beside it shows
// the selected schedules' occurrences.
class ZVSchedulerDataSource : public ZVAbstractTransactionsDataSource {
    QB_RUNTIME_CLASS(ZVSchedulerDataSource)
public:
    static constexpr qint64 FrequencyTag = 19;
    static constexpr qint64 NumberOfOccurrencesTag = 20;
    static constexpr qint64 EndDateTag = 21;

    ZVSchedulerDataSource();
    ~ZVSchedulerDataSource() override;

    // The planned occurrences' list controller (owned).
    QBSingleDataSourceSectionsController* plannedTransactionsController() const { return plannedController_.get(); }
    ZVPlannedTransactionsDataSource* plannedTransactionsDataSource() const;
    // The sidebar (search switching, the accounts screen's pasteboard type); not owned.
    void setLibraryController(ZVLibraryController* controller) { libraryController_ = controller; }

    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setController(QBSectionsControllerProtocol* controller) override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;

    // The list's column sets with the scheduler's columns in place.
    const QList<ColumnsSetPtr>& schedulerColumnsSets() const;
    std::optional<QStringList> sortKeyPaths() const override;
    QString keyPathForColumn(const QBColumn* column) const override;
    QString textForValue(const QVariant& value, ZVTransaction* transaction, const QBColumn* column) const override;
    // The text of a schedule's column (the cells of the list draw it).
    QString textForObject(QBRuntimeObject* object, const QBColumn* column) const;
    void updateGrouper() override;
    void setFiltersBar(QBFiltersBar* bar);
    std::optional<QBPredicate> filterPredicate() const override;
    // Date comparisons read the current occurrence's dates.
    static std::optional<QBPredicate> predicateForSchedules(const QBPredicate& predicate);
    void updateFilterPredicate() override;
    QString printingHeader() const override;

    // A new schedule in the first account of the tree (none without accounts).
    QBRuntimeObject* newObject() override;
    // "add:" (Transactions > New Transaction on this screen) adds a schedule, one "New Schedule" step.
    bool validateMenuItem(const QString& action) const override;
    void performAction(const QString& action) override;
    ZVAbstractAccount* firstAccount() const;
    // Through the library's schedule operations; removed schedules are deleted.
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
    QList<const QBClass*> archivedClasses() const override;
    QString transactionsPasteboardType() const;
    QStringList pastePasteboardTypes() const override;
    // The list's own copies, then the accounts screen's copied transactions as schedules.
    void pasteObjectsFromPasteboard() override;
    // The node column shows in the scheduler's own cells.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    ZVScheduledTransactionCell* scheduledCellWithIdentifier(const QString& identifier) const;
    // Schedules made from archived transactions (fresh objects, their fields and splits).
    QList<ZVScheduledTransaction*> schedulesFromTransactionsData(const QByteArray& data);

private:
    void switchSidebarToScheduler();

    std::unique_ptr<QBSingleDataSourceSectionsController> plannedController_;
    QPointer<ZVLibraryController> libraryController_;
    QString lastSearch_;
    mutable QHash<QString, QPointer<ZVScheduledTransactionCell>> cells_;
};
