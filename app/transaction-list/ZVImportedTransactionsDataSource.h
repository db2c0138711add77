#pragma once

#include "transaction-list/ZVAbstractTransactionsDataSource.h"

#include <functional>
#include <memory>

class ZVExistingTransactionsDataSource;
class ZVImportSession;
class ZVImportedTransactionAction;

// The transactions an import created, each with its action, read-only. The selection
// drives the existing list beside it; an action chosen for the selection goes to each
// selected transaction, reconciling them with the existing list's selection.
class ZVImportedTransactionsDataSource : public ZVAbstractTransactionsDataSource {
    QB_RUNTIME_CLASS(ZVImportedTransactionsDataSource)
public:
    static constexpr qint64 ChoiceTag = 200;

    ZVImportedTransactionsDataSource();
    ~ZVImportedTransactionsDataSource() override;

    ZVImportSession* session() const { return session_; }
    // Lists the session's created transactions (none for none), the existing list too.
    void setSession(ZVImportSession* session);
    ZVExistingTransactionsDataSource* existingTransactionsDataSource() const { return existing_; }
    void setExistingTransactionsDataSource(ZVExistingTransactionsDataSource* existing) { existing_ = existing; }

    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    // The account pop-up lists the accounts of this manager (the scratch copy).
    void setDatabaseManager(QBDatabaseManager* manager) override;
    // One button per action but "no action", one at a time, then the "Account" pop-up.
    void installFiltersBar(QBFiltersBar* bar);
    void updateFilterPredicate() override;
    // The action a created transaction has now (no action when unknown).
    const ZVImportedTransactionAction* actionOf(const ZVTransaction* transaction) const;
    // The choices of the pop-up, in constant order: every action but "no action".
    static QList<const ZVImportedTransactionAction*> choices();
    // Reconciling needs a selection in the existing list.
    bool canChooseAction(const ZVImportedTransactionAction* action) const;

    // A match whose amounts differ waits for the user: the message key and the
    // continuation, called only when confirmed.
    using DifferenceConfirmation = std::function<void(const QString& messageKey, const std::function<void()>& proceed)>;
    void setDifferenceConfirmation(DifferenceConfirmation confirmation) { confirmation_ = std::move(confirmation); }
    // The action for every selected created transaction; reconciling matches them with
    // the existing list's selection. Answers whether the change was made (a refused
    // difference, or a reconciliation without both selections, changes nothing).
    bool changeAction(const ZVImportedTransactionAction* action);
    // The message of a difference for the match's sides: one or several on each.
    static QString differenceMessageKey(qsizetype imported, qsizetype existing);
    // After a change: the rows redraw their badges.
    void setChoicesChangedHandler(std::function<void()> handler) { choicesChanged_ = std::move(handler); }

protected:
    QList<ColumnDeclaration> columnsOfSet(const QString& setName) const override;

private:
    void applyAction(const ZVImportedTransactionAction* action, const QList<ZVTransaction*>& imported,
                     const std::shared_ptr<class ZVTransactionsMatch>& match);
    void updateExistingList();

    ZVImportSession* session_ = nullptr;
    ZVExistingTransactionsDataSource* existing_ = nullptr;
    std::unique_ptr<QBObserver> accountsObserver_;
    DifferenceConfirmation confirmation_;
    std::function<void()> choicesChanged_;
};
