#pragma once

#include <QList>
#include <functional>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class QBDateFormatter;
class QBNumberFormatter;
class ZVSecurity;

// Turns the rows of a CSV import into quotes: each row goes to the security named in
// its "name" column, else the one of its "symbol" column, else the fallback (the first
// selected security). A row becomes a quote only with a date, a value other than 0 and
// a date its security has no quote of yet, counting the rows taken before it, as the
// download keeps the first quote of a day. Values are parsed as plain numbers, never
// evaluated; a negative one becomes its absolute value. One addQuotes per security,
// all in one undo step.
class ZVQuotesImport {
public:
    static inline const QString NameField = QStringLiteral("name");
    static inline const QString SymbolField = QStringLiteral("symbol");
    static inline const QString DateField = QStringLiteral("date");
    static inline const QString ValueField = QStringLiteral("value");
    static QStringList fields() { return {NameField, SymbolField, DateField, ValueField}; }

    struct Result {
        // Neither "date" nor "value" mapped, or no rows: nothing was read.
        bool missingMapping = false;
        qsizetype imported = 0;
        qsizetype skipped = 0;
    };

    // Told of the rows read so far, every ProgressStep rows and at the end.
    using Progress = std::function<void(qsizetype done, qsizetype total)>;
    static constexpr qsizetype ProgressStep = 500;

    static Result importRows(const QList<ZVSecurity*>& securities, ZVSecurity* fallback, const QVariantList& rows,
                             const QVariantMap& mapping, const QBDateFormatter& dateFormatter,
                             const QBNumberFormatter& numberFormatter, const Progress& progress = {});
};
