/*
 * Builds the form that edits one or more invoices and numbers them on request. addFields ties each
 * field to a property key, and the choice fields for company, client and currency build their
 * entries from the library of the current database manager. The form's button runs generateNumber,
 * which goes over the edited objects and then refreshes the form.
 */
#include "ZVInvoiceController.h"

#include "accounts/ZVCurrency.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceType.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"
#include "platform/QBRuntimeObject.h"

#include <QCollator>

ZVInvoiceController::ZVInvoiceController(QObject* parent)
    : ZVInvoicingEditor(QStringLiteral("EditInvoicesAction"), parent)
{
}

void ZVInvoiceController::generateNumber()
{
    // The whole selection goes through one change call, in list order; objects that are not
    // invoices are passed over.
    change([this] {
        for (QBRuntimeObject* object : objects())
            if (auto* invoice = dynamic_cast<ZVInvoice*>(object))
                invoice->generateNumber();
    });
    // The numbers were set on the invoices directly, not typed into the field, so the form is
    // refreshed to show them.
    refresh();
}

void ZVInvoiceController::addFields()
{
    // Looks the library up at each call, so the lists follow a database manager that is set after
    // the fields were built. The choice callbacks below each hold their own copy of this lambda.
    const auto library = [this] { return ZVLibrary::libraryOf(databaseManager()); };
    addChoice(QStringLiteral("company"), QStringLiteral("InvoiceCompany"), [library] {
        QList<std::pair<QString, QVariant>> choices;
        if (const ZVLibrary* shown = library())
            for (ZVCompany* company : ZVLibraryInvoicing::of(shown).companies())
                choices.append({company->name(), qbWrap(company)});
        return choices;
    });
    addChoice(QStringLiteral("type"), QStringLiteral("InvoiceType"), [] {
        QList<std::pair<QString, QVariant>> choices;
        // QVariant records the static type it is given, so the cast stores each type as a const
        // QBConstant pointer; code that reads the value must ask for that same pointer type.
        for (const ZVInvoiceType* type : {ZVInvoiceType::estimate(), ZVInvoiceType::invoice(), ZVInvoiceType::creditNote()})
            choices.append({type->description(), QVariant::fromValue(static_cast<const QBConstant*>(type))});
        return choices;
    });
    addText(QStringLiteral("number"), QStringLiteral("InvoiceNumber"));
    addButton(QStringLiteral("generateNumber"), QStringLiteral("GenerateInvoiceNumber"), [this] { generateNumber(); });
    addDate(QStringLiteral("date"), QStringLiteral("InvoiceDate"));
    addDate(QStringLiteral("dueDate"), QStringLiteral("InvoiceDueDate"));
    addText(QStringLiteral("title"), QStringLiteral("InvoiceTitle"));
    addText(QStringLiteral("comment"), QStringLiteral("InvoiceComment"));
    addChoice(
        QStringLiteral("client"), QStringLiteral("InvoiceClient"),
        [library] {
            QList<std::pair<QString, QVariant>> choices;
            const ZVLibrary* shown = library();
            if (!shown)
                return choices;
            QList<QBZVClient*> clients;
            // The flat list is typed by the abstract base, so nodes that are not a QBZVClient are
            // dropped here along with deleted clients.
            for (ZVAbstractClient* node : ZVLibraryInvoicing::of(shown).flatClients())
                if (auto* client = dynamic_cast<QBZVClient*>(node); client && !client->isDeleted())
                    clients << client;
            // Numeric mode puts "Client 2" before "Client 10", and case is ignored. Names that
            // compare equal, such as "Acme" and "ACME", keep their order from the flat list
            // because the sort is stable.
            QCollator collator;
            collator.setNumericMode(true);
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::stable_sort(clients.begin(), clients.end(), [&](const QBZVClient* a, const QBZVClient* b) {
                return collator.compare(a->name(), b->name()) < 0;
            });
            for (QBZVClient* client : std::as_const(clients))
                choices.append({client->name(), qbWrap(client)});
            return choices;
        },
        QStringLiteral("NoClient"));
    addChoice(QStringLiteral("currency"), QStringLiteral("InvoiceCurrency"), [library] {
        QList<std::pair<QString, QVariant>> choices;
        if (const ZVLibrary* shown = library())
            for (ZVCurrency* currency : shown->currencies())
                choices.append({currency->code(), qbWrap(currency)});
        return choices;
    });
    addDecimal(QStringLiteral("discount"), QStringLiteral("InvoiceDiscount"));
}
