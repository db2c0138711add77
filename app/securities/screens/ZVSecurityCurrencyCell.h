#pragma once

#include "controls/QBObserverPopUpButton.h"
#include "window/QBStandardTableCellView.h"

#include <QPointer>

#include <memory>

class QBObserver;

// The currency column of the securities list: a pop-up of the document's currencies
// whose choice is the row's security's currency (one undo step).
class ZVSecurityCurrencyCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    explicit ZVSecurityCurrencyCell(QWidget* parent = nullptr);
    ~ZVSecurityCurrencyCell() override;

    QBObserverPopUpButton* button() const { return button_; }
    void setButton(QBObserverPopUpButton* button);
    void setObjectValue(QBRuntimeObject* object) override;
    QWidget* createEditor(QWidget* parent, QBRuntimeObject* object) const override;

    // A pop-up over the currencies of the object's document, bound to its "currency".
    static QBObserverPopUpButton* makeButton(QWidget* parent, QBRuntimeObject* object, std::unique_ptr<QBObserver>& observer);

private:
    QPointer<QBObserverPopUpButton> button_;
    std::unique_ptr<QBObserver> observer_;
};
