#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>

#include "platform/QBDecimal.h"

class ZVDatabaseManager;

// What a new document starts with, and what turns it into the sample
// document. Both run on the main thread in the manager of a fresh document.
class ZVInitialData {
public:
    struct CategorySeed {
        const char* nameKey;
        QColor color;
    };
    // The categories of a new document, in order (keys of the string table).
    static const QList<CategorySeed>& initialCategories();
    // The budget amount of each initial category, in order, before the multiplier.
    static const QList<int>& sampleBudgetAmounts();
    static constexpr int SampleSavingsInitialBalance = 2000;
    static inline const QString SampleCurrencyCode = QStringLiteral("USD");
    static inline const QString SampleCurrencySymbol = QStringLiteral("$");

    struct CurrencyFormat {
        QString code;
        QString symbol;
        std::int16_t fractionDigits = 2;
    };
    // The current locale's currency; a locale without one (C, POSIX) gives
    // "USD", "$" and 2 digits.
    static CurrencyFormat localeCurrency();
    // The user's full name from the system's account (first field of GECOS);
    // empty when there is none.
    static QString userFullName();
    // "SampleAmountsMultiplier" of the string table; 1 (logged) when missing
    // or not a number.
    static QBDecimal sampleAmountsMultiplier();
    static QBDecimal multiplierFromText(const QString& text);
    // Whether a "scheduler" field says yes: its first character after leading
    // spaces and zeros is Y, y, T, t or 1 to 9.
    static bool isYes(const QString& field);

    // Currency, the seven categories, the company (with invoicing), the owner
    // person, the first account before the person, the default reports (with
    // reports). Run with undo registration off.
    static void addInitialData(ZVDatabaseManager& manager);
    // Sample transactions and schedules from the sample file (the rest is
    // still added when it cannot be read), the budget (with budgets), a
    // savings account at index 1, the sample securities (with securities).
    // Every step is undoable.
    static void addSampleData(ZVDatabaseManager& manager, const QString& sampleFile = {});
};
