#pragma once

#include <QString>
#include <QVariant>

// Value comparisons shared by predicates and sort descriptors. Numbers compare by value
// across kinds (integers, doubles, truth values, QBDecimal); texts by code points after
// the requested folding; dates as instants; objects by identity; other values of the
// same type through QVariant. Values of different kinds are unordered and unequal; a
// null equals only a null.
namespace QBPredicateValues {

enum FoldingOption : unsigned {
    NoFolding = 0,
    CaseInsensitive = 1,      // the same bits as QBPredicate::Option
    DiacriticInsensitive = 2,
};

enum class Order { Less, Same, Greater, Unordered };

// True for an invalid variant, a null QString, a null object pointer and other null values.
bool isNull(const QVariant& value);

Order compare(const QVariant& a, const QVariant& b, unsigned folding = NoFolding);
bool equal(const QVariant& a, const QVariant& b, unsigned folding = NoFolding);

// The text with case folded and/or diacritics removed (canonical decomposition, marks dropped).
QString fold(const QString& text, unsigned folding);

// LIKE: "*" any run of characters, "?" one character, "\" takes the next one literally.
bool like(const QString& text, const QString& pattern, unsigned folding);

// MATCHES: an ICU regular expression against the whole text, with ICU's time and stack
// limits (a runaway pattern does not match). An invalid pattern matches nothing.
bool matches(const QString& text, const QString& pattern, unsigned folding);

} // namespace QBPredicateValues
