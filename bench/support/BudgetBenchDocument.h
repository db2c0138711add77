/*
 * Makes, fills and opens the SQLite documents that the budget benches measure. makeBudgets comes
 * first: it creates the file through the model and hands back in Made the IDs that rows can refer
 * to. writeRows then opens the finished file on a connection of its own and asks a callback for
 * the content of each row. open ties this together by running the given generator when the file is
 * missing and then loading the document.
 */
#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "BenchRowWriter.h"
#include "BenchRows.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"

// The budget benches' document: one currency, accounts, 10 budgets of 20
// monthly items of -400 from January 2017 with all their ten years of
// periods, made through the model; then one transaction of one split per
// generated row, written straight with SQLite.
namespace BudgetBenchDocument {

// 10 budgets of 20 items come to 200 items, and over 120 months to 24,000 item-months.
constexpr int Budgets = 10;
constexpr int ItemsPerBudget = 20;
constexpr int Months = 120;

class Owner : public QBDatabaseManagerDocument {};

struct Layout {
    int accounts = 1;
    // One category per item (the same twenty in every budget), each budget
    // watching one account.
    bool categorised = false;
};

// IDs as UTF-8 bytes, usable after the manager that made the objects is gone. makeBudgets appends
// to the lists without clearing them, so they should come in empty.
struct Made {
    QList<QByteArray> accountIDs;
    // Stays empty unless the layout is categorised.
    QList<QByteArray> categoryIDs;
    // Budget by budget.
    QList<QByteArray> itemIDs;
};

// What one generated row holds; `reference` goes into the split column
// the writer names.
struct Row {
    QByteArray account;
    QDate date;
    qint64 index = 0;
    // Decimal text, bound to the column as it stands.
    QByteArray amount;
    QByteArray reference;
};

// The name carries the bench and the row count but not the constants or the layout. A file left by
// an earlier run is therefore reused as it is, and must be deleted for a change to those to show.
inline QString pathOf(const QString& bench, qint64 splits)
{
    return QDir::temp().filePath(QStringLiteral("%1-%2.zdb").arg(bench).arg(splits));
}

inline bool makeBudgets(const QString& path, const Layout& layout, Made* made)
{
    // Whatever an earlier run left would otherwise be opened and added to.
    QFile::remove(path);
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
    if (!manager)
        return false;
    ZVLibrary* library = manager->library();
    auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
    currency->setCode(QStringLiteral("EUR"));
    library->addCurrencies({currency});
    QList<ZVAccount*> accounts;
    for (int a = 0; a < layout.accounts; ++a) {
        auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
        library->addAccounts({account});
        account->setCurrency(currency);
        accounts.append(account);
        made->accountIDs.append(account->ID().toUtf8());
    }
    QList<ZVCategory*> categories;
    // The flag is part of the loop's condition, so an uncategorised layout makes no category.
    for (int c = 0; layout.categorised && c < ItemsPerBudget; ++c) {
        auto* category = QBDatabaseObject::create<ZVCategory>(manager.get());
        category->setName(QStringLiteral("Category %1").arg(c));
        library->addCategories({category});
        categories.append(category);
        made->categoryIDs.append(category->ID().toUtf8());
    }
    // 119 / 12 is 9 and 119 % 12 + 1 is 12, which gives December 2026, the last of the 120 months
    // that start in January 2017.
    const QDateTime lastMonth = QB::dateWithYear(2017 + (Months - 1) / 12, (Months - 1) % 12 + 1, 1);
    for (int b = 0; b < Budgets; ++b) {
        auto* budget = QBDatabaseObject::create<ZVBudget>(manager.get());
        ZVLibraryBudgets::of(library).addBudgets({budget});
        budget->setCurrency(currency);
        // Budgets share the accounts in turn: with 3 accounts, the budget at index 4 watches the
        // account at index 1. The remainder needs at least one account in a categorised layout.
        if (layout.categorised)
            budget->addAccounts({accounts[b % accounts.size()]});
        QList<ZVBudgetItem*> items;
        for (int i = 0; i < ItemsPerBudget; ++i) {
            auto* item = QBDatabaseObject::create<ZVBudgetItem>(manager.get());
            item->setStartDate(QB::dateWithYear(2017, 1, 1));
            item->setAmount(QBDecimal::fromString(u"-400"), false);
            if (layout.categorised)
                item->setCategory(categories[i]);
            items.append(item);
        }
        budget->addItems(items);
        // Periods are asked for once the items belong to their budget, and before the save below,
        // so that what this creates is written with the rest. The IDs are gathered in the same
        // order: item i of budget b is at b * 20 + i.
        for (ZVBudgetItem* item : items) {
            item->periodForDate(lastMonth, true);
            made->itemIDs.append(item->ID().toUtf8());
        }
    }
    return manager->saveChanges(manager->computeChanges(), &error);
}

// `splitColumn` is "budgetItemPeriod" or "category".
inline bool writeRows(const QString& path, qint64 count, const char* splitColumn,
                      const std::function<Row(qint64)>& rowAt)
{
    // The reference goes into one of two columns and the other is left empty, hence NULL. Any name
    // but budgetItemPeriod counts as category.
    const bool byPeriod = qstrcmp(splitColumn, "budgetItemPeriod") == 0;
    BenchRowWriter rows(path);
    // The first failed insert ends the loop. commit() then answers false as well, and the rows
    // written so far are dropped when the writer closes its connection.
    for (qint64 i = 0; rows.isGood() && i < count; ++i) {
        const Row row = rowAt(i);
        const QByteArray ID = BenchRows::newID();
        // The transaction's own amount is left unset and useSumOfSplits keeps its default of true,
        // so the amount is held by the split alone.
        rows.add(BenchRowWriter::Transaction{.ID = ID,
                                             .account = row.account,
                                             .date = row.date.toString(Qt::ISODate).toUtf8(),
                                             .index = row.index,
                                             .name = "Payment",
                                             .status = "ZVTransactionStatus.CreatedStatus"});
        rows.add(BenchRowWriter::Split{.ID = BenchRows::newID(),
                                       .transaction = ID,
                                       .amount = row.amount,
                                       .category = byPeriod ? QByteArray() : row.reference,
                                       .budgetItemPeriod = byPeriod ? row.reference : QByteArray()});
    }
    return rows.commit();
}

// Generated when missing; fatal when it cannot be made or opened.
inline std::unique_ptr<ZVDatabaseManager> open(const QString& path, Owner* owner,
                                               const std::function<bool(const QString&)>& generate)
{
    if (!QFile::exists(path) && !generate(path))
        qFatal("Could not generate the benchmark document");
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), owner, false, false, &error);
    if (!manager)
        qFatal("Could not open the benchmark document");
    return manager;
}

} // namespace BudgetBenchDocument
