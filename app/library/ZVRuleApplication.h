#pragma once

#include <QList>
#include <QString>

#include <functional>

class QBAbstractRuleParent;
class QBActionTemplate;
class QBRule;
class ZVAbstractTransaction;
class ZVLibrary;

// The library's work with its rules and the transaction history: which rules
// run, the rule loop over transactions, preset rules made from transactions
// and categories taken from earlier transactions of the same name. Main
// thread; nothing is kept between calls. The library's members of the same
// names call these.
class ZVRuleApplication {
public:
    // When on, rules change locked transactions too (absent: off).
    static inline const QString ApplyRulesToLockedTransactionsDefaultsKey
        = QStringLiteral("ZVApplyRulesToLockedTransactions");
    // The context key under which an action hands over the transaction that the
    // rest of the run works on.
    static inline const QString TransactionContextKey = QStringLiteral("ZVTransaction");
    // The predicate variable of the rule conditions that holds in runs made right
    // after an import ("$import").
    static inline const QString ImportVariable = QStringLiteral("import");
    static inline const QString ErrorLogFormat = QStringLiteral("Error while applying rules : %1");

    // The template that carries out an action of that name on the transaction:
    // one of its class's action templates; none for an unknown name.
    static const QBActionTemplate* actionTemplate(const ZVAbstractTransaction* transaction, const QString& name);
    using TemplateLookup
        = std::function<const QBActionTemplate*(const ZVAbstractTransaction* transaction, const QString& name)>;
    // Test seam: the rule loop finds templates through the lookup (none: actionTemplate).
    static void setTemplateLookup(TemplateLookup lookup);

    // The active rules depth first; an inactive group hides everything inside it.
    static QList<QBRule*> activeRules(const QBAbstractRuleParent& root);

    // Each transaction through every active rule in turn. A rule that fails
    // (any exception) is logged with the exception's message only and the next
    // rule is tried; what its earlier actions changed stays.
    static void applyRulesToTransactions(ZVLibrary& library, const QList<ZVAbstractTransaction*>& transactions,
                                         bool afterImport);

    // One rule per distinct name: name = the transaction's name gives its
    // category (and its type, when it has one). The rules are appended to the
    // library's top level and returned.
    static QList<QBRule*> createRulesFromTransactions(ZVLibrary& library,
                                                      const QList<ZVAbstractTransaction*>& transactions);
    // The rule name for a transaction name: the "Preset" text as a format,
    // "%@" when the text has no placeholder.
    static QString presetRuleName(const QString& transactionName);

    // An uncategorised transaction with at most one split takes the category of
    // the latest categorised transaction of its name (by date, then index); a
    // debit in an income category or a credit in an expense one becomes a refund.
    static void categorizeTransactions(ZVLibrary& library, const QList<ZVAbstractTransaction*>& transactions);
};
