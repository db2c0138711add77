/*
 * Offers the clients of the invoice's library as choices and writes the picked one back to the
 * invoice. Clients travel as wrapped objects in a QVariant, with a wrapped null standing for no
 * client in choicesFor, currentValue and apply alike.
 */
#include "ZVInvoiceClientCell.h"

#include "invoicing/QBZVClient.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBRuntimeObject.h"

#include <QCollator>
#include <algorithm>

ZVInvoiceClientCell::ZVInvoiceClientCell(QWidget* parent) : ZVInvoicingChoiceCell(QStringLiteral("ChangeClient"), parent) {}

ZVInvoicingChoiceCell::Choices ZVInvoiceClientCell::choicesFor(const QBRuntimeObject* object) const
{
    // This entry comes first and is there even when the object is no invoice or has no library.
    Choices choices{{QBLocalizedString(QStringLiteral("NoClient")), qbWrap(nullptr)}};
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    const ZVLibrary* library = invoice ? ZVLibrary::libraryOf(invoice->databaseManager()) : nullptr;
    if (!library)
        return choices;
    QList<QBZVClient*> clients;
    // The flat list can hold nodes that are not QBZVClient; the cast drops these, and deleted
    // clients are skipped too.
    for (ZVAbstractClient* node : ZVLibraryInvoicing::of(library).flatClients())
        if (auto* client = dynamic_cast<QBZVClient*>(node); client && !client->isDeleted())
            clients << client;
    QCollator collator;
    // Digits compare as numbers, so "Client 2" comes before "Client 10". Names that compare equal,
    // such as "acme" and "Acme", keep their library order through the stable sort.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(clients.begin(), clients.end(),
                     [&](const QBZVClient* a, const QBZVClient* b) { return collator.compare(a->name(), b->name()) < 0; });
    for (QBZVClient* client : std::as_const(clients))
        choices.append({client->name(), qbWrap(client)});
    return choices;
}

QVariant ZVInvoiceClientCell::currentValue(const QBRuntimeObject* object) const
{
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    // Without a client this equals the value of the first choice.
    return qbWrap(invoice ? invoice->client() : nullptr);
}

QString ZVInvoiceClientCell::textFor(const QBRuntimeObject* object) const
{
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    // An invoice without a client shows an empty text, not the label of the "NoClient" choice.
    return invoice && invoice->client() ? invoice->client()->name() : QString();
}

void ZVInvoiceClientCell::apply(QBRuntimeObject* object, const QVariant& value) const
{
    // A null pointer stays null through the cast, so picking no client clears the invoice's
    // client.
    if (auto* invoice = dynamic_cast<ZVInvoice*>(object))
        invoice->setClient(dynamic_cast<QBZVClient*>(qbUnwrap(value)));
}
