/*
 * Builds a document file of about the requested number of splits and hands it out opened.
 * Generation has two phases: the model creates and saves currencies, accounts and categories, then
 * a row writer adds transactions and splits to the same file. The IDs collected in the first phase
 * are what ties the rows of the second to their accounts and categories. Dates, amounts and
 * categories follow from the running index, so a given size gets the same figures each time it is
 * generated.
 */
#pragma once

// The generated document of the report benches (three currencies, 200 categories
// under 20 parents, 20 accounts, ten years from 2016; partial ratios leaving
// remainders, refunds, planned and split-less transactions, 50k payees), about two
// splits a transaction. The benches share its files in the temporary folder.
#include <QDate>
#include <QFile>
#include <QList>
#include <QString>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "support/BenchOpenedDocument.h"
#include "support/BenchRowWriter.h"
#include "support/BenchRows.h"

namespace ReportsBenchDocument {

constexpr int Accounts = 20;
constexpr int ParentCategories = 20;
constexpr int ChildCategories = 9; // per parent: 200 categories in all
// An upper bound, reached only with 50,000 transactions or more: the document of 10,000 splits has
// 5,051 transactions and as many payees.
constexpr int Payees = 50000;

using BenchRows::newID;

// The tree through the model, the rows straight with SQLite.
inline bool generate(const QString& path, qint64 splits)
{
    QFile::remove(path);
    QList<QByteArray> accountIDs;
    QList<QByteArray> categoryIDs;
    {
        // The enclosing block ends the manager's life before BenchRowWriter opens the same path.
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        QList<ZVCurrency*> currencies;
        const char* codes[] = {"EUR", "USD", "CHF"};
        const char* rates[] = {"1", "0.9", "1.05"};
        for (int c = 0; c < 3; ++c) {
            // A library that already has a first currency gets it reused as the euro; the
            // contains() check below then keeps it from being added twice.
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
            // Each parent is followed by its nine children, so parents sit at 0, 10, 20 and so on,
            // and index 13 is "Category 1.2".
            categoryIDs.append(parent->ID().toUtf8());
            for (int c = 0; c < ChildCategories; ++c) {
                auto* child = QBDatabaseObject::create<ZVCategory>(manager.get());
                parent->addCategories({child});
                child->setName(QStringLiteral("Category %1.%2").arg(p).arg(c));
                categoryIDs.append(child->ID().toUtf8());
            }
        }
        // Saved before any row is written, since the rows refer to these accounts and categories
        // by ID.
        if (!manager->saveChanges(manager->computeChanges(), &error))
            return false;
    }
    BenchRowWriter rows(path);
    const QDate first(2016, 1, 1);
    qint64 written = 0;
    // Ends early when the writer reports a failure. The count can pass the target by one, as most
    // transactions add two.
    for (qint64 i = 0; written < splits && rows.isGood(); ++i) {
        const QByteArray ID = newID();
        const bool proportional = i % 3 == 0;
        const int count = i % 50 == 0 ? 0 : 2; // some transactions have no split at all
        rows.add(BenchRowWriter::Transaction{
            .ID = ID,
            .account = accountIDs[int(i % Accounts)],
            .date = first.addDays(i % 3650).toString(QStringLiteral("yyyy-MM-dd")).toUtf8(),
            .index = i,
            .name = "Payment " + QByteArray::number(i % 1000),
            .payee = "Payee " + QByteArray::number(i % Payees),
            .useSumOfSplits = !proportional && count != 0,
            .amount = "-" + QByteArray::number(i % 10000) + ".50",
            .status = i % 20 == 0 ? "ZVTransactionStatus.PlannedStatus" : "ZVTransactionStatus.ClearedStatus",
        });
        // A transaction without splits counts as one, so 50 transactions count 99 but hold 98
        // splits. Asked for 10,000, the loop writes 9,898.
        written += count == 0 ? 1 : count;
        // For i = 39 the amounts are -39.25 and -40.25, the categories 273 % 200 = 73 and 74, and
        // only the first split is a refund, 39 being a multiple of 13.
        for (int s = 0; s < count; ++s)
            rows.add(BenchRowWriter::Split{
                .ID = newID(),
                .transaction = ID,
                .index = s,
                .amount = "-" + QByteArray::number((i + s) % 5000) + ".25",
                .ratio = s == 0 ? "0.6" : "0.3", // a proportional transaction leaves 0.1
                .category = categoryIDs[int((i * 7 + s) % categoryIDs.size())],
                .refund = (i + s) % 13 == 0,
            });
    }
    // A failed commit gives false, as a failed open or save does above.
    return rows.commit();
}

inline BenchOpenedDocument::Opened& opened(qint64 splits)
{
    return BenchOpenedDocument::opened(QStringLiteral("ReportsBench"), splits, generate);
}

} // namespace ReportsBenchDocument
