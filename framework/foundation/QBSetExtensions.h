#pragma once

#include <QSet>
#include <QString>

// Set forms of list operations (QBArrayExtensions.h).

namespace QB {
// A text not in the set, made as uniqueValue() does for a list.
QString uniqueValue(const QSet<QString>& set, const QString& value, const QString& format, const QString& pattern = {});
} // namespace QB
