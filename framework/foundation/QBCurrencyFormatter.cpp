/*
 * Writes amounts in a currency and evaluates typed operands, converting those that name another
 * currency. Formatting runs on one cached instance per thread, which receives its currency anew
 * for each call. Reading first reorders the split components, so that a symbol sits on its number,
 * and then evaluates each operand. There a symbol pass and a code pass strip a name and multiply
 * the rest by a rate factor, and plain number parsing follows only if neither gave a value. The
 * evaluation can re-enter itself, so a per-thread depth counter limits it.
 */
#include "foundation/QBCurrencyFormatter.h"

#include "platform/QBUserDefaults.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Last value of the user default seen on the main thread. Relaxed ordering is enough because no
// other data is published along with the flag.
std::atomic<bool> insertsDecimalSeparator{false};

// Nested currency operands ("$$$10") are evaluated recursively; a text made of thousands of
// symbols must not exhaust the stack.
constexpr int kMaxOperandDepth = 16;
thread_local int operandDepth = 0;

// Counts one level of evaluateString for as long as it lives, so early returns also restore the
// counter. The counter belongs to the thread, not to a formatter. Sixteen nested levels are
// accepted and the seventeenth is too deep.
struct DepthGuard {
    DepthGuard() { ++operandDepth; }
    ~DepthGuard() { --operandDepth; }
    bool tooDeep() const { return operandDepth > kMaxOperandDepth; }
};

// One instance per thread lets the formatValue functions change its settings without a lock. The
// reference must not be handed to another thread.
QBCurrencyFormatter& cachedInstance()
{
    thread_local std::unique_ptr<QBCurrencyFormatter> instance = std::make_unique<QBCurrencyFormatter>();
    return *instance;
}

} // namespace

QBCurrencyFormatter::QBCurrencyFormatter()
{
    setNumberStyle(CurrencyStyle);
}

// Off the main thread this returns the last remembered value, which stays false until the main
// thread has made the call once. A changed default therefore reaches other threads only after the
// next call on the main thread.
bool QBCurrencyFormatter::automaticallyInsertsDecimalSeparator()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        const bool on = QBUserDefaults::standardUserDefaults()->boolForKey(AutomaticallyInsertDecimalSeparatorKey);
        insertsDecimalSeparator.store(on, std::memory_order_relaxed);
        return on;
    }
    return insertsDecimalSeparator.load(std::memory_order_relaxed);
}

QString QBCurrencyFormatter::formatValue(const QBDecimal& value, const QBCurrencyProtocol* currency)
{
    // The code and symbol left by the previous call are still set, so repeated calls for one
    // currency return early from setCurrencyCode and setCurrencySymbol.
    QBCurrencyFormatter& formatter = cachedInstance();
    formatter.setCurrency(currency);
    formatter.setCurrencies(currency ? QList<const QBCurrencyProtocol*>{currency} : QList<const QBCurrencyProtocol*>{});
    const QString text = formatter.stringFromNumber(value);
    // The settings taken from the currency stay; the pointers do not outlive the call.
    formatter.currency_ = nullptr;
    formatter.currencies_.clear();
    return text;
}

QString QBCurrencyFormatter::formatValue(const QVariant& value, const QBCurrencyProtocol* currency)
{
    QBCurrencyFormatter& formatter = cachedInstance();
    formatter.setCurrency(currency);
    formatter.setCurrencies(currency ? QList<const QBCurrencyProtocol*>{currency} : QList<const QBCurrencyProtocol*>{});
    const QString text = formatter.stringForObjectValue(value);
    formatter.currency_ = nullptr;
    formatter.currencies_.clear();
    return text;
}

void QBCurrencyFormatter::setCurrency(const QBCurrencyProtocol* currency)
{
    currency_ = currency;
    // The code must be set before the symbol: a changed code resets the symbol, so the opposite
    // order would drop the symbol just stored.
    setCurrencyCode(currency ? currency->code() : QString());
    setCurrencySymbol(currency ? currency->symbol() : QString());
    if (currency) {
        // A negative digit count is raised to 0. Equal minimum and maximum then fix the number of
        // decimals, so with 2 digits an amount of 5 shows two decimals.
        const int digits = std::max<int>(0, currency->fractionDigits());
        setMaximumFractionDigits(digits);
        setMinimumFractionDigits(digits);
        setDecimalNumberBehavior(currency->behavior());
    } else {
        setMinimumFractionDigits(0);
        setMaximumFractionDigits(6);
        setDecimalNumberBehavior(std::nullopt);
    }
}

void QBCurrencyFormatter::setCurrencyCode(const QString& code)
{
    if (code == currencyCode_)
        return;
    currencyCode_ = code;
    setPlatformCurrencyCode(code);
    currencySymbol_.reset();
    setPlatformCurrencySymbol(std::nullopt);
}

void QBCurrencyFormatter::setCurrencySymbol(const QString& symbol)
{
    // An unset symbol differs from an empty one. After a code change has reset it, even an empty
    // symbol is passed on to the platform formatter.
    if (currencySymbol_ && *currencySymbol_ == symbol)
        return;
    currencySymbol_ = symbol;
    setPlatformCurrencySymbol(symbol);
}

std::optional<QVariantList> QBCurrencyFormatter::componentsFromString(const QString& text) const
{
    std::optional<QVariantList> list = QBNumberFormatter::componentsFromString(text);
    if (list)
        moveSymbolsOntoNumbers(*list);
    return list;
}

// Turns "$", "-", "10" into "-", "$10", so that the minus applies to an operand that
// evaluateString can convert. Only symbols from currencies_ are recognised, and the two elements
// after the symbol must both be texts, the first being the minus.
void QBCurrencyFormatter::moveSymbolsOntoNumbers(QVariantList& list) const
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        QVariant& element = list[i];
        if (element.metaType().id() == QMetaType::QVariantList) {
            QVariantList inner = element.toList();
            moveSymbolsOntoNumbers(inner);
            // toList gave a separate list, so the reordered one has to be written back.
            element = inner;
            continue;
        }
        // The bound guarantees that elements i + 1 and i + 2 exist for the reads below.
        if (element.metaType().id() != QMetaType::QString || list.size() <= 2 || i >= list.size() - 2)
            continue;
        const QString symbol = element.toString();
        // An empty symbol names no currency: it must never match.
        const bool isSymbol = !symbol.isEmpty() && std::any_of(currencies_.begin(), currencies_.end(), [&](const QBCurrencyProtocol* c) {
            return c && c->symbol() == symbol;
        });
        if (!isSymbol)
            continue;
        if (list[i + 1].metaType().id() != QMetaType::QString || list[i + 1].toString() != u"-"
            || list[i + 2].metaType().id() != QMetaType::QString)
            continue;
        list[i + 2] = QString(symbol + list[i + 2].toString());
        // After the removal index i holds the minus sign, so the loop goes on with the joined
        // number.
        list.removeAt(i);
    }
}

std::optional<QBDecimal> QBCurrencyFormatter::evaluateString(const QString& rawText) const
{
    DepthGuard depth;
    if (depth.tooDeep())
        return std::nullopt;

    QString text = rawText;
    std::optional<QBDecimal> value;

    const QBDecimal one(1);
    // Gives the factor from the found currency to the formatter's own: with rates 3 and 2 it is
    // 1.5, and "10" becomes 15. An own rate that is zero or not a number counts as 1, which avoids
    // a division by zero.
    auto rateFactor = [&](const QBCurrencyProtocol* found) {
        QBDecimal own = currency_ ? currency_->changeRate() : one;
        if (own.isNaN() || own.isZero())
            own = one;
        return found->changeRate().decimalNumberByDividingBy(own);
    };
    // One pass over the currencies by the length of a name (symbol or code), longest first:
    // the first one found in the text is removed and the rest converted.
    auto pass = [&](QString (QBCurrencyProtocol::*name)() const) {
        QList<const QBCurrencyProtocol*> ordered;
        for (const QBCurrencyProtocol* c : currencies_) {
            if (c)
                ordered.append(c);
        }
        // The formatter's own currency reads back what it writes, listed or not.
        if (currency_ && !ordered.contains(currency_))
            ordered.append(currency_);
        // Longest first matters when one name contains another: if "$" were tried before "US$",
        // the text "US$10" would be cut to "US10". The stable sort keeps list order among names of
        // equal length.
        std::stable_sort(ordered.begin(), ordered.end(), [&](const QBCurrencyProtocol* a, const QBCurrencyProtocol* b) {
            return (a->*name)().size() > (b->*name)().size();
        });
        for (const QBCurrencyProtocol* c : ordered) {
            const QString key = (c->*name)();
            // A search for an empty name would match every text.
            if (key.isEmpty())
                continue;
            const qsizetype at = text.indexOf(key);
            if (at < 0)
                continue;
            QString rest = text;
            rest.remove(at, key.size());
            rest = rest.trimmed();
            // A name with no amount beside it reads as a default decimal rather than as a failure.
            if (rest.isEmpty()) {
                value = QBDecimal();
            } else {
                const QBDecimal factor = rateFactor(c);
                QVariantList product{rest, QStringLiteral("*"), QVariant::fromValue(factor)};
                if (const std::optional<QBDecimal> converted = factor.isNaN() ? std::nullopt : evaluateArray(product))
                    value = converted;
            }
            // The shortened text stays in place even when the conversion failed, so the code pass
            // and the number parsing below work on what is left.
            text = rest;
            return;
        }
    };
    pass(&QBCurrencyProtocol::symbol);
    // A code found in the remaining text replaces the value that the symbol pass produced.
    pass(&QBCurrencyProtocol::code);
    if (value)
        return value;

    value = numberFromOperand(text);
    // The user default is asked last, after the cheaper tests. With 3 fraction digits 1250 becomes
    // 1.25, with 0 it stays 1250, and a text that already has a separator is left alone.
    if (value && canInsertDecimalSeparatorAutomatically_ && currency_ && !containsDecimalSeparator(text)
        && automaticallyInsertsDecimalSeparator())
        value = value->decimalNumberByMultiplyingByPowerOf10(-currency_->fractionDigits());
    return value;
}
