/*
 * Gives the transaction list tests a common starting point: SetUp turns on two list preferences,
 * adds the EUR currency and creates the two accounts, after which book can add dated rows to
 * either. SetUp calls the base first because the accounts and rows are created in its document.
 */
#pragma once

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "platform/QBUserDefaults.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"

#include <QDateTime>

// A document with two accounts and helpers that book transactions.
class TransactionListTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // Set again for each test, since the preferences are shared and another test may have
        // changed them.
        QBUserDefaults::standardUserDefaults()->setBool(true, ZVAbstractTransactionsDataSource::ZVShowPlannedTransactions);
        QBUserDefaults::standardUserDefaults()->setBool(true,
                                                        ZVAbstractTransactionsDataSource::ZVTransactionsListSingleLineMode);
        addCurrency(QStringLiteral("EUR"));
        current = addAccount(QStringLiteral("Current"));
        savings = addAccount(QStringLiteral("Savings"));
    }

    static QDateTime day(int year, int month, int dayOfMonth)
    {
        // Noon UTC falls on the same calendar day in zones from UTC-12 to UTC+11.
        return QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), Qt::UTC);
    }

    ZVTransaction* book(ZVAccount* account, const QString& name, const char* amount, const QDateTime& date)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setName(name);
        transaction->setDate(date);
        account->addTransactions({transaction});
        transaction->setAmount(decimal(QString::fromLatin1(amount)));
        return transaction;
    }

    ZVAccount* current = nullptr;
    ZVAccount* savings = nullptr;
};
