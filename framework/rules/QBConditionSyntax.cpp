/*
 * Turns stored key path and operator texts into checked parts and writes the parts back in one
 * canonical spelling. Both parse() functions give up at the first piece they do not know, so a
 * caller gets either a complete result or nullopt. keywords() decides which operators are read and
 * typeText() how they are written, so the two have to cover the same types. The table of variable
 * names is the one piece of mutable state here, shared between threads behind a lock.
 */
#include "rules/QBConditionSyntax.h"

#include <QHash>
#include <QReadWriteLock>
#include <QSet>

namespace {

// The bound of 0x7f keeps names to ASCII, as QChar::isLetter() alone would also accept "é".
// Refusing an empty key is what makes "a..b" and "name." fail in QBConditionKeyPath::parse().
bool isPropertyName(QStringView key)
{
    if (key.isEmpty())
        return false;
    const QChar first = key.front();
    if (!(first.isLetter() || first == u'_') || first.unicode() > 0x7f)
        return false;
    for (QChar c : key) {
        if (c.unicode() > 0x7f || !(c.isLetterOrNumber() || c == u'_'))
            return false;
    }
    return true;
}

struct Keyword {
    QBConditionOperator::Type type;
    bool takesOptions;
};

// Keys must be in upper case, because parse() looks up word.toUpper(). Several spellings may share
// a type; typeText() picks the one written back, so "=>" comes out as ">=".
const QHash<QString, Keyword>& keywords()
{
    using T = QBConditionOperator::Type;
    static const QHash<QString, Keyword> table = {
        {QStringLiteral("<"), {T::LessThan, true}},
        {QStringLiteral("<="), {T::LessThanOrEqual, true}},
        {QStringLiteral("=<"), {T::LessThanOrEqual, true}},
        {QStringLiteral(">"), {T::GreaterThan, true}},
        {QStringLiteral(">="), {T::GreaterThanOrEqual, true}},
        {QStringLiteral("=>"), {T::GreaterThanOrEqual, true}},
        {QStringLiteral("="), {T::Equal, true}},
        {QStringLiteral("=="), {T::Equal, true}},
        {QStringLiteral("!="), {T::NotEqual, true}},
        {QStringLiteral("<>"), {T::NotEqual, true}},
        {QStringLiteral("MATCHES"), {T::Matches, true}},
        {QStringLiteral("LIKE"), {T::Like, true}},
        {QStringLiteral("BEGINSWITH"), {T::BeginsWith, true}},
        {QStringLiteral("ENDSWITH"), {T::EndsWith, true}},
        {QStringLiteral("IN"), {T::In, true}},
        {QStringLiteral("CONTAINS"), {T::Contains, true}},
    };
    return table;
}

// A type added to the enum without a case here yields an empty text, and text() would then write
// an operator that parse() refuses.
QString typeText(QBConditionOperator::Type type)
{
    using T = QBConditionOperator::Type;
    switch (type) {
    case T::LessThan: return QStringLiteral("<");
    case T::LessThanOrEqual: return QStringLiteral("<=");
    case T::GreaterThan: return QStringLiteral(">");
    case T::GreaterThanOrEqual: return QStringLiteral(">=");
    case T::Equal: return QStringLiteral("=");
    case T::NotEqual: return QStringLiteral("!=");
    case T::Matches: return QStringLiteral("MATCHES");
    case T::Like: return QStringLiteral("LIKE");
    case T::BeginsWith: return QStringLiteral("BEGINSWITH");
    case T::EndsWith: return QStringLiteral("ENDSWITH");
    case T::In: return QStringLiteral("IN");
    case T::Contains: return QStringLiteral("CONTAINS");
    case T::CustomSelector: break;
    }
    return {};
}

} // namespace

QString QBConditionKeyPath::text() const
{
    switch (modifier) {
    case Modifier::Any: return QStringLiteral("ANY ") + keyPath;
    case Modifier::All: return QStringLiteral("ALL ") + keyPath;
    case Modifier::Direct: break;
    }
    return keyPath;
}

std::optional<QBConditionKeyPath> QBConditionKeyPath::parse(const QString& text)
{
    QBConditionKeyPath result;
    QStringView path(text);
    // Only the first space ends the modifier. A second one stays in the path and fails
    // isPropertyName(), while "ANY" with no space is read as a direct key of that name.
    const qsizetype space = path.indexOf(u' ');
    if (space >= 0) {
        const QStringView keyword = path.left(space);
        if (keyword.compare(u"ANY", Qt::CaseInsensitive) == 0)
            result.modifier = Modifier::Any;
        else if (keyword.compare(u"ALL", Qt::CaseInsensitive) == 0)
            result.modifier = Modifier::All;
        else
            return std::nullopt;
        path = path.mid(space + 1);
    }
    if (path.isEmpty())
        return std::nullopt;
    // split() keeps empty parts, so a misplaced dot arrives here as an empty key. "ANY
    // splits.category" ends as Any with the keys "splits" and "category" and the key path
    // "splits.category".
    for (QStringView key : path.split(u'.')) {
        if (!isPropertyName(key))
            return std::nullopt;
        result.keys.append(key.toString());
    }
    result.keyPath = path.toString();
    return result;
}

QString QBConditionOperator::text() const
{
    if (type == Type::CustomSelector)
        return selector;
    QString result = typeText(type);
    // The letters come out in the order c, d, whatever the order read: "contains[DC]" is written
    // back as "CONTAINS[cd]".
    if (bracketed || options != 0) {
        result += u'[';
        if (options & CaseInsensitive)
            result += u'c';
        if (options & DiacriticInsensitive)
            result += u'd';
        result += u']';
    }
    return result;
}

// Cuts the text without checking it, so unlike parse() it also answers for words outside the
// keyword table: "FOO[x]" gives "FOO".
QString QBConditionOperator::bareOperator(const QString& text)
{
    // The first group of "(.*)\[.*\]": everything before the last "[" of a
    // text ending in "]".
    if (text.endsWith(u']')) {
        const qsizetype open = text.lastIndexOf(u'[');
        if (open >= 0)
            return text.left(open);
    }
    return text;
}

std::optional<QBConditionOperator> QBConditionOperator::parse(const QString& text)
{
    QBConditionOperator result;
    // A selector ends in a colon and no keyword does, so testing it first cannot hide a keyword.
    // It is looked up as stored, without the upper-casing that keywords get.
    if (isAllowedSelector(text)) {
        result.type = Type::CustomSelector;
        result.selector = text;
        return result;
    }
    QString word = text;
    QString modifiers;
    const qsizetype open = text.indexOf(u'[');
    if (open >= 0) {
        // The first "]" must also be the last character, which refuses "LIKE[c]x" and
        // "LIKE[c][d]".
        if (!text.endsWith(u']') || text.indexOf(u']') != text.size() - 1)
            return std::nullopt;
        word = text.left(open);
        // For "CONTAINS[cd]" open is 8 and the size 12, so two characters are taken from position
        // 9: "cd". "LIKE[]" gives length 0, and bracketed is then the sole trace of its brackets.
        modifiers = text.mid(open + 1, text.size() - open - 2);
        result.bracketed = true;
    }
    const auto found = keywords().constFind(word.toUpper());
    if (found == keywords().cend())
        return std::nullopt;
    result.type = found->type;
    if (result.bracketed && !found->takesOptions)
        return std::nullopt;
    for (QChar c : modifiers) {
        if (c == u'c' || c == u'C')
            result.options |= CaseInsensitive;
        else if (c == u'd' || c == u'D')
            result.options |= DiacriticInsensitive;
        else
            return std::nullopt;
    }
    return result;
}

bool QBConditionOperator::isAllowedSelector(const QString& selector)
{
    return selector.endsWith(u':') && QBPredicate::hasCustomComparison(selector);
}

std::optional<QString> QBConditionOperator::textForPredicate(QBPredicate::PredicateOperatorType type,
                                                             unsigned options, const QString& selector)
{
    using P = QBPredicate;
    QBConditionOperator result;
    switch (type) {
    case P::LessThanPredicateOperatorType: result.type = Type::LessThan; break;
    case P::LessThanOrEqualToPredicateOperatorType: result.type = Type::LessThanOrEqual; break;
    case P::GreaterThanPredicateOperatorType: result.type = Type::GreaterThan; break;
    case P::GreaterThanOrEqualToPredicateOperatorType: result.type = Type::GreaterThanOrEqual; break;
    case P::EqualToPredicateOperatorType: result.type = Type::Equal; break;
    case P::NotEqualToPredicateOperatorType: result.type = Type::NotEqual; break;
    case P::MatchesPredicateOperatorType: result.type = Type::Matches; break;
    case P::LikePredicateOperatorType: result.type = Type::Like; break;
    case P::BeginsWithPredicateOperatorType: result.type = Type::BeginsWith; break;
    case P::EndsWithPredicateOperatorType: result.type = Type::EndsWith; break;
    case P::InPredicateOperatorType: result.type = Type::In; break;
    case P::ContainsPredicateOperatorType: result.type = Type::Contains; break;
    case P::CustomSelectorPredicateOperatorType:
        if (selector.isEmpty())
            return std::nullopt;
        result.type = Type::CustomSelector;
        result.selector = selector;
        break;
    default: return std::nullopt;
    }
    // A selector's text is its name alone, so any option bits are dropped here.
    if (result.type == Type::CustomSelector)
        return result.text();
    // Any bit brings the brackets, but only the two known ones bring a letter; a different bit
    // alone gives "LIKE[]".
    result.bracketed = options != 0;
    if (options & P::CaseInsensitivePredicateOption)
        result.options |= CaseInsensitive;
    if (options & P::DiacriticInsensitivePredicateOption)
        result.options |= DiacriticInsensitive;
    return result.text();
}

namespace {

struct VariablesTable {
    QReadWriteLock lock;
    QSet<QString> names;
};

VariablesTable& variablesTable()
{
    // Built on the first call, so a registration made during the static initialisation of another
    // unit finds the table ready.
    static VariablesTable table;
    return table;
}

} // namespace

void QBConditionVariables::registerVariable(const QString& name)
{
    VariablesTable& table = variablesTable();
    QWriteLocker lock(&table.lock);
    table.names.insert(name);
}

// The match is exact and case-sensitive. Readers can run side by side and wait only for a
// registration.
bool QBConditionVariables::isRegistered(const QString& name)
{
    VariablesTable& table = variablesTable();
    QReadLocker lock(&table.lock);
    return table.names.contains(name);
}
