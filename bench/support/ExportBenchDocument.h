#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <sqlite3.h>

#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "BenchRows.h"
#include "transactions/ZVTransaction.h"

// The export benches' document: transactions of two splits over 200 accounts,
// the accounts made through the model, the rows written straight with SQLite.
namespace ExportBenchDocument {

constexpr int Accounts = 200;

class Owner : public QBDatabaseManagerDocument {};

inline bool generate(const QString& path, qint64 transactions)
{
    QFile::remove(path);
    QList<QByteArray> accountIDs;
    {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("EUR"));
        library->addCurrencies({currency});
        for (int i = 0; i < Accounts; ++i) {
            auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
            account->setName(QStringLiteral("Account %1").arg(i));
            account->setCurrency(currency);
            library->addAccounts({account});
            accountIDs.append(account->ID().toUtf8());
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
                       "INSERT INTO ZVTransaction (ID, lastModificationDate, account, date, \"index\", name, "
                       "useSumOfSplits, occurrence, status) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, ?, 1, -1, "
                       "'ZVTransactionStatus.ClearedStatus')",
                       -1, &transaction, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransactionSplit (ID, lastModificationDate, \"transaction\", \"index\", amount, "
                       "ignoredInBudgets, ignoredInReports, ignoredInAverageBalance, refund, usesAccountOwners) "
                       "VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, 0, 0, 0, 0, 1)",
                       -1, &split, nullptr);
    const QDate first(2015, 1, 1);
    for (qint64 i = 0; i < transactions; ++i) {
        const QByteArray ID = BenchRows::newID();
        BenchRows::bindText(transaction, 1, ID);
        BenchRows::bindText(transaction, 2, accountIDs[int(i % Accounts)]);
        BenchRows::bindText(transaction, 3, first.addDays(i % 4000).toString(QStringLiteral("yyyy-MM-dd")).toUtf8());
        sqlite3_bind_int64(transaction, 4, i);
        BenchRows::bindText(transaction, 5, QStringLiteral("Payment %1").arg(i % 2000).toUtf8());
        sqlite3_step(transaction);
        sqlite3_reset(transaction);
        for (int s = 0; s < 2; ++s) {
            BenchRows::bindText(split, 1, BenchRows::newID());
            BenchRows::bindText(split, 2, ID);
            sqlite3_bind_int(split, 3, s);
            BenchRows::bindText(split, 4, QByteArray::number(-(i % 10000)) + ".2" + QByteArray::number(s));
            sqlite3_step(split);
            sqlite3_reset(split);
        }
    }
    sqlite3_finalize(transaction);
    sqlite3_finalize(split);
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed;
}

// A generated document of count transactions, made once per size in the
// temporary folder under the bench's name, opened with its transactions listed.
struct Opened {
    Opened(const QString& benchName, qint64 count)
    {
        const QString path = QDir::temp().filePath(QStringLiteral("%1-%2.zdb").arg(benchName).arg(count));
        if (!QFile::exists(path) && !generate(path, count))
            qFatal("Could not generate the benchmark document");
        QBError error;
        document = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &owner, false, false, &error);
        if (!document)
            qFatal("Could not open the benchmark document");
        for (ZVTransaction* transaction : document->objectsOfClass<ZVTransaction>())
            transactions.append(transaction);
    }

    Owner owner;
    std::unique_ptr<ZVDatabaseManager> document;
    QList<ZVAbstractTransaction*> transactions;
};

} // namespace ExportBenchDocument
