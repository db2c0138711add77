#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "platform/QBPredicate.h"

// The texts a comparison condition stores, read back into their parts.
//
// A stored key path and operator come from documents, imports and
// synchronized copies: they are data and never become predicate syntax. They
// are parsed here against closed lists, and the condition builds its
// predicate from the parts; anything outside these lists is refused.

// "ANY splits.category", "ALL tags.name", "name": an optional modifier
// keyword, one space, and a dotted chain of property names (letters, digits
// and "_", not starting with a digit).
struct QBConditionKeyPath {
    enum class Modifier { Direct, Any, All };

    Modifier modifier = Modifier::Direct;
    QString keyPath; // without the modifier
    QStringList keys;

    // The stored form: "ANY " / "ALL " and the path.
    QString text() const;
    // nullopt for anything that is not exactly such a key path.
    static std::optional<QBConditionKeyPath> parse(const QString& text);
};

// "=", "!=", "<", "<=", ">", ">=", the string and list operators with
// optional "[c]" / "[d]" / "[cd]" modifiers ("CONTAINS[cd]"), or the name of
// a custom comparison selector ("isEqualToColor:").
struct QBConditionOperator {
    enum class Type {
        LessThan,
        LessThanOrEqual,
        GreaterThan,
        GreaterThanOrEqual,
        Equal,
        NotEqual,
        Matches,
        Like,
        BeginsWith,
        EndsWith,
        In,
        Contains,
        CustomSelector,
    };
    enum Option { CaseInsensitive = 1, DiacriticInsensitive = 2 };

    Type type = Type::Equal;
    int options = 0;
    // Whether the text had brackets (also empty ones: "LIKE[]").
    bool bracketed = false;
    QString selector; // for CustomSelector

    // The canonical text: "=", "CONTAINS[cd]", "isEqualToColor:"; options
    // shown as brackets when bracketed or any option is set.
    QString text() const;
    // The operator without its bracketed modifiers ("CONTAINS" for
    // "CONTAINS[cd]"); the whole text when it has none.
    static QString bareOperator(const QString& text);
    // Keywords are case-insensitive; "==", "<>", "=<" and "=>" are read as
    // "=", "!=", "<=" and ">=". A selector must be one isAllowedSelector()
    // accepts. nullopt for anything else.
    static std::optional<QBConditionOperator> parse(const QString& text);
    // The custom comparisons a stored condition may name: those registered
    // with QBPredicate (a closed table filled by code).
    static bool isAllowedSelector(const QString& selector);

    // The text of a comparison predicate's operator: "<", "<=", ">", ">=",
    // "=", "!=", "MATCHES", "LIKE", "BEGINSWITH", "ENDSWITH", "IN",
    // "CONTAINS" or the selector's name, followed, when any option bit is set,
    // by "[", "c" (case-insensitive), "d" (diacritic-insensitive) and "]".
    // nullopt for a type without a text (between).
    static std::optional<QString> textForPredicate(QBPredicate::PredicateOperatorType type, unsigned options,
                                                   const QString& selector);
};

// The predicate variables a stored condition may compare ("$import" names the
// variable "import"): a closed table filled by code at start-up, so that a
// stored "$" key path names only a variable some template offers.
struct QBConditionVariables {
    static void registerVariable(const QString& name);
    static bool isRegistered(const QString& name);
};
