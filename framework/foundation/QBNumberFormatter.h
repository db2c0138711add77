#pragma once

#include "platform/QBDecimal.h"
#include "foundation/QBFormatter.h"

#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// Formats numbers in the user's locale and reads typed numbers, which may be small arithmetic
// expressions ("12.50 + 3 * 2") written with either a dot or a comma as decimal separator.
//
// Numbers are read into QBDecimal exactly, digit by digit with the chosen separators, never
// through a double. Negative numbers are always shown with a leading minus sign.
//
// A formatter follows the current default locale unless one is set with setLocale(); separators
// not set explicitly are the locale's. Instances are not shared between threads: the class
// operations use per-thread cached instances.
class QBNumberFormatter : public QBFormatter {
public:
    enum NumberStyle { NoStyle, DecimalStyle, CurrencyStyle, PercentStyle };

    QBNumberFormatter();
    ~QBNumberFormatter() override;
    QBNumberFormatter(const QBNumberFormatter&) = default;
    QBNumberFormatter& operator=(const QBNumberFormatter&) = default;

    // Whole numbers.
    static QString formatValue(const QBDecimal& value);
    static QString formatValue(const QVariant& value);
    // At most that many fraction digits, rounded half to even.
    static QString formatValue(const QBDecimal& value, int maximumFractionDigits);
    static QString formatValue(const QVariant& value, int maximumFractionDigits);
    // The value of a typed text rounded with the behaviour (none: not rounded), or none when the
    // text is empty or refused.
    static std::optional<QBDecimal> parseString(const QString& text, std::optional<QBDecimalBehavior> behavior = std::nullopt);

    // QBFormatter: numbers (QBDecimal or any numeric QVariant) only; a parsed value is a QBDecimal.
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription = nullptr) const override;
    // The parse pipeline: an empty text succeeds with no value; a refused text answers false.
    // Never fills an error description.
    virtual bool getObjectValue(std::optional<QBDecimal>* value, const QString& text) const;

    QString stringFromNumber(const QBDecimal& value) const;

    // The text split into operands (texts), operators ("*", "/", "+", "-") and nested lists for
    // parentheses; none when the parentheses do not match or an operand stands right before "(".
    virtual std::optional<QVariantList> componentsFromString(const QString& text) const;
    // Value of a split list, reduced in place; none when it cannot be evaluated or an arithmetic
    // error (division by zero, overflow) occurs.
    std::optional<QBDecimal> evaluateArray(QVariantList& list) const;
    // A decimal is its own value; a text goes to evaluateString, a list to evaluateArray.
    std::optional<QBDecimal> evaluateObject(const QVariant& object) const;
    // Value of one operand text (the number operand rule; subclasses replace it).
    virtual std::optional<QBDecimal> evaluateString(const QString& text) const;

    NumberStyle numberStyle() const { return style_; }
    // Sets the style and its default fraction digits, then applies the negative-format check.
    void setNumberStyle(NumberStyle style);
    // Applies the negative-format check for the locale now in use.
    void currentLocaleDidChange();

    QLocale locale() const { return locale_ ? *locale_ : QLocale(); }
    void setLocale(const std::optional<QLocale>& locale);

    bool guessesSeparators() const { return guessesSeparators_; }
    void setGuessesSeparators(bool guesses) { guessesSeparators_ = guesses; }

    // The behaviour applied to every parsed value; the default behaviour (no rounding) when unset.
    QBDecimalBehavior decimalNumberBehavior() const { return behavior_.value_or(QBDecimalBehavior::defaultBehavior()); }
    void setDecimalNumberBehavior(const std::optional<QBDecimalBehavior>& behavior) { behavior_ = behavior; }

    QString decimalSeparator() const;
    void setDecimalSeparator(const std::optional<QString>& separator) { decimalSeparator_ = separator; }
    QString groupingSeparator() const;
    void setGroupingSeparator(const std::optional<QString>& separator) { groupingSeparator_ = separator; }
    bool usesGroupingSeparator() const { return usesGroupingSeparator_; }
    void setUsesGroupingSeparator(bool uses) { usesGroupingSeparator_ = uses; }

    int minimumFractionDigits() const { return minimumFractionDigits_; }
    void setMinimumFractionDigits(int digits);
    int maximumFractionDigits() const { return maximumFractionDigits_; }
    void setMaximumFractionDigits(int digits);

    // The symbol the currency style shows: the one set, else the set code's own symbol in the
    // locale, else the locale's currency symbol.
    QString effectiveCurrencySymbol() const;
    // The currency code in use: the one set, else the locale's.
    QString effectiveCurrencyCode() const;

    // Texts around the digits, after the negative-format check: "¤" stands for the currency symbol.
    struct Affixes {
        QString positivePrefix, positiveSuffix, negativePrefix, negativeSuffix;
    };
    Affixes affixes() const;

protected:
    // The number operand rule: separators guessed from the text (when guessing is on), then the
    // whole text read as one number.
    std::optional<QBDecimal> numberFromOperand(const QString& text) const;
    // Whether a text holds a decimal separator as this formatter reads them.
    bool containsDecimalSeparator(const QString& text) const;

    void setPlatformCurrencySymbol(const std::optional<QString>& symbol) { platformCurrencySymbol_ = symbol; }
    void setPlatformCurrencyCode(const QString& code) { platformCurrencyCode_ = code; }

private:
    NumberStyle style_ = DecimalStyle;
    std::optional<QLocale> locale_;
    bool guessesSeparators_ = true;
    std::optional<QBDecimalBehavior> behavior_;
    std::optional<QString> decimalSeparator_;
    std::optional<QString> groupingSeparator_;
    bool usesGroupingSeparator_ = true;
    int minimumFractionDigits_ = 0;
    int maximumFractionDigits_ = 3;
    std::optional<QString> platformCurrencySymbol_;
    QString platformCurrencyCode_;
};
