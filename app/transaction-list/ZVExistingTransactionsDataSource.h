#pragma once

#include "transaction-list/ZVAbstractTransactionsDataSource.h"

#include "platform/QBDecimal.h"

#include <QDateTime>

#include <optional>

class QBUserDefaults;
class ZVImportSession;

// The document's transactions among which the user picks a match for the created ones
// selected beside: those of the selection's common account, within the window the
// automatic matching would use (the selection's total, its dates widened by the
// configuration's days, its common name). Read-only. Never lists what the import
// created (those have no counterpart in the document) nor planned transactions past
// the planning horizon (or at all, when the planned transactions are not shown).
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
    void showWindowInFiltersBar();

    QBUserDefaults* defaults_;
    QList<int> defaultsTokens_;
    ZVImportSession* session_ = nullptr;
    QList<ZVTransaction*> selectedImported_;
    std::optional<Window> window_;
};
