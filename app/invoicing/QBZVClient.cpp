/*
 * Keeps a client's contact details and the set of its invoices, and sums the invoices into the
 * client's totals. Changes to the set notify observers and invalidate the amounts, which
 * computeAmounts() then works out again in the client's currency. Deleting a client detaches its
 * invoices first, and a client can also be filled from an address book card.
 */
#include "invoicing/QBZVClient.h"

#include "accounts/ZVCurrency.h"
#include "foundation/QBAddressBookPerson.h"
#include "foundation/QBImageExtensions.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceType.h"
#include "library/ZVApplicationResources.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

// Column, synchronization and archive names are spelled out separately for each field; renaming
// one would cut the field off from data already written under the old name.
QB_DEFINE_STORED_CLASS(QBZVClient, ZVAbstractClient, [](QBStoredClassBuilder<QBZVClient>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("address"), QBColumnEncoding::String}, &QBZVClient::address, &QBZVClient::setAddress)
        .synchronizedAs(QStringLiteral("Client.address"))
        .archivedAs(QStringLiteral("address"));
    c.field({QStringLiteral("phone"), QBColumnEncoding::String}, &QBZVClient::phone, &QBZVClient::setPhone)
        .synchronizedAs(QStringLiteral("Client.phone"))
        .archivedAs(QStringLiteral("phone"));
    c.field({QStringLiteral("mail"), QBColumnEncoding::String}, &QBZVClient::mail, &QBZVClient::setMail)
        .synchronizedAs(QStringLiteral("Client.mail"))
        .archivedAs(QStringLiteral("mail"));
    c.set(QStringLiteral("invoices"), &QBZVClient::invoices);
    c.creatable();
})

namespace {
// Stored rows name the class without its "QB", as QBDatabaseQuery::setClass writes it.
const bool storedNameRegistered
    = (QBDatabaseResultSet::registerStoredClassName(QStringLiteral("ZVClient"), QStringLiteral("QBZVClient")), true);
} // namespace

QBZVClient::QBZVClient() = default;
QBZVClient::~QBZVClient() = default;

QString QBZVClient::defaultName() const
{
    return QBLocalizedString(QStringLiteral("NewClient"));
}

QImage QBZVClient::defaultIcon() const
{
    return ZVTemplateImageNamed(QStringLiteral("Client"));
}

void QBZVClient::setAddress(const QString& text)
{
    setStoredValue<&QBZVClient::setAddress>(address_, text);
}

void QBZVClient::setPhone(const QString& text)
{
    setStoredValue<&QBZVClient::setPhone>(phone_, text);
}

void QBZVClient::setMail(const QString& text)
{
    setStoredValue<&QBZVClient::setMail>(mail_, text);
}

void QBZVClient::addInvoice(ZVInvoice* invoice)
{
    // A null or already known invoice changes nothing, so it causes neither a notification nor a
    // recalculation.
    if (!invoice || invoices_.contains(invoice))
        return;
    invoices_.insert(invoice);
    didChangeValueForKey(u"invoices");
    invalidateAmounts();
}

void QBZVClient::removeInvoice(ZVInvoice* invoice)
{
    // remove() returns false for an invoice that is not in the set, which covers null as well.
    if (!invoices_.remove(invoice))
        return;
    didChangeValueForKey(u"invoices");
    invalidateAmounts();
}

void QBZVClient::computeAmounts() const
{
    ZVInvoicingTotals::Values sums{};
    for (ZVInvoice* invoice : std::as_const(invoices_)) {
        // Estimates stay in the set but do not count towards the totals.
        if (invoice->type() == ZVInvoiceType::estimate())
            continue;
        // Each invoice is converted from its own currency to the client's before it is added, so
        // the sums are in one currency.
        ZVInvoicingTotals::addConverted(sums, invoice->totals(), invoice->currency(), currency());
    }
    storeTotals(sums);
}

void QBZVClient::deleteOwnedObjects(bool recordTombstone)
{
    // A copy, because detaching an invoice may take it out of invoices_, and changing a set while
    // looping over it would invalidate the iteration.
    const QSet<ZVInvoice*> invoices = invoices_;
    for (ZVInvoice* invoice : invoices)
        invoice->setClient(nullptr);
    ZVAbstractClient::deleteOwnedObjects(recordTombstone);
}

// Joins only the parts that are filled in, without blank lines or stray spaces: street "1 Main
// St", zip code "75001", city "Paris" and country "France" give three lines, the second being
// "75001 Paris". A state alone starts its line without a leading space.
QString QBZVClient::formattedAddress(const QBAddressBookAddress& address)
{
    QString text = address.street;
    if (!address.zipCode.isEmpty() || !address.city.isEmpty() || !address.state.isEmpty()) {
        if (!text.isEmpty())
            text += u'\n';
        text += address.zipCode;
        if (!address.city.isEmpty())
            text += (address.zipCode.isEmpty() ? QString() : QStringLiteral(" ")) + address.city;
        if (!address.state.isEmpty())
            text += (address.zipCode.isEmpty() && address.city.isEmpty() ? QString() : QStringLiteral(" ")) + address.state;
    }
    if (!address.country.isEmpty()) {
        if (!text.isEmpty())
            text += u'\n';
        text += address.country;
    }
    return text;
}

void QBZVClient::initializeFromRecord(const QBAddressBookPerson& person)
{
    // The card's display name, as the people picker shows it.
    QString name;
    // A company goes by its organization alone; a person by first and last name, or by whichever
    // of the two is filled in.
    if (person.isCompany)
        name = person.organization;
    else if (person.firstName.isEmpty())
        name = person.lastName;
    else
        name = person.lastName.isEmpty() ? person.firstName : person.firstName + QLatin1Char(' ') + person.lastName;
    setName(name);
    if (!person.imageData.isEmpty()) {
        // Decoded under the image helpers' allocation limit; an unreadable picture is left out.
        const QImage image = QB::imageWithData(person.imageData);
        if (!image.isNull())
            setIcon(image);
    }
    // Only the first address, phone and mail are taken, and a missing one clears the client's
    // value. A missing picture, in contrast, leaves the icon as it was.
    setAddress(person.addresses.isEmpty() ? QString() : formattedAddress(person.addresses.first()));
    setPhone(person.phones.isEmpty() ? QString() : person.phones.first());
    setMail(person.emails.isEmpty() ? QString() : person.emails.first());
}
