/*
 * Connects the currency choice cell to clients and groups: it lists the currencies of the library,
 * reads the row's current one and writes the picked one back. Each method casts the row's object
 * first, so an object of another kind gives no choices and an empty text, and is not changed.
 */
#include "ZVClientCurrencyCell.h"

#include "accounts/ZVCurrency.h"
#include "invoicing/ZVAbstractClient.h"
#include "library/ZVLibrary.h"
#include "platform/QBRuntimeObject.h"

ZVClientCurrencyCell::ZVClientCurrencyCell(QWidget* parent) : ZVInvoicingChoiceCell(QStringLiteral("ChangeCurrency"), parent)
{
}

ZVInvoicingChoiceCell::Choices ZVClientCurrencyCell::choicesFor(const QBRuntimeObject* object) const
{
    Choices choices;
    const auto* client = dynamic_cast<const ZVAbstractClient*>(object);
    // The library is reached through the client's own database manager. Deleted currencies are
    // left out of the choices.
    if (const ZVLibrary* library = client ? ZVLibrary::libraryOf(client->databaseManager()) : nullptr)
        for (ZVCurrency* currency : library->currencies())
            if (!currency->isDeleted())
                choices.append({currency->code(), qbWrap(currency)});
    return choices;
}

QVariant ZVClientCurrencyCell::currentValue(const QBRuntimeObject* object) const
{
    const auto* client = dynamic_cast<const ZVAbstractClient*>(object);
    return qbWrap(client ? client->currency() : nullptr);
}

QString ZVClientCurrencyCell::textFor(const QBRuntimeObject* object) const
{
    const auto* client = dynamic_cast<const ZVAbstractClient*>(object);
    return client && client->currency() ? client->currency()->code() : QString();
}

void ZVClientCurrencyCell::apply(QBRuntimeObject* object, const QVariant& value) const
{
    auto* client = dynamic_cast<ZVAbstractClient*>(object);
    // A value that is no currency is ignored, so an empty choice cannot clear the currency.
    if (auto* currency = dynamic_cast<ZVCurrency*>(qbUnwrap(value)); client && currency)
        client->setCurrency(currency);
}
