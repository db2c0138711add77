/*
 * Builds the small document that the report tests work on and clears the two user defaults on
 * planned transactions before and after each test, so that a value set by one test can't reach the
 * next. The add helpers complete a transaction inside one step(), either from an amount divided by
 * ratios or from split amounts that are summed. The class holds plain pointers to the document's
 * objects and deletes none of them itself.
 */
#pragma once

#include <QDateTime>
#include <QStringList>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "platform/QBUserDefaults.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

// A document with one currency, an account and a report, and helpers that add
// transactions in one step each.
class ZVReportTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, as the manager, the library and step() used below come
        // from it.
        ZVModelTest::SetUp();
        euro = addCurrency("EUR");
        account = addAccount("Current");
        step([&] {
            report = ZVReport::createDefaultReport(ZVReportType::splitsReport(), manager.get());
            ZVLibraryReports::of(library).addReports({report});
        });
        // The standard defaults are shared and not part of the document, so a fresh document alone
        // would not reset them.
        QBUserDefaults::standardUserDefaults()->setObject(QVariant(), ZVReport::ShowPlannedTransactionsDefaultsKey);
        QBUserDefaults::standardUserDefaults()->setObject(QVariant(), ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    }

    void TearDown() override
    {
        QBUserDefaults::standardUserDefaults()->setObject(QVariant(), ZVReport::ShowPlannedTransactionsDefaultsKey);
        QBUserDefaults::standardUserDefaults()->setObject(QVariant(), ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
        ZVModelTest::TearDown();
    }

    static QDateTime day(int year, int month, int dayOfMonth)
    {
        // Local noon lies well inside the day, so a bound at midnight falls clearly before or
        // after it.
        return QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0));
    }

    // A proportional transaction of the amount, one split per ratio.
    ZVTransaction* addProportional(const QString& amount, const QStringList& ratios,
                                   const QDateTime& date = day(2024, 5, 10), ZVAccount* in = nullptr)
    {
        // Declared outside the lambda, which fills it by reference; the return value relies on
        // step() having run the function by then.
        ZVTransaction* transaction = nullptr;
        step([&] {
            transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            (in ? in : account)->addTransactions({transaction});
            transaction->setDate(date);
            transaction->setUseSumOfSplits(false);
            transaction->setRawAmount(decimal(amount));
            // An empty list adds no split, which leaves the whole amount to the remainder.
            for (const QString& ratio : ratios)
                transaction->addSplit()->setRawRatio(decimal(ratio));
        });
        return transaction;
    }

    // A transaction that is the sum of its splits, one split per amount.
    ZVTransaction* addSummed(const QStringList& amounts, const QDateTime& date = day(2024, 5, 10),
                             ZVAccount* in = nullptr, const QList<ZVCategory*>& categories = {})
    {
        ZVTransaction* transaction = nullptr;
        step([&] {
            transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            (in ? in : account)->addTransactions({transaction});
            transaction->setDate(date);
            transaction->setUseSumOfSplits(true);
            for (qsizetype i = 0; i < amounts.size(); ++i) {
                ZVAbstractTransactionSplit* split = transaction->addSplit();
                split->setRawAmount(decimal(amounts[i]));
                // Categories pair with amounts by position. A shorter list leaves the later splits
                // without one, and a null entry is passed on as it is.
                if (i < categories.size())
                    split->setCategory(categories[i]);
            }
        });
        return transaction;
    }

    ZVReportPlannedTransactions planned(bool show = true, const QDateTime& maxDate = {}) const
    {
        ZVReportPlannedTransactions defaults;
        defaults.show = show;
        // An invalid date would overwrite the struct's own default, so only a valid one is copied.
        if (maxDate.isValid())
            defaults.maxDate = maxDate;
        return defaults;
    }

    ZVCurrency* euro = nullptr;
    ZVAccount* account = nullptr;
    ZVReport* report = nullptr;
};
