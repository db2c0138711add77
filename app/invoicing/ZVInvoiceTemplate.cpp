/*
 * Renders an invoice as HTML and manages the template as a stored, uniquely named member of the
 * library. Rendering turns the invoice, its company, client, tax lines and items into nested
 * variable maps, then runs the template text over them in an engine made for that one call. The
 * list position is written by the library's list operations, with -1 for a template taken out, and
 * deletion relies on that value. Names pass through a uniqueness step except during plain loading,
 * undo and redo.
 */
#include "invoicing/ZVInvoiceTemplate.h"

#include <QFile>

#include <cmath>

#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBImageExtensions.h"
#include "foundation/QBPercentageFormatter.h"
#include "foundation/QBStringExtensions.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceType.h"
#include "invoicing/ZVInvoicingLogging.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "invoicing/ZVTemplateEngine.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

// The index is archived but, unlike the name and content, has no synchronized key: the order is
// compared for the library's list as a whole, in ZVLibraryInvoicing::compareCollectionsAfter.
QB_DEFINE_STORED_CLASS(ZVInvoiceTemplate, QBDatabaseObject, [](QBStoredClassBuilder<ZVInvoiceTemplate>& c) {
    c.table(QStringLiteral("ZVInvoiceTemplate"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.synchronizationPriority(72);
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVInvoiceTemplate::index, &ZVInvoiceTemplate::setIndex)
        .archivedAs(QStringLiteral("index"));
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &ZVInvoiceTemplate::name, &ZVInvoiceTemplate::setName)
        .synchronizedAs(QStringLiteral("InvoiceTemplate.name"))
        .archivedAs(QStringLiteral("name"));
    c.field({QStringLiteral("content"), QBColumnEncoding::String}, &ZVInvoiceTemplate::content,
            &ZVInvoiceTemplate::setContent)
        .synchronizedAs(QStringLiteral("InvoiceTemplate.content"))
        .archivedAs(QStringLiteral("content"));
    c.creatable();
})

namespace {

// Escapes before wrapping, so the engine receives text whose HTML characters, such as an ampersand
// in a client's name, are already encoded.
QVariant escaped(const QString& text)
{
    return ZVTemplateEngine::safeText(QB::stringForEmbeddingInHTML(text));
}

// An empty text leaves the key out altogether, so the template sees a missing variable instead of
// a blank one.
void insertEscapedWhenSet(QVariantMap& map, const QString& key, const QString& text)
{
    if (!text.isEmpty())
        map.insert(key, escaped(text));
}

QString percentage(const QBDecimal& value)
{
    return QBPercentageFormatter::formatValue(value, 2);
}

QVariantMap companyVariables(const ZVCompany* company)
{
    QVariantMap map;
    if (!company)
        return map;
    insertEscapedWhenSet(map, QStringLiteral("name"), company->name());
    const QImage& logo = company->logo();
    if (!logo.isNull() && logo.width() > 0 && logo.height() > 0) {
        // Sizes are in points, pixels divided by the device pixel ratio: a 600 by 300 pixel logo
        // at ratio 2 measures 300 by 150. The check above keeps the later division from meeting a
        // zero width.
        const QSizeF points = logo.deviceIndependentSize();
        const double width = std::min(std::round(points.width()), 100.0);
        map.insert(QStringLiteral("logo"), QString::fromLatin1(QBImagePNGRepresentation(logo).toBase64()));
        map.insert(QStringLiteral("logoWidth"), qlonglong(width));
        // The height follows the width, which is capped at 100, and is rounded up: 300 by 150
        // gives 100 by 50, while 250 by 101 gives 40.4 and so 41. Subtracting 1e-9 stops a tiny
        // floating-point excess on a whole number from adding one more.
        map.insert(QStringLiteral("logoHeight"), qlonglong(std::ceil(width * points.height() / points.width() - 1e-9)));
    }
    insertEscapedWhenSet(map, QStringLiteral("identificationNumber"), company->identificationNumber());
    insertEscapedWhenSet(map, QStringLiteral("taxesNumber"), company->taxesNumber());
    insertEscapedWhenSet(map, QStringLiteral("address"), company->address());
    insertEscapedWhenSet(map, QStringLiteral("phone"), company->phone());
    insertEscapedWhenSet(map, QStringLiteral("mail"), company->mail());
    insertEscapedWhenSet(map, QStringLiteral("webSite"), company->webSite());
    return map;
}

// The name is put in even when empty, unlike the other fields, so a template finds it whenever
// there is a client; a null client gives an empty map.
QVariantMap clientVariables(const QBZVClient* client)
{
    QVariantMap map;
    if (!client)
        return map;
    map.insert(QStringLiteral("name"), escaped(client->name()));
    insertEscapedWhenSet(map, QStringLiteral("address"), client->address());
    insertEscapedWhenSet(map, QStringLiteral("phone"), client->phone());
    insertEscapedWhenSet(map, QStringLiteral("mail"), client->mail());
    return map;
}

// Needs a non-null item. Optional decimals use not-a-number for absent, and their keys are then
// left out; the three totals are inserted without that test.
QVariantMap itemVariables(const ZVInvoiceItem* item, const QBCurrencyProtocol* currency)
{
    QVariantMap map;
    map.insert(QStringLiteral("title"), escaped(item->title()));
    insertEscapedWhenSet(map, QStringLiteral("details"), item->details());
    if (!item->amount().isNaN())
        map.insert(QStringLiteral("amount"), QBCurrencyFormatter::formatValue(item->amount(), currency));
    map.insert(QStringLiteral("amountIncludesTaxes"), item->amountIncludesTaxes());
    if (!item->quantity().isNaN())
        map.insert(QStringLiteral("quantity"), QVariant::fromValue(item->quantity()));
    insertEscapedWhenSet(map, QStringLiteral("taxesName"), item->taxesName());
    if (!item->taxesRate().isNaN())
        map.insert(QStringLiteral("taxesRate"), percentage(item->taxesRate()));
    insertEscapedWhenSet(map, QStringLiteral("taxesCategory"), item->taxesCategory());
    map.insert(QStringLiteral("totalWithoutTaxes"), QBCurrencyFormatter::formatValue(item->totalWithoutTaxes(), currency));
    map.insert(QStringLiteral("taxes"), QBCurrencyFormatter::formatValue(item->taxes(), currency));
    map.insert(QStringLiteral("total"), QBCurrencyFormatter::formatValue(item->total(), currency));
    map.insert(QStringLiteral("free"), item->isFree());
    if (const ZVCategory* category = item->category())
        map.insert(QStringLiteral("category"), escaped(category->fullName()));
    return map;
}

} // namespace

ZVInvoiceTemplate::ZVInvoiceTemplate() = default;
ZVInvoiceTemplate::~ZVInvoiceTemplate() = default;

// The empty name makes setName start from the localised default. When the resource cannot be read
// the template is still created, with its content left as it was and a warning logged.
void ZVInvoiceTemplate::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    setName(QString());
    QFile resource(DefaultTemplatePath);
    if (resource.open(QIODevice::ReadOnly))
        setContent(QString::fromUtf8(resource.readAll()));
    else
        qCWarning(lcZVInvoicing) << "Cannot read the default invoice template" << DefaultTemplatePath;
}

// Does nothing for an equal index, so renumbering the list leaves unmoved templates unmodified.
// While values are being loaded the change is announced but not counted as a modification.
void ZVInvoiceTemplate::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    if (!isLoadingValues())
        addModification();
}

void ZVInvoiceTemplate::setName(const QString& name)
{
    // Read, copied, undone and redone names are kept as they were.
    if ((isLoadingValues() && !isBeingImported()) || ZVModelSupport::isUndoingOrRedoing(this)) {
        setStoredValue<&ZVInvoiceTemplate::setName>(name_, name);
        return;
    }
    const QString candidate = name.isEmpty() ? QBLocalizedString(QStringLiteral("NewInvoiceTemplate")) : name;
    QStringList others;
    if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager())) {
        for (const QBDatabaseObject* object : ZVLibraryInvoicing::of(library).invoiceTemplates()) {
            const auto* other = dynamic_cast<const ZVInvoiceTemplate*>(object);
            // This template's own name is left out, otherwise setting the same name again would
            // clash with itself. Without a library the list stays empty and there is nothing to
            // clash with.
            if (other && other != this)
                others.append(other->name());
        }
    }
    // The pattern splits off a trailing number: "Draft 2" is read as "Draft" and 2, and the format
    // joins a base and a number with a space.
    setStoredValue<&ZVInvoiceTemplate::setName>(
        name_, QB::uniqueValue(others, candidate, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)")));
}

void ZVInvoiceTemplate::setContent(const QString& content)
{
    setStoredValue<&ZVInvoiceTemplate::setContent>(content_, content);
}

// A null invoice gives an empty map. Money values share the invoice's currency, items included,
// while the due date and the discount appear only when set.
QVariantMap ZVInvoiceTemplate::variablesForInvoice(ZVInvoice* invoice)
{
    QVariantMap variables;
    if (!invoice)
        return variables;
    const QBCurrencyProtocol* currency = invoice->currency();
    const auto money = [currency](const QBDecimal& value) { return QBCurrencyFormatter::formatValue(value, currency); };
    variables.insert(QStringLiteral("company"), companyVariables(invoice->company()));
    variables.insert(QStringLiteral("type"), invoice->type() ? invoice->type()->description() : QString());
    variables.insert(QStringLiteral("number"), escaped(invoice->number()));
    variables.insert(QStringLiteral("date"), invoice->date());
    if (invoice->dueDate().isValid())
        variables.insert(QStringLiteral("dueDate"), invoice->dueDate());
    variables.insert(QStringLiteral("title"), escaped(invoice->title()));
    insertEscapedWhenSet(variables, QStringLiteral("comment"), invoice->comment());
    variables.insert(QStringLiteral("client"), clientVariables(invoice->client()));
    if (!invoice->discount().isNaN())
        variables.insert(QStringLiteral("discount"), percentage(invoice->discount()));
    variables.insert(QStringLiteral("amountWithoutTaxes"), money(invoice->amountWithoutTaxes()));
    variables.insert(QStringLiteral("taxes"), money(invoice->taxes()));
    QVariantList lines;
    for (const ZVInvoiceTaxLine& line : invoice->taxesDetails()) {
        QVariantMap map;
        // Tests for null, not empty: a name that is an empty string still gets its key.
        if (!line.name.isNull())
            map.insert(QStringLiteral("name"), line.name);
        map.insert(QStringLiteral("rate"), percentage(line.rate));
        map.insert(QStringLiteral("amount"), money(line.amount));
        lines.append(map);
    }
    variables.insert(QStringLiteral("taxesDetails"), lines);
    variables.insert(QStringLiteral("amount"), money(invoice->amount()));
    QVariantList items;
    for (const ZVInvoiceItem* item : invoice->items())
        items.append(itemVariables(item, currency));
    variables.insert(QStringLiteral("items"), items);
    return variables;
}

QString ZVInvoiceTemplate::contentForInvoice(ZVInvoice* invoice)
{
    const QVariantMap variables = variablesForInvoice(invoice);
    ZVTemplateEngine engine;
    engine.setErrorHandler(
        [this](const ZVTemplateError& error, bool continuing) { templateEngineEncounteredError(error, continuing); });
    return engine.processTemplate(content_, variables);
}

QString ZVInvoiceTemplate::contentForInvoice(ZVInvoice* invoice,
                                             const std::function<void(const ZVTemplateError&, bool)>& handler)
{
    const QVariantMap variables = variablesForInvoice(invoice);
    ZVTemplateEngine engine;
    // The handler is captured by reference, which holds because the engine is local and gone
    // before this call returns. An error is logged first, then handed on unless the function is
    // empty.
    engine.setErrorHandler([this, &handler](const ZVTemplateError& error, bool continuing) {
        templateEngineEncounteredError(error, continuing);
        if (handler)
            handler(error, continuing);
    });
    return engine.processTemplate(content_, variables);
}

void ZVInvoiceTemplate::templateEngineEncounteredError(const ZVTemplateError& error, bool continuing) const
{
    Q_UNUSED(continuing);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the template's name
    // is left as text.
    qCWarning(lcZVInvoicing).noquote()
        << QStringLiteral("Error while processing invoice template %1 : %2").arg(name_, error.localizedDescription());
}

QString ZVInvoiceTemplate::synchronizationDescription() const
{
    return ZVModelSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("InvoiceTemplate")), {name_});
}

void ZVInvoiceTemplate::deleteOwnedObjects(bool recordTombstone)
{
    // An index of -1 marks a template already out of the list. One that was never listed still has
    // the initial 0 and gets through, but removeInvoiceTemplates does nothing when it finds no
    // position.
    if (index_ >= 0) {
        if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            ZVLibraryInvoicing::of(library).removeInvoiceTemplates({this});
    }
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

// The base class copies the values first; what follows is for imports only, where the copied name
// must be made unique and the template placed in the receiving library's list.
void ZVInvoiceTemplate::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* other = dynamic_cast<const ZVInvoiceTemplate*>(&source);
    if (!other || !isBeingImported())
        return;
    const QString importedName = other->name_;
    // Emptied directly, without going through the setter, so that setName starts from no name and
    // not from the copied one.
    name_.clear();
    setName(importedName);
    ZVLibrary* target = ZVLibrary::libraryOf(databaseManager());
    const ZVLibrary* origin = ZVLibrary::libraryOf(other->databaseManager());
    if (target)
        ZVLibraryInvoicing::of(target).insertInvoiceTemplateKeepingOrder(this, origin ? ZVModelSupport::IDsOf(ZVLibraryInvoicing::of(origin).invoiceTemplates())
                                                               : QStringList());
}
