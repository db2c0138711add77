#pragma once

#include "controls/QBTextField.h"
#include "platform/QBDecimal.h"
#include "platform/QBKeyValueObserving.h"

#include <QColor>
#include <QList>

#include <optional>

class QBCurrencyFormatter;
class QBCurrencyProtocol;
class QToolButton;

// The sign of an amount field: the text shows the amount without its sign, and the
// sign is kept apart as debit or credit.
class QBCurrencyFieldSign {
public:
    bool debitByDefault() const { return debitByDefault_; }
    void setDebitByDefault(bool debit) { debitByDefault_ = debit; }
    bool isDebit() const { return debit_; }
    void setDebit(bool debit) { debit_ = debit; }
    bool isShown() const { return shown_; }
    void setShown(bool shown) { shown_ = shown; }

    // A signed amount given to the field: zero takes the default sign, another amount its
    // own. Answers the amount the field stores (without its sign).
    QBDecimal takeAmount(const QBDecimal& amount);
    // An amount read from typed text: in debit a plain amount stays a debit, unless the
    // text begins with "+" (which turns the field to credit).
    QBDecimal typedAmount(const QBDecimal& parsed, const QString& text) const;
    // The signed amount the field gives out for its stored amount.
    QBDecimal signedAmount(const QBDecimal& stored) const;
    // An edit starting on an empty (hidden sign) or zero amount resets the sign.
    void editingDidBegin(bool amountIsZero, bool editable);
    // An edit ending without a value hides the sign.
    void editingDidEnd(bool hasValue);

private:
    bool debitByDefault_ = true;
    bool debit_ = true;
    bool shown_ = false;
};

// The amount entry field: the amount shown without its sign, a Debit/Credit sign button
// inside its right edge, and debit or credit text colours. The value given out is signed:
// negative for a debit. Typed amounts are read by its currency formatter (expressions,
// amounts typed in another known currency).
class QBCurrencyField : public QBTextField {
    Q_OBJECT
public:
    explicit QBCurrencyField(QWidget* parent = nullptr);
    ~QBCurrencyField() override;

    QVariant objectValue() const override;
    void setObjectValue(const QVariant& value) override;
    void setStringValue(const QString& text) override;
    void setEditable(bool editable) override;
    void setBezeled(bool bezeled) override;
    void setBackgroundStyle(BackgroundStyle style) override;

    const QBCurrencyFieldSign& sign() const { return sign_; }
    bool debitByDefault() const { return sign_.debitByDefault(); }
    void setDebitByDefault(bool debit) { sign_.setDebitByDefault(debit); }
    bool isDebit() const { return sign_.isDebit(); }
    void setDebit(bool debit);
    bool isSignShown() const { return sign_.isShown(); }
    QColor debitColor() const { return debitColor_; }
    void setDebitColor(const QColor& color);
    QColor creditColor() const { return creditColor_; }
    void setCreditColor(const QColor& color);

    // Not owned. A stored currency (a runtime object) may go first; a plain one must outlive
    // the field or be replaced first.
    const QBCurrencyProtocol* currency() const;
    void setCurrency(const QBCurrencyProtocol* currency);
    QList<const QBCurrencyProtocol*> currencies() const;
    void setCurrencies(const QList<const QBCurrencyProtocol*>& currencies);
    QBCurrencyFormatter* currencyFormatter() const;

    QToolButton* signButton();
    bool showsAccessoryView() const { return rightAccessoryView() != nullptr; }
    void setShowsAccessoryView(bool shows);
    void updateImage();
    // Action of the sign button.
    void toggleSign();

protected:
    void editingDidBegin() override;
    void editingDidEnd() override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void addAccessoryView();
    void placeAccessoryView();
    void updateTextColor();
    void currencyDidChange();

    QBCurrencyFieldSign sign_;
    QColor debitColor_;
    QColor creditColor_;
    QToolButton* signButton_ = nullptr;
    QBObservation symbolObservation_;
    QBObservation digitsObservation_;
    QBObservation destructionObservation_;
};
