#pragma once

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

#include <initializer_list>
#include <variant>

#include "BenchRows.h"

// Writes a generated document's transactions and splits straight with SQLite, all in one
// SQL transaction: through the model a million rows would take minutes. The library (accounts,
// categories) is made through the model first; rows refer to it by ID. A value left empty is
// stored as NULL, as the model stores an unset one.
class BenchRowWriter {
public:
    struct Transaction {
        QByteArray ID{};
        QByteArray account{};
        QByteArray date{}; // yyyy-MM-dd
        qint64 index = 0;
        QByteArray name{};
        QByteArray payee{};
        bool useSumOfSplits = true;
        QByteArray amount{};
        QByteArray status = "ZVTransactionStatus.ClearedStatus";
    };
    struct Split {
        QByteArray ID{};
        QByteArray transaction{};
        qint64 index = 0;
        QByteArray amount{};
        QByteArray amountWithoutTaxes{};
        QByteArray ratio{};
        QByteArray category{};
        QByteArray linkedSplit{};
        QByteArray budgetItemPeriod{};
        bool refund = false;
    };

    explicit BenchRowWriter(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return;
        ok_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
              && sqlite3_prepare_v2(db_,
                                    "INSERT INTO ZVTransaction (ID, lastModificationDate, account, date, \"index\", "
                                    "name, payee, useSumOfSplits, amount, occurrence, status) VALUES (?, "
                                    "'2026-01-01 00:00:00', ?, ?, ?, ?, ?, ?, ?, -1, ?)",
                                    -1, &transaction_, nullptr) == SQLITE_OK
              && sqlite3_prepare_v2(db_,
                                    "INSERT INTO ZVTransactionSplit (ID, lastModificationDate, \"transaction\", "
                                    "\"index\", amount, amountWithoutTaxes, ratio, category, linkedSplit, "
                                    "budgetItemPeriod, ignoredInBudgets, ignoredInReports, ignoredInAverageBalance, "
                                    "refund, usesAccountOwners) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, ?, ?, ?, "
                                    "?, ?, 0, 0, 0, ?, 1)",
                                    -1, &split_, nullptr) == SQLITE_OK;
    }
    // Without a commit nothing is written.
    ~BenchRowWriter()
    {
        sqlite3_finalize(transaction_);
        sqlite3_finalize(split_);
        sqlite3_close(db_);
    }
    BenchRowWriter(const BenchRowWriter&) = delete;
    BenchRowWriter& operator=(const BenchRowWriter&) = delete;

    // False once anything failed: the rest writes nothing.
    bool isGood() const { return ok_; }

    bool add(const Transaction& row)
    {
        return insert(transaction_, {row.ID, row.account, row.date, row.index, row.name, row.payee,
                                     qint64(row.useSumOfSplits), row.amount, row.status});
    }

    bool add(const Split& row)
    {
        return insert(split_, {row.ID, row.transaction, row.index, row.amount, row.amountWithoutTaxes, row.ratio,
                               row.category, row.linkedSplit, row.budgetItemPeriod, qint64(row.refund)});
    }

    bool commit()
    {
        ok_ = ok_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return ok_;
    }

private:
    using Value = std::variant<QByteArray, qint64>;

    // Binds the values in the statement's order and runs it.
    bool insert(sqlite3_stmt* statement, std::initializer_list<Value> values)
    {
        int index = 0;
        for (const Value& value : values) {
            ++index;
            if (const qint64* number = std::get_if<qint64>(&value))
                sqlite3_bind_int64(statement, index, *number);
            else if (const QByteArray& text = std::get<QByteArray>(value); text.isEmpty())
                sqlite3_bind_null(statement, index);
            else
                BenchRows::bindText(statement, index, text);
        }
        ok_ = ok_ && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return ok_;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* transaction_ = nullptr;
    sqlite3_stmt* split_ = nullptr;
    bool ok_ = false;
};
