#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <random>

#include "platform/QBDecimal.h"

class QBDatabaseManagerDocument;
class QBError;
class ZVDatabaseManager;

// A household's document, the same for one seed on every machine: same objects,
// IDs, values and order. Every screen's walk test, screenshot and bench starts
// from it. It fills a fresh document (one that has just been given its initial
// data) through the model:
// - EUR and USD; a checking, a savings and a card account in EUR, an investment
//   account in USD;
// - transactions over the two years that end on lastDay(): salary, rent, card
//   payments and savings transfers each month, purchases with splits, reconciled,
//   cleared and open rows, one bank statement for the checking account;
// - the initial categories, each with subcategories;
// - monthly schedules from the month after lastDay() (rent, salary, subscriptions);
// - a budget of 15 monthly items, expenses and incomes;
// - one report of each of the five types;
// - four securities with a quote each weekday, bought and sold in the investment account;
// - two companies, ten clients, thirty invoices with their items, the default template.
// The scale multiplies the transactions.
//
// Values come from the generator's own std::mt19937_64 through its own
// arithmetic, so no library's distributions take part.
class ZVHouseholdData {
public:
    struct Options {
        quint64 seed = 1;
        int scale = 1;
    };

    // What a document of that scale holds.
    struct Counts {
        int accounts = 4;
        int transactions = 0;
        int schedules = 4;
        int budgetItems = 15;
        int reports = 5;
        int securities = 4;
        int quotesPerSecurity = 0;
        int companies = 2;
        int clients = 10;
        int invoices = 30;
        int bankStatements = 1;
    };

    static constexpr int TransactionsPerScale = 2500;

    explicit ZVHouseholdData(const Options& options);
    ~ZVHouseholdData();
    ZVHouseholdData(const ZVHouseholdData&) = delete;
    ZVHouseholdData& operator=(const ZVHouseholdData&) = delete;

    static Counts countsForScale(int scale);
    // The first and last days of the ledger (midnight UTC).
    static QDateTime firstDay();
    static QDateTime lastDay();
    // The instant the model's stamps take while the document is made and saved.
    static QDateTime generationInstant();

    // Fills a fresh document: one with only its initial data. Undo registration is off
    // meanwhile; the clock is fixed at generationInstant().
    void fill(ZVDatabaseManager& manager);

    // A new document at the path, filled and saved (a file there is replaced once the
    // new one is complete); open, owned by document. Empty, with the error, on failure.
    static std::unique_ptr<ZVDatabaseManager> create(const QString& path, const Options& options,
                                                     QBDatabaseManagerDocument* document, QBError* error = nullptr);
    // The same, closed again.
    static bool write(const QString& path, const Options& options, QBError* error = nullptr);

private:
    class Filling;

    Options options_;
    std::mt19937_64 values_;
    std::mt19937_64 identifiers_;
};
