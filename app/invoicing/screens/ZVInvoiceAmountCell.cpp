/*
 * Turns the value at a key path into cell text, choosing the format by the value's type: short
 * date, currency amount or plain string. The static textFor does the work without a widget, and
 * setObjectValue puts its result into the text field.
 */
#include "ZVInvoiceAmountCell.h"

#include "accounts/ZVCurrency.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateFormatter.h"
#include "invoicing/ZVAbstractClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "platform/QBDecimal.h"

#include <QLineEdit>

ZVInvoiceAmountCell::ZVInvoiceAmountCell(const QString& keyPath, QWidget* parent)
    : QBStandardTableCellView(parent), keyPath_(keyPath)
{
    // Alignment is fixed here by the key path, not by the value: the two date paths go left and
    // any other path goes right.
    textField()->setAlignment(keyPath == QStringLiteral("date") || keyPath == QStringLiteral("dueDate")
                                  ? Qt::AlignLeft | Qt::AlignVCenter
                                  : Qt::AlignRight | Qt::AlignVCenter);
}

QString ZVInvoiceAmountCell::textFor(const QBRuntimeObject* object, const QString& keyPath)
{
    if (!object)
        return {};
    const QVariant value = object->valueForKeyPath(keyPath);
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return QBDateFormatter::formatDate(value.toDateTime(), QBDateFormatter::ShortStyle);
    // The exact type is compared, so a plain integer or a string is shown as it is, without a
    // currency.
    if (value.metaType() != QMetaType::fromType<QBDecimal>())
        return value.toString();
    const QBDecimal amount = value.value<QBDecimal>();
    // Not-a-number leaves the cell blank, while zero is still formatted as an amount.
    if (amount.isNaN())
        return {};
    // Stays null for an object of another class and for an item without an invoice.
    const ZVCurrency* currency = nullptr;
    if (const auto* invoice = dynamic_cast<const ZVInvoice*>(object))
        currency = invoice->currency();
    else if (const auto* item = dynamic_cast<const ZVInvoiceItem*>(object))
        currency = item->invoice() ? item->invoice()->currency() : nullptr;
    else if (const auto* company = dynamic_cast<const ZVCompany*>(object))
        currency = company->currency();
    else if (const auto* client = dynamic_cast<const ZVAbstractClient*>(object))
        currency = client->currency();
    return QBCurrencyFormatter::formatValue(amount, currency);
}

void ZVInvoiceAmountCell::setObjectValue(QBRuntimeObject* object)
{
    QBStandardTableCellView::setObjectValue(object);
    // Set after the base call so that this text is the one that stays. A null object gives an
    // empty text, which clears what a reused cell showed for its former row.
    textField()->setText(textFor(object, keyPath_));
}
