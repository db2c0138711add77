/*
 * Finds a text that is not yet taken, with one template serving both the list and the set
 * overload, since it needs nothing but contains from either.
 */
#include "foundation/QBArrayExtensions.h"

#include "foundation/QBStringExtensions.h"

namespace {

template <class Container>
QString uniqueValueIn(const Container& taken, const QString& value, const QString& format, const QString& pattern)
{
    QString base = value;
    qint64 number = 1;
    if (!pattern.isEmpty()) {
        // Index 0 is the whole match, so two groups need a size above 2.
        if (const auto match = QB::patternMatch(value, pattern); match && match->captured.size() > 2) {
            base = match->captured[1];
            bool ok = false;
            number = match->captured[2].toLongLong(&ok);
            if (!ok)
                number = 0;
        }
    }
    if (!taken.contains(value))
        return value;
    // Without a number in the format no candidate would ever differ.
    const QString numbered = format.contains(QLatin1String("%2")) ? format : format + QLatin1String(" %2");
    // Without a pattern the count starts at 2: a taken "Rent" with "%1 (%2)" becomes "Rent (2)".
    for (qint64 candidate = number + 1;; ++candidate) {
        // The two-argument arg replaces both places in one pass, so a "%2" inside the base stays
        // as text.
        const QString text = numbered.arg(base, QString::number(candidate));
        if (!taken.contains(text))
            return text;
    }
}

} // namespace

namespace QB {
QString uniqueValue(const QStringList& list, const QString& value, const QString& format, const QString& pattern)
{
    return uniqueValueIn(list, value, format, pattern);
}

QString uniqueValue(const QSet<QString>& set, const QString& value, const QString& format, const QString& pattern)
{
    return uniqueValueIn(set, value, format, pattern);
}
} // namespace QB
