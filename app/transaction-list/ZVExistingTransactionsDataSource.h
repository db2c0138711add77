#pragma once

#include "transaction-list/ZVAbstractTransactionsDataSource.h"

#include "platform/QBDecimal.h"
#include "platform/QBNotificationCenter.h"

#include <QDateTime>

#include <optional>
#include <vector>

class QBUserDefaults;
class ZVImportSession;

// The document's transactions among which the user picks a match for the created ones
// selected beside: those of the selection's common account, within the window the
// automatic matching would use (the selection's total, its dates widened by the
// configuration's days, its common name). Read-only. Never lists what the import
// created (those have no counterpart in the document) nor planned transactions past
// the planning horizon (or at all, when the planned transactions are not shown).
// The list is fed only the account's transactions within the dates the filter allows,
// found by binary search in the account's transactions by date, so that a selection
// change costs what its window holds rather than the account.
class ZVExistingTransactionsDataSource : public ZVAbstractTransactionsDataSource {
    QB_RUNTIME_CLASS(ZVExistingTransactionsDataSource)
public:
    static constexpr qint64 ChoiceTag = 200;
    static inline const QString ZVPlannedTransactionsMaxDate = QStringLiteral("ZVPlannedTransactionsMaxDate");

    explicit ZVExistingTransactionsDataSource(QBUserDefaults* defaults = nullptr);
    ~ZVExistingTransactionsDataSource() override;

    ZVImportSession* session() const { return session_; }
    void setSession(ZVImportSession* session) { session_ = session; }
    const QList<ZVTransaction*>& selectedImportedTransactions() const { return selectedImported_; }

    // What the selection of created transactions asks for; none: no common account, no row.
    struct Window {
        ZVAbstractAccount* account = nullptr;
        QBDecimal amount;
        std::optional<QDateTime> startDate;
        std::optional<QDateTime> endDate;
        QString name;
    };
    void setSelectedImportedTransactions(const QList<ZVTransaction*>& transactions, const std::optional<Window>& window);
    const std::optional<Window>& window() const { return window_; }

    // "Pending", "Name", then the amount and date bounds: the selection fills their values.
    void installFiltersBar(QBFiltersBar* bar);
    std::optional<QBPredicate> filterPredicate() const override;
    void updateFilterPredicate() override;
    // Whether the transaction takes part in a match, and whether that match holds a
    // selected created transaction (the badge's colour).
    bool isMatched(const ZVTransaction* transaction) const;
    bool isMatchedWithSelection(const ZVTransaction* transaction) const;

protected:
    QList<ColumnDeclaration> columnsOfSet(const QString& setName) const override;

private:
    struct DatedTransaction {
        qint64 msecs;
        ZVTransaction* transaction;
    };
    void showWindowInFiltersBar();
    // The account's transactions that the filter may let pass: those within its date bounds
    // (a day wider on each side), and any without a date.
    QList<QBRuntimeObject*> candidates(const std::optional<QBPredicate>& filter);
    void updateCandidates(const std::optional<QBPredicate>& listPredicate);
    void indexAccount(ZVAbstractAccount* account);
    void observeChanges(ZVAbstractAccount* account);

    QBUserDefaults* defaults_;
    QList<int> defaultsTokens_;
    ZVImportSession* session_ = nullptr;
    QList<ZVTransaction*> selectedImported_;
    std::optional<Window> window_;
    // The indexed account's transactions by date, valid while its manager's content change
    // count stays the one it was built at.
    std::vector<DatedTransaction> byDate_;
    QList<ZVTransaction*> undated_;
    ZVAbstractAccount* indexedAccount_ = nullptr;
    quint64 indexedChangeCount_ = 0;
    const void* observedManager_ = nullptr;
    QBNotificationToken changesToken_;
};
