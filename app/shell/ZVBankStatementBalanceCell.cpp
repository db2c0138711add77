/*
 * Shows a bank statement's ending balance, right-aligned and coloured by whether the statement is
 * valid. setObjectValue swaps the statement and its observation, and updateUI redraws the text and
 * colour, both then and whenever "valid" changes.
 */
#include "ZVBankStatementBalanceCell.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBColorExtensions.h"
#include "foundation/QBCurrencyFormatter.h"

#include <QLineEdit>

ZVBankStatementBalanceCell::ZVBankStatementBalanceCell(QWidget* parent) : QBStandardTableCellView(parent)
{
    textField()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

ZVBankStatementBalanceCell::~ZVBankStatementBalanceCell() = default;

QString ZVBankStatementBalanceCell::colorNameForStatement(const ZVBankStatement* statement)
{
    return !statement || statement->isValid() ? QStringLiteral("Text") : QStringLiteral("Debit");
}

void ZVBankStatementBalanceCell::setObjectValue(QBRuntimeObject* object)
{
    // An object of another type becomes null here, and the cell then shows an empty field.
    auto* statement = dynamic_cast<ZVBankStatement*>(object);
    if (statement != statement_) {
        // The old observation ends before the pointer changes, so the former statement can no
        // longer refresh this cell. Setting the same statement again keeps the observation and
        // only redraws.
        validObservation_.reset();
        statement_ = statement;
        if (statement_)
            validObservation_ = statement_->observe(QStringLiteral("valid"),
                                                    [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                        updateUI();
                                                    });
    }
    QBStandardTableCellView::setObjectValue(object);
    updateUI();
}

void ZVBankStatementBalanceCell::updateUI()
{
    QLineEdit* field = textField();
    if (!statement_) {
        field->clear();
        return;
    }
    // A statement without an account is formatted with a null currency.
    const ZVCurrency* currency = statement_->account() ? statement_->account()->currency() : nullptr;
    field->setText(QBCurrencyFormatter::formatValue(statement_->endingBalance(), currency));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, QB::libraryColorNamed(colorNameForStatement(statement_), this));
    field->setPalette(palette);
}
