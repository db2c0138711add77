#pragma once

#include "platform/QBKeyValueObserving.h"
#include "window/QBStandardTableCellView.h"

#include <QString>

class ZVBankStatement;

// A statement's ending balance, in the colour named "Text" while the statement
// balances with its transactions and "Debit" while it does not; it follows the
// statement's "valid".
class ZVBankStatementBalanceCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    explicit ZVBankStatementBalanceCell(QWidget* parent = nullptr);
    ~ZVBankStatementBalanceCell() override;

    void setObjectValue(QBRuntimeObject* object) override;
    ZVBankStatement* statement() const { return statement_; }
    // The colour's name for a statement ("Text" without one).
    static QString colorNameForStatement(const ZVBankStatement* statement);
    void updateUI();

private:
    ZVBankStatement* statement_ = nullptr;
    QBObservation validObservation_;
};
