#pragma once

#include <QList>

#include <functional>

class QBDatabaseManager;
class QBDatabaseObject;
class ZVAbstractAccount;
class ZVAbstractTransaction;
class ZVCategory;
class ZVCurrency;
class ZVLibrary;

// What the features keep that changes of the ledger's own objects must reach:
// budgets over accounts, securities, reports and invoices in a currency, budget
// and invoice items of a category, the budgets' record of what to compute
// again. The ledger names no feature; each feature adds its reactions once,
// from a static initialiser in its own .cpp, and the ledger runs every
// reaction added, in the order of their ranks (the same on every start,
// whatever order the initialisers ran in).
class ZVLedgerDependents {
public:
    struct Reactions {
        // Lower ranks run first: securities 10, reports 20, budgets 30, invoicing 40.
        int rank = 0;
        // The currency is being deleted: what of the feature names it falls
        // back to the library's first currency.
        std::function<void(ZVLibrary& library, const ZVCurrency& deleted)> currencyWillBeDeleted;
        // A change rate changed: the feature drops what it computed with the rates.
        std::function<void(ZVLibrary& library)> changeRatesDidChange;
        // The node's currency changed: the feature drops what it computed in the old one.
        std::function<void(ZVLibrary& library, ZVAbstractAccount& node)> accountCurrencyDidChange;
        // The node is being deleted: the feature lets go of it.
        std::function<void(ZVLibrary& library, ZVAbstractAccount& node)> accountWillBeDeleted;
        // The category is merged into the replacement, or deleted (no
        // replacement): what of the feature names it follows.
        std::function<void(ZVCategory& category, ZVCategory* replacement)> categoryWillBeReplaced;

        // The four below run on every edit of a split, transaction or category:
        // a reaction only notes what changed (computations come later, on request).
        // A split's category, refund flag, amount sign, ignored flag, period or
        // transaction changed (a new split among them).
        std::function<void(const QBDatabaseObject* split)> splitDidChange;
        // A transaction's date or account changed (a new transaction among them).
        std::function<void(ZVAbstractTransaction* transaction)> transactionDidChange;
        // The category tree of the manager's library changed.
        std::function<void(const QBDatabaseManager* manager)> categoriesDidChange;
        // A category's name changed.
        std::function<void(const QBDatabaseManager* manager)> categoryNameDidChange;
    };

    static void add(Reactions reactions);

    static void currencyWillBeDeleted(ZVLibrary& library, const ZVCurrency& deleted);
    static void changeRatesDidChange(ZVLibrary& library);
    static void accountCurrencyDidChange(ZVLibrary& library, ZVAbstractAccount& node);
    static void accountWillBeDeleted(ZVLibrary& library, ZVAbstractAccount& node);
    static void categoryWillBeReplaced(ZVCategory& category, ZVCategory* replacement);
    static void splitDidChange(const QBDatabaseObject* split);
    static void transactionDidChange(ZVAbstractTransaction* transaction);
    static void categoriesDidChange(const QBDatabaseManager* manager);
    static void categoryNameDidChange(const QBDatabaseManager* manager);

private:
    static QList<Reactions>& reactions();
};
