/*
 * Goes through the mapped CSV rows one by one, finds the security of each and creates a quote
 * where date and value can be used. New quotes are gathered per security during the loop and added
 * after it. If an undo manager is found, its group opens before the first quote is created and
 * closes after the last addition. Rows that are not taken are only counted.
 */
#include "ZVQuotesImport.h"

#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManager.h"

#include <QHash>
#include <QSet>

namespace {

QString column(const QVariantMap& row, const QVariantMap& mapping, const QString& field)
{
    // Two lookups: the mapping leads from the field to the file's column, the row from that column
    // to the text. With "date" mapped to "Day", the text is row["Day"]. An unmapped field gives an
    // empty string.
    const QString name = mapping.value(field).toString();
    return name.isEmpty() ? QString() : row.value(name).toString().trimmed();
}

// One operand read with the panel's separators: no arithmetic.
std::optional<QBDecimal> parseValue(const QString& text, const QBNumberFormatter& formatter)
{
    QString digits = text;
    // The sign is dropped before the formatter reads the text: "- 12.5" is read as "12.5", and a
    // lone "-" leaves nothing and is rejected.
    if (digits.startsWith(QLatin1Char('-')))
        digits = digits.mid(1).trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    std::optional<QBDecimal> value = formatter.evaluateString(digits);
    if (!value || value->isNaN())
        return std::nullopt;
    return value->absoluteDecimalNumber();
}

} // namespace

ZVQuotesImport::Result ZVQuotesImport::importRows(const QList<ZVSecurity*>& securities, ZVSecurity* fallback,
                                                  const QVariantList& rows, const QVariantMap& mapping,
                                                  const QBDateFormatter& dateFormatter,
                                                  const QBNumberFormatter& numberFormatter, const Progress& progress)
{
    Result result;
    // One of the two fields being unmapped is enough to stop. No undo group is open at this point
    // and no quote exists.
    if (rows.isEmpty() || mapping.value(DateField).toString().isEmpty() || mapping.value(ValueField).toString().isEmpty()) {
        result.missingMapping = true;
        return result;
    }
    QHash<QString, ZVSecurity*> byName;
    QHash<QString, ZVSecurity*> bySymbol;
    for (ZVSecurity* security : securities) {
        byName.insert(security->name(), security);
        // An empty symbol is kept out of the hash; otherwise rows without a symbol would match
        // such a security instead of going to the fallback.
        if (!security->symbol().isEmpty())
            bySymbol.insert(security->symbol(), security);
    }
    // The days each security has, stored or taken earlier in this import: a hash lookup per row.
    QHash<ZVSecurity*, QSet<QDate>> days;
    QHash<ZVSecurity*, QList<ZVQuote*>> collected;
    QList<ZVSecurity*> order;
    // Serves only to find the undo manager, since there may be no fallback although the rows name
    // their securities.
    ZVSecurity* any = fallback ? fallback : securities.value(0, nullptr);
    QBUndoManager* undo = any && any->databaseManager() ? any->databaseManager()->undoManager() : nullptr;
    // The new quotes and their additions are one step.
    if (undo)
        undo->beginUndoGrouping();
    qsizetype read = 0;
    for (const QVariant& entry : rows) {
        // Tested before counting the row, so 1200 rows report 0, 500 and 1000, and the call after
        // the loop reports 1200.
        if (progress && read % ProgressStep == 0)
            progress(read, rows.size());
        ++read;
        const QVariantMap row = entry.toMap();
        ZVSecurity* security = byName.value(column(row, mapping, NameField), nullptr);
        if (!security)
            security = bySymbol.value(column(row, mapping, SymbolField), nullptr);
        if (!security)
            security = fallback;
        const std::optional<QDateTime> date = dateFormatter.dateFromString(column(row, mapping, DateField));
        const std::optional<QBDecimal> value = parseValue(column(row, mapping, ValueField), numberFormatter);
        if (!security || !date || !date->isValid() || !value || value->isZero()) {
            ++result.skipped;
            continue;
        }
        const QDateTime day = QB::startOfDay(*date);
        auto known = days.find(security);
        // A security's stored days are read once, when its first usable row turns up. Only the
        // calendar day is compared, so two times on one day count as duplicates.
        if (known == days.end()) {
            QSet<QDate> stored;
            for (ZVQuote* quote : security->quotes())
                stored.insert(quote->date().date());
            known = days.insert(security, stored);
        }
        if (known->contains(day.date())) {
            ++result.skipped;
            continue;
        }
        known->insert(day.date());
        // Created only after all checks, so a skipped row leaves no object behind in the database.
        auto* quote = QBDatabaseObject::create<ZVQuote>(security->databaseManager());
        quote->setDate(day);
        quote->setValue(*value);
        // Must come before collected[security], which inserts the key. The list keeps the order of
        // first appearance, which the hash would not.
        if (!collected.contains(security))
            order.append(security);
        collected[security].append(quote);
        ++result.imported;
    }
    if (progress)
        progress(rows.size(), rows.size());
    for (ZVSecurity* security : std::as_const(order))
        security->addQuotes(collected.value(security));
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("ImportQuotes")));
        undo->endUndoGrouping();
    }
    return result;
}
