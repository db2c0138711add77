/*
 * Generates a ledger of many transactions and loads it for the export benches. Opened is the way
 * in: its constructor calls generate when no file of that name and size exists, opens the file
 * through the model and collects its transactions. generate works in two stages, the model for the
 * accounts and then plain SQL for the rows, with the account IDs carried from one to the other.
 */
#pragma once

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>

#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "BenchRowWriter.h"
#include "BenchRows.h"
#include "transactions/ZVTransaction.h"

// The export benches' document: transactions of two splits over 200 accounts,
// the accounts made through the model, the rows written straight with SQLite.
namespace ExportBenchDocument {

constexpr int Accounts = 200;

class Owner : public QBDatabaseManagerDocument {};

// Apart from the random IDs, each row's content follows from its position, so documents of one
// size are comparable between runs.
inline bool generate(const QString& path, qint64 transactions)
{
    QFile::remove(path);
    QList<QByteArray> accountIDs;
    {
        // The manager lives in this block alone, so it is gone before BenchRowWriter opens the
        // same file.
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
    BenchRowWriter rows(path);
    const QDate first(2015, 1, 1);
    for (qint64 i = 0; i < transactions && rows.isGood(); ++i) {
        const QByteArray ID = BenchRows::newID();
        // For i = 4321 this gives the account at index 121, the date 2015-11-18 (321 days after
        // the first) and the name "Payment 321".
        rows.add(BenchRowWriter::Transaction{
            .ID = ID,
            .account = accountIDs[int(i % Accounts)],
            .date = first.addDays(i % 4000).toString(QStringLiteral("yyyy-MM-dd")).toUtf8(),
            .index = i,
            .name = QStringLiteral("Payment %1").arg(i % 2000).toUtf8(),
        });
        // The second decimal is the split's index: for i = 4321 the amounts are -4321.20 and
        // -4321.21.
        for (int s = 0; s < 2; ++s)
            rows.add(BenchRowWriter::Split{
                .ID = BenchRows::newID(),
                .transaction = ID,
                .index = s,
                .amount = QByteArray::number(-(i % 10000)) + ".2" + QByteArray::number(s),
            });
    }
    return rows.commit();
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
        // The list holds base class pointers, so each transaction is converted as it is appended.
        for (ZVTransaction* transaction : document->objectsOfClass<ZVTransaction>())
            transactions.append(transaction);
    }

    // Declared ahead of document, and so destroyed after it, because the manager was given its
    // address.
    Owner owner;
    std::unique_ptr<ZVDatabaseManager> document;
    QList<ZVAbstractTransaction*> transactions;
};

} // namespace ExportBenchDocument
