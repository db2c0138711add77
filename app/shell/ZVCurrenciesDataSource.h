#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

#include <QFont>
#include <QHash>

#include <memory>

class QBStandardTableCellView;
class ZVCurrency;

// The currencies screen's flat list. The first currency is the document's default:
// its row is bold and the last currency can never be removed. Moving, adding and
// removing go through the library, which rebases every change rate on the first
// currency itself (the one place that does).
class ZVCurrenciesDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVCurrenciesDataSource)
public:
    static constexpr int FontSize = 13;

    ZVCurrenciesDataSource();
    ~ZVCurrenciesDataSource() override;

    void setDatabaseManager(QBDatabaseManager* manager) override;
    // A selection smaller than the whole list, when the base allows removing.
    bool canRemove() const override;

    // One cell per column, its text in the bold 13-point font for the first currency,
    // the regular one otherwise (each row's font is set as it is asked for).
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    bool isFirstCurrency(const QBRuntimeObject* object) const;
    static QFont fontForFirstCurrency(bool first);
    // Rows already on screen take the bold marker of the new first currency.
    void observerDidEndUpdates(QBObserver* observer) override;

private:
    std::unique_ptr<QWidget> cellsOwner_;
    mutable QHash<QString, QBStandardTableCellView*> cells_;
};
