#pragma once

// The generated document of the report benches (three currencies, 200 categories
// under 20 parents, 20 accounts, ten years from 2016; partial ratios leaving
// remainders, refunds, planned and split-less transactions, 50k payees), about two
// splits a transaction. The benches share its files in the temporary folder.
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>
#include <sqlite3.h>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "support/BenchOpenedDocument.h"
#include "support/BenchRows.h"

namespace ReportsBenchDocument {

constexpr int Accounts = 20;
constexpr int ParentCategories = 20;
constexpr int ChildCategories = 9; // per parent: 200 categories in all
constexpr int Payees = 50000;


using BenchRows::bindText;
using BenchRows::newID;

// The tree through the model, the rows straight with SQLite.
inline bool generate(const QString& path, qint64 splits)
{
    QFile::remove(path);
    QList<QByteArray> accountIDs;
    QList<QByteArray> categoryIDs;
    {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        QList<ZVCurrency*> currencies;
        const char* codes[] = {"EUR", "USD", "CHF"};
        const char* rates[] = {"1", "0.9", "1.05"};
        for (int c = 0; c < 3; ++c) {
            ZVCurrency* currency = c == 0 && library->firstCurrency() ? library->firstCurrency()
                                                                      : QBDatabaseObject::create<ZVCurrency>(manager.get());
            currency->setCode(QString::fromLatin1(codes[c]));
            currency->setChangeRate(QBDecimal::fromString(QString::fromLatin1(rates[c])));
            if (!library->currencies().contains(currency))
                library->addCurrencies({currency});
            currencies.append(currency);
        }
        for (int a = 0; a < Accounts; ++a) {
            auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
            library->addAccounts({account});
            account->setName(QStringLiteral("Account %1").arg(a));
            account->setCurrency(currencies[a % 3]);
            accountIDs.append(account->ID().toUtf8());
        }
        for (int p = 0; p < ParentCategories; ++p) {
            auto* parent = QBDatabaseObject::create<ZVCategory>(manager.get());
            library->addCategories({parent});
            parent->setName(QStringLiteral("Category %1").arg(p));
            categoryIDs.append(parent->ID().toUtf8());
            for (int c = 0; c < ChildCategories; ++c) {
                auto* child = QBDatabaseObject::create<ZVCategory>(manager.get());
                parent->addCategories({child});
                child->setName(QStringLiteral("Category %1.%2").arg(p).arg(c));
                categoryIDs.append(child->ID().toUtf8());
            }
        }
        if (!manager->saveChanges(manager->computeChanges(), &error))
            return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* transaction = nullptr;
    sqlite3_stmt* split = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransaction (ID, lastModificationDate, account, date, \"index\", name, payee, "
                       "useSumOfSplits, amount, occurrence, status) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, ?, ?, "
                       "?, ?, -1, ?)",
                       -1, &transaction, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransactionSplit (ID, lastModificationDate, \"transaction\", \"index\", amount, "
                       "ratio, category, ignoredInBudgets, ignoredInReports, ignoredInAverageBalance, refund, "
                       "usesAccountOwners) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, ?, ?, 0, 0, 0, ?, 1)",
                       -1, &split, nullptr);
    const QDate first(2016, 1, 1);
    qint64 written = 0;
    for (qint64 i = 0; written < splits; ++i) {
        const QByteArray ID = newID();
        const bool proportional = i % 3 == 0;
        const int count = i % 50 == 0 ? 0 : 2; // some transactions have no split at all
        bindText(transaction, 1, ID);
        bindText(transaction, 2, accountIDs[int(i % Accounts)]);
        bindText(transaction, 3, first.addDays(i % 3650).toString(QStringLiteral("yyyy-MM-dd")).toUtf8());
        sqlite3_bind_int64(transaction, 4, i);
        bindText(transaction, 5, "Payment " + QByteArray::number(i % 1000));
        bindText(transaction, 6, "Payee " + QByteArray::number(i % Payees));
        sqlite3_bind_int(transaction, 7, proportional || count == 0 ? 0 : 1);
        bindText(transaction, 8, "-" + QByteArray::number(i % 10000) + ".50");
        bindText(transaction, 9, i % 20 == 0 ? "ZVTransactionStatus.PlannedStatus" : "ZVTransactionStatus.ClearedStatus");
        if (sqlite3_step(transaction) != SQLITE_DONE)
            return false;
        sqlite3_reset(transaction);
        written += count == 0 ? 1 : count;
        for (int s = 0; s < count; ++s) {
            bindText(split, 1, newID());
            bindText(split, 2, ID);
            sqlite3_bind_int64(split, 3, s);
            bindText(split, 4, "-" + QByteArray::number((i + s) % 5000) + ".25");
            bindText(split, 5, s == 0 ? "0.6" : "0.3"); // a proportional transaction leaves 0.1
            bindText(split, 6, categoryIDs[int((i * 7 + s) % categoryIDs.size())]);
            sqlite3_bind_int(split, 7, (i + s) % 13 == 0 ? 1 : 0);
            if (sqlite3_step(split) != SQLITE_DONE)
                return false;
            sqlite3_reset(split);
        }
    }
    sqlite3_finalize(transaction);
    sqlite3_finalize(split);
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed;
}

inline BenchOpenedDocument::Opened& opened(qint64 splits)
{
    return BenchOpenedDocument::opened(QStringLiteral("ReportsBench"), splits, generate);
}

} // namespace ReportsBenchDocument
