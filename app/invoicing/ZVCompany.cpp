/*
 * Keeps a company's contact fields, the counter for its invoice numbers and the totals over its
 * invoices. Plain text fields are stored through the shared setText, while name, logo and currency
 * are adjusted first unless stored values are being loaded. Adding or removing an invoice clears
 * the cached totals, and the next read computes them again. On deletion the company leaves the
 * library's list, and its invoices pass to the first company that remains.
 */
#include "invoicing/ZVCompany.h"

#include <QSizeF>

#include "accounts/ZVCurrency.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBImageExtensions.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceType.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVCompany, QBDatabaseObject, [](QBStoredClassBuilder<ZVCompany>& c) {
    c.table(QStringLiteral("ZVCompany"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.synchronizationPriority(50);
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVCompany::index, &ZVCompany::setIndex)
        .archivedAs(QStringLiteral("index"));
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &ZVCompany::name, &ZVCompany::setName)
        .synchronizedAs(QStringLiteral("Company.name"))
        .archivedAs(QStringLiteral("name"));
    c.field({QStringLiteral("logo"), QBColumnEncoding::Image}, &ZVCompany::logo, &ZVCompany::setLogo)
        .synchronizedAs(QStringLiteral("Company.logo"))
        .archivedAs(QStringLiteral("logo"));
    // One name serves as column and archive key and, with a prefix, as synchronization key:
    // "phone" gives "phone" and "Company.phone". Changing a name here therefore changes all three
    // formats at once.
    const auto text = [&c](const char* column, const QString& (ZVCompany::*getter)() const,
                           void (ZVCompany::*setter)(const QString&)) {
        const QString name = QString::fromLatin1(column);
        c.field({name, QBColumnEncoding::String}, getter, setter)
            .synchronizedAs(QStringLiteral("Company.") + name)
            .archivedAs(name);
    };
    text("identificationNumber", &ZVCompany::identificationNumber, &ZVCompany::setIdentificationNumber);
    text("taxesNumber", &ZVCompany::taxesNumber, &ZVCompany::setTaxesNumber);
    text("address", &ZVCompany::address, &ZVCompany::setAddress);
    text("phone", &ZVCompany::phone, &ZVCompany::setPhone);
    text("mail", &ZVCompany::mail, &ZVCompany::setMail);
    text("webSite", &ZVCompany::webSite, &ZVCompany::setWebSite);
    text("nextInvoiceNumber", &ZVCompany::nextInvoiceNumber, &ZVCompany::setNextInvoiceNumber);
    c.field({QStringLiteral("currency"), QBColumnEncoding::Reference}, &ZVCompany::currency, &ZVCompany::setCurrency)
        .synchronizedAs(QStringLiteral("Company.currency"))
        .archivedAs(QStringLiteral("currency"));
    c.set(QStringLiteral("invoices"), &ZVCompany::invoices);
    const QStringList totalsKeys = ZVInvoicingTotals::keys();
    c.property(QStringLiteral("amountWithoutTaxes"), &ZVCompany::amountWithoutTaxes);
    c.property(QStringLiteral("amount"), &ZVCompany::amount);
    c.property(QStringLiteral("paidAmountWithoutTaxes"), &ZVCompany::paidAmountWithoutTaxes);
    c.property(QStringLiteral("paidAmount"), &ZVCompany::paidAmount);
    c.property(QStringLiteral("plannedPaidAmountWithoutTaxes"), &ZVCompany::plannedPaidAmountWithoutTaxes);
    c.property(QStringLiteral("plannedPaidAmount"), &ZVCompany::plannedPaidAmount);
    c.property(QStringLiteral("remainingAmountWithoutTaxes"), &ZVCompany::remainingAmountWithoutTaxes)
        .dependsOn({QStringLiteral("amountWithoutTaxes"), QStringLiteral("paidAmountWithoutTaxes")});
    c.property(QStringLiteral("remainingAmount"), &ZVCompany::remainingAmount)
        .dependsOn({QStringLiteral("amount"), QStringLiteral("paidAmount")});
    c.property(QStringLiteral("progress"), &ZVCompany::progress)
        .dependsOn({QStringLiteral("amount"), QStringLiteral("paidAmount")});
    c.property(QStringLiteral("plannedProgress"), &ZVCompany::plannedProgress)
        .dependsOn({QStringLiteral("amount"), QStringLiteral("plannedPaidAmount")});
    c.creatable();
})

namespace {

// The text plus one, as a run of decimal digits of any length.
QString incremented(const QString& digits)
{
    QString result = digits;
    // The carry runs from the right: in "1299" both nines turn to zero and the 2 becomes 3, giving
    // "1300".
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (result[i] != u'9') {
            result[i] = QChar(result[i].unicode() + 1);
            return result;
        }
        result[i] = u'0';
    }
    // Reached when no digit could take the carry: "999" has become "000" and now gets its new
    // first digit, "1000".
    return QStringLiteral("1") + result;
}

// The text minus one, for a run of digits above zero (leading zeros dropped).
QString decremented(const QString& digits)
{
    QString result = digits;
    // The borrow runs from the right: "100" turns into "099", and the leading zero is dropped
    // below. A text of zeros would wrap to nines, so the caller must keep zero out.
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (result[i] != u'0') {
            result[i] = QChar(result[i].unicode() - 1);
            break;
        }
        result[i] = u'9';
    }
    while (result.size() > 1 && result.front() == u'0')
        result.remove(0, 1);
    return result;
}

bool isZero(const QString& digits)
{
    for (const QChar c : digits) {
        if (c != u'0')
            return false;
    }
    return true;
}

// What "%0*ld" prints for the number read from the text's start plus one,
// without its 64-bit limit: the digits are counted on as text.
QString nextNumber(const QString& number)
{
    // The width covers the whole text, with spaces, sign and whatever follows the digits, so "12A"
    // becomes "013".
    const qsizetype width = number.size();
    qsizetype at = 0;
    while (at < number.size() && number[at].isSpace() && number[at].unicode() < 128)
        ++at;
    bool negative = false;
    if (at < number.size() && (number[at] == u'-' || number[at] == u'+')) {
        negative = number[at] == u'-';
        ++at;
    }
    QString digits;
    // Reading stops at the first character that is no digit. "A7" therefore yields no digits and
    // counts as zero, which gives "01".
    while (at < number.size() && number[at] >= u'0' && number[at] <= u'9')
        digits.append(number[at++]);
    // "-0" is treated as plain zero and counts up; it must not reach decremented, which needs a
    // number above zero.
    if (digits.isEmpty() || isZero(digits))
        negative = false;
    if (digits.isEmpty())
        digits = QStringLiteral("0");
    QString value;
    if (!negative) {
        value = incremented(digits);
        while (value.size() > 1 && value.front() == u'0')
            value.remove(0, 1);
    } else {
        // A negative number moves toward zero, so its digits count down: "-05" gives "-04", and
        // "-1" gives "00" with the minus dropped.
        value = decremented(digits);
        negative = !isZero(value);
    }
    // The width is a minimum: "0000001" gives "2" behind six zeros, while "99" gives "100" and
    // grows by one character.
    const qsizetype padding = width - value.size() - (negative ? 1 : 0);
    return (negative ? QStringLiteral("-") : QString()) + QString(std::max<qsizetype>(padding, 0), u'0') + value;
}

} // namespace

ZVCompany::ZVCompany() = default;
ZVCompany::~ZVCompany() = default;

void ZVCompany::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    setName(QString());
    // Seven digits wide; nextNumber keeps this width until "9999999" is followed by "10000000".
    nextInvoiceNumber_ = QStringLiteral("0000001");
    setCurrency(nullptr);
}

// Unlike the other setters, this one does not go through setStoredValue. In deleteOwnedObjects an
// index of zero or more decides whether the library is asked to drop the company from its list.
void ZVCompany::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

void ZVCompany::setName(const QString& name)
{
    // Read, copied, undone and redone names are kept as they were.
    if ((isLoadingValues() && !isBeingImported()) || ZVModelSupport::isUndoingOrRedoing(this)) {
        setStoredValue<&ZVCompany::setName>(name_, name);
        return;
    }
    setStoredValue<&ZVCompany::setName>(name_, uniqueName(name));
}

// The company itself is left out of the comparison, or setting its present name again would clash
// with itself. Without a library there is nothing to compare with.
QString ZVCompany::uniqueName(const QString& name) const
{
    const QString candidate = name.isEmpty() ? QBLocalizedString(QStringLiteral("NewCompany")) : name;
    QStringList others;
    if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager())) {
        for (const ZVCompany* company : ZVLibraryInvoicing::of(library).companies()) {
            if (company != this)
                others.append(company->name());
        }
    }
    return QB::uniqueValue(others, candidate, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
}

void ZVCompany::setLogo(const QImage& logo)
{
    QImage fitted = logo;
    if (!isLoadingValues() && !logo.isNull()) {
        // The limit is measured in points, not pixels: an image 400 pixels wide with a device
        // pixel ratio of 2 counts as 200.
        const QSizeF points = logo.deviceIndependentSize();
        if (points.width() > LogoMaxSize || points.height() > LogoMaxSize) {
            // The scale is set for the resize and goes back to 0 afterwards; a return placed
            // between the two calls would leave it in force.
            QBGraphicsSetImageScale(LogoScale);
            fitted = QB::resizedImageWithMaxSize(logo, QSizeF(LogoMaxSize, LogoMaxSize), LogoScale);
            QBGraphicsSetImageScale(0);
        }
    }
    setStoredValue<&ZVCompany::setLogo>(logo_, fitted);
}

// The template argument must be the setter that makes the call, since it tells setStoredValue
// which property changes.
template <auto Setter>
void ZVCompany::setText(QString& field, const QString& text)
{
    setStoredValue<Setter>(field, text);
}

void ZVCompany::setIdentificationNumber(const QString& text)
{
    setText<&ZVCompany::setIdentificationNumber>(identificationNumber_, text);
}

void ZVCompany::setTaxesNumber(const QString& text)
{
    setText<&ZVCompany::setTaxesNumber>(taxesNumber_, text);
}

void ZVCompany::setAddress(const QString& text)
{
    setText<&ZVCompany::setAddress>(address_, text);
}

void ZVCompany::setPhone(const QString& text)
{
    setText<&ZVCompany::setPhone>(phone_, text);
}

void ZVCompany::setMail(const QString& text)
{
    setText<&ZVCompany::setMail>(mail_, text);
}

void ZVCompany::setWebSite(const QString& text)
{
    setText<&ZVCompany::setWebSite>(webSite_, text);
}

void ZVCompany::setNextInvoiceNumber(const QString& text)
{
    setText<&ZVCompany::setNextInvoiceNumber>(nextInvoiceNumber_, text);
}

// Null becomes the library's first currency, except while stored values are read or copied, when
// it is kept. The totals are converted to this currency, so a change clears them.
void ZVCompany::setCurrency(ZVCurrency* currency)
{
    if (!currency && (!isLoadingValues() || isBeingImported())) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    if (setStoredValue<&ZVCompany::setCurrency>(currency_, currency))
        invalidateAmounts();
}

// Hands out the current number and advances the counter: "0000001" is returned and "0000002" is
// stored. A call uses up a number, so call it once per invoice. A null counter gives a null number
// and stays null.
QString ZVCompany::generateInvoiceNumber()
{
    const QString number = nextInvoiceNumber_;
    if (number.isNull())
        return QString();
    setNextInvoiceNumber(nextNumber(number));
    return number;
}

void ZVCompany::addInvoice(ZVInvoice* invoice)
{
    if (!invoice || invoices_.contains(invoice))
        return;
    invoices_.insert(invoice);
    didChangeValueForKey(u"invoices");
    invalidateAmounts();
}

void ZVCompany::removeInvoice(ZVInvoice* invoice)
{
    if (!invoices_.remove(invoice))
        return;
    didChangeValueForKey(u"invoices");
    invalidateAmounts();
}

QBDecimal ZVCompany::total(ZVInvoicingTotals::Kind kind) const
{
    if (!totals_.isComputed())
        computeAmounts();
    return totals_.values()[kind];
}

void ZVCompany::computeAmounts() const
{
    ZVInvoicingTotals::Values sums{};
    for (ZVInvoice* invoice : std::as_const(invoices_)) {
        // Estimates stay out of the totals: an invoice of 100 and an estimate of 50 make 100. A
        // change of an invoice's type therefore has to clear these totals too.
        if (invoice->type() == ZVInvoiceType::estimate())
            continue;
        ZVInvoicingTotals::addConverted(sums, invoice->totals(), invoice->currency(), currency_);
    }
    totals_.store(sums);
}

void ZVCompany::invalidateAmounts()
{
    totals_.clear(this);
}

QBDecimal ZVCompany::remainingAmountWithoutTaxes() const
{
    return amountWithoutTaxes().decimalNumberBySubtracting(paidAmountWithoutTaxes(), currency_);
}

QBDecimal ZVCompany::remainingAmount() const
{
    return amount().decimalNumberBySubtracting(paidAmount(), currency_);
}

double ZVCompany::progress() const
{
    return ZVInvoicingTotals::ratio(paidAmount(), amount());
}

double ZVCompany::plannedProgress() const
{
    return ZVInvoicingTotals::ratio(plannedPaidAmount(), amount());
}

QString ZVCompany::synchronizationDescription() const
{
    return ZVModelSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Company")), {name_});
}

void ZVCompany::deleteOwnedObjects(bool recordTombstone)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    // Leaving the list comes first, so that the heir picked next is not this company.
    if (library && index_ >= 0)
        ZVLibraryInvoicing::of(library).removeCompanies({this});
    ZVCompany* heir = library && !ZVLibraryInvoicing::of(library).companies().isEmpty() ? ZVLibraryInvoicing::of(library).companies().first() : nullptr;
    // The walk uses a copy, as handing over an invoice may change invoices_. With no other company
    // left, the heir is null.
    const QSet<ZVInvoice*> invoices = invoices_;
    for (ZVInvoice* invoice : invoices)
        invoice->setCompany(heir);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void ZVCompany::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* company = dynamic_cast<const ZVCompany*>(&source);
    if (!company || !isBeingImported())
        return;
    // An import names itself and takes its currency through the setters, then
    // joins the list where it keeps the other copy's order.
    const QString importedName = company->name_;
    // The base may have copied the source's name into name_ already. Clearing it lets setName
    // start from an empty value, so the unique name is stored as a change.
    name_.clear();
    setName(importedName);
    // A currency whose ID is not found here arrives as null, and setCurrency then takes the
    // library's first one.
    setCurrency(company->currency_ ? databaseManager()->objectWithID<ZVCurrency>(company->currency_->ID()) : nullptr);
    ZVLibrary* target = ZVLibrary::libraryOf(databaseManager());
    const ZVLibrary* origin = ZVLibrary::libraryOf(company->databaseManager());
    if (target)
        ZVLibraryInvoicing::of(target).insertCompanyKeepingOrder(this, origin ? ZVModelSupport::IDsOf(ZVLibraryInvoicing::of(origin).companies()) : QStringList());
}

void ZVCompany::initWithCoder(QBKeyedUnarchiver& coder)
{
    // The base has to decode name_ first, since uniqueName takes it as input. The result is
    // written directly, not through setName, which keeps names unchanged while values are loading.
    QBDatabaseObject::initWithCoder(coder);
    // A pasted company is named anew among this document's companies.
    name_ = uniqueName(name_);
}
