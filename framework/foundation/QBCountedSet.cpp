#include "foundation/QBCountedSet.h"

#include <QCollator>

int QBCountedSetCompareTexts(const QString& a, const QString& b)
{
    // Collators are not thread-safe to share; each thread keeps its own for the current locale.
    thread_local QCollator collator;
    thread_local QLocale collatorLocale;
    if (collatorLocale != QLocale()) {
        collatorLocale = QLocale();
        collator = QCollator(collatorLocale);
    }
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const int order = collator.compare(a, b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
