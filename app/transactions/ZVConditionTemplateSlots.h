#pragma once

#include <QString>

#include <functional>
#include <memory>

class QBTemplate;

// Condition templates of the transactions' lists that compare with what a
// feature keeps (securities, invoices, budgets). The ledger's lists name each
// such slot by its key path, where it sits among their own templates; the
// feature adds the maker of the slot's template once, from a static
// initialiser in its own .cpp. A slot no feature fills is left out of the list.
class ZVConditionTemplateSlots {
public:
    using Maker = std::function<std::unique_ptr<QBTemplate>(const QString& keyPath)>;

    // The last maker added for a key path is the one used.
    static void add(const QString& keyPath, Maker maker);
    // A new template for the slot, kept for the process like the lists' own;
    // nullptr when no maker was added for the key path.
    static QBTemplate* templateFor(const QString& keyPath);
};
