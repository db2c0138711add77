#pragma once

#include <QDateTime>

#include <functional>

#include "platform/QBDecimal.h"

class ZVAccount;
class ZVCurrency;
class ZVDatabaseManager;
class ZVLibrary;

// What a feature adds to a new document's initial or sample data, at a fixed
// point of ZVInitialData's steps. Features register from a static
// initialiser in their own .cpp; at each point the contributions run in the
// order they were registered (one feature per point today).
class ZVInitialDataContribution {
public:
    enum class Point {
        // After the first currency (currency: that currency).
        FirstCurrency,
        // After the initial categories.
        Categories,
        // After the initial accounts.
        Accounts,
        // Sample data, after the sample transactions and schedules
        // (firstAccount, multiplier and start are set).
        SampleTransactions,
        // Sample data, last, after the savings account (currency: the
        // securities' currency).
        SampleSecurities,
    };

    struct Context {
        ZVDatabaseManager& manager;
        ZVLibrary& library;
        ZVCurrency* currency = nullptr;
        ZVAccount* firstAccount = nullptr;
        QBDecimal multiplier;
        QDateTime start;
    };

    using Contribution = std::function<void(const Context&)>;

    // Answers true, so that a static initialiser can hold the registration.
    static bool add(Point point, Contribution contribution);
    static void run(Point point, const Context& context);
};
