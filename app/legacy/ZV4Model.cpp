/*
 * Converts the v4 document objects to and from keyed archives. Writing uses one current set of
 * keys, while reading also accepts older ones, so an old archive that is read and written again
 * comes out in the current form. Encoders and decoders call their base class first, and then
 * handle their own fields under matching keys. Bad data takes one of two paths: a value of the
 * wrong type marks the coder as failed, while a missing key or an undecodable icon falls back to a
 * default. Decoders return nothing, so a failure shows only in the coder's state.
 */
#include "legacy/ZV4Model.h"

#include "legacy/ZV4Logging.h"
#include "legacy/ZV4ObjectsManager.h"

#include "foundation/QBStringExtensions.h"
#include "platform/QBClass.h"
#include "foundation/QBClock.h"
#include "platform/QBKeyedUnarchiver.h"

#include <QBuffer>

// Registers a class under its runtime name and marks it creatable. The second argument has to
// repeat the direct base class declared in the header.
#define ZV4_DEFINE(Class, Super)                                                                                       \
    QB_DEFINE_RUNTIME_CLASS(Class, Super, [](QBClassBuilder<Class>& c) { c.creatable(); })

ZV4_DEFINE(ZV4OperationType, ZV4Object)
ZV4_DEFINE(ZV4OperationTypesGroup, ZV4OperationType)
ZV4_DEFINE(ZV4Currency, ZV4Object)
ZV4_DEFINE(ZV4Checkbook, ZV4Object)
ZV4_DEFINE(ZV4CreditCard, ZV4Object)
ZV4_DEFINE(ZV4Account, ZV4Object)
ZV4_DEFINE(ZV4AccountsGroup, ZV4Account)
ZV4_DEFINE(ZV4Person, ZV4Account)
ZV4_DEFINE(ZV4PeopleGroup, ZV4Person)
ZV4_DEFINE(ZV4TypePart, ZV4Object)
ZV4_DEFINE(ZV4Part, ZV4Object)
ZV4_DEFINE(ZV4Operation, ZV4Object)
ZV4_DEFINE(ZV4BudgetPart, ZV4Object)
ZV4_DEFINE(ZV4Budget, ZV4Object)
ZV4_DEFINE(ZV4BudgetsGroup, ZV4Budget)

// Archive keys as static texts: decoding looks up tens per object.
using namespace Qt::StringLiterals;

namespace {

// Builds the key at run time for helpers that receive its name as a char pointer; Latin-1 is
// enough because the names are plain ASCII.
QString key(const char* text)
{
    return QString::fromLatin1(text);
}

// Constants are archived by name, not by pointer or number. A null constant gives a null text
// instead of a crash.
QString constantName(const QBConstant* constant)
{
    return constant ? constant->name() : QString();
}

// "%f %f %f %f" of the colour's device RGB components, in the C locale.
QString colorComponents(const QColor& color)
{
    // An unset colour becomes an empty text, which colorFromComponents turns back into an unset
    // colour.
    if (!color.isValid())
        return {};
    // A colour may be held as HSV or CMYK, so it is converted before its RGB parts are taken.
    const QColor rgb = color.toRgb();
    QStringList parts;
    // Six decimals and a point whatever the user's locale: opaque red gives "1.000000 0.000000
    // 0.000000 1.000000".
    for (float component : {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()})
        parts.append(QString::number(double(component), 'f', 6));
    return parts.join(u' ');
}

// Components that cannot be read stay 0; an empty text gives no colour.
QColor colorFromComponents(const QString& text)
{
    // Runs of blanks, tabs and line breaks count as one separator, so uneven spacing does not
    // shift the components.
    const QStringList parts = text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    double values[4] = {0, 0, 0, 0};
    // Components beyond the fourth are ignored. A short text leaves the rest at 0, alpha included:
    // "0.5 0.25" gives a fully transparent colour.
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const double v = parts[i].toDouble(&ok);
        // Reading stops at the first bad component, and later ones stay 0 even if they are
        // readable: "0.5 x 1 1" gives 0.5, 0, 0, 0.
        if (!ok)
            break;
        // Keeps the value within the 0 to 1 range of an ordinary RGB colour; 1.2 becomes 1 and
        // -0.1 becomes 0.
        values[i] = std::clamp(v, 0.0, 1.0);
    }
    return QColor::fromRgbF(float(values[0]), float(values[1]), float(values[2]), float(values[3]));
}

QByteArray pngData(const QImage& image)
{
    // No image gives empty bytes, which imageFromData reads back as no image without a warning.
    if (image.isNull())
        return {};
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array has to be declared before it and outlive
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage imageFromData(const QByteArray& bytes)
{
    // Having no icon is normal, so it returns before the warning below.
    if (bytes.isEmpty())
        return {};
    // The image format is detected from the content, so icons stored in formats other than PNG
    // load too if Qt can read them. Failure costs the icon, not the document: the coder is not
    // marked as failed.
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        qCWarning(lcZVLegacy) << "An icon of" << bytes.size() << "bytes could not be decoded; it is left out.";
    return image;
}

// An image under "icon" (an archived image object) or made from the bytes under "iconData".
QImage decodeIcon(QBKeyedUnarchiver& coder, bool olderObjectKey)
{
    // Accounts pass true and budgets false. When the object key is present it decides alone, and
    // "iconData" is not consulted even if the object turns out to be empty.
    if (olderObjectKey && coder.containsValue(u"icon"_s)) {
        const QVariant icon = coder.decodeObject(u"icon"_s);
        if (icon.metaType() == QMetaType::fromType<QImage>())
            return icon.value<QImage>();
        // An invalid variant simply means no icon. The hasFailed check keeps an earlier decoding
        // error from being reported again as a wrong type.
        if (icon.isValid() && !coder.hasFailed())
            coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                        QStringLiteral("An account's icon is not an image.")));
        return {};
    }
    return imageFromData(coder.decodeData(u"iconData"_s));
}

// Writes a list of model objects under a key that the matching initWithCoder has to read with
// decodeArrayOfObjects and the same element type.
template <class T>
void encodeList(QBKeyedArchiver& coder, const QList<T*>& list, const char* name)
{
    coder.encodeObject(qbWrapList(list), key(name));
}

// For dates that may be absent: no substitute is supplied here, unlike an operation's own date,
// which falls back to the current time.
QDateTime decodeOptionalDate(QBKeyedUnarchiver& coder, const char* name)
{
    return coder.decodeDate(key(name));
}

} // namespace

void ZV4OperationType::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, u"name"_s);
    coder.encodeObject(colorComponents(color_), u"colorComponents"_s);
}

// The presence of "color", an archived colour object, selects the older form. Encoding writes
// "colorComponents" alone, so the next save moves the category to the text form.
void ZV4OperationType::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(u"name"_s);
    if (coder.containsValue(u"color"_s)) {
        const QVariant color = coder.decodeObject(u"color"_s);
        // The exact type is compared because a variant can convert other values, such as a text,
        // to a colour. A null value leaves the colour as it was.
        if (color.metaType() == QMetaType::fromType<QColor>())
            color_ = color.value<QColor>();
        else if (color.isValid() && !coder.hasFailed())
            coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                        QStringLiteral("A category's colour is not a colour.")));
    } else {
        color_ = colorFromComponents(coder.decodeString(u"colorComponents"_s));
    }
}

void ZV4OperationTypesGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4OperationType::encodeWithCoder(coder);
    encodeList(coder, types_, "types");
}

// Elements are requested as the base category type, which also admits groups, so categories can
// nest to further levels.
void ZV4OperationTypesGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4OperationType::initWithCoder(coder);
    types_ = coder.decodeArrayOfObjects<ZV4OperationType>(u"types"_s);
}

void ZV4Currency::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(code_, u"code"_s);
    // The symbol key carries the code as well; initWithCoder reads back "code" alone.
    coder.encodeObject(code_, u"symbol"_s);
    coder.encodeDouble(changeRate_, u"changeRate"_s);
}

void ZV4Currency::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    code_ = coder.decodeString(u"code"_s);
    // A missing rate is read as 0.0, not as the 1.0 of a newly made currency, so code that divides
    // by the rate has to expect zero.
    changeRate_ = coder.containsValue(u"changeRate"_s) ? coder.decodeDouble(u"changeRate"_s) : 0.0;
}

void ZV4Checkbook::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, u"name"_s);
    // The number is kept as text, so leading zeros survive: "0001234" is not shortened to 1234.
    coder.encodeObject(nextCheckNumber_, u"nextCheckNumberAsString"_s);
}

void ZV4Checkbook::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(u"name"_s);
    nextCheckNumber_ = coder.decodeString(u"nextCheckNumberAsString"_s);
}

void ZV4CreditCard::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, u"name"_s);
    coder.encodeObject(number_, u"number"_s);
}

void ZV4CreditCard::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(u"name"_s);
    number_ = coder.decodeString(u"number"_s);
}

// Connection values are written as separate keys, not in the older "bank" dictionary, and the icon
// as PNG bytes. A key renamed here has to be renamed in initWithCoder too, or its value is lost on
// the next reading.
void ZV4Account::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, u"name"_s);
    coder.encodeObject(comment_, u"comment"_s);
    coder.encodeObject(owner_, u"owner"_s);
    coder.encodeObject(coOwner_, u"coOwner"_s);
    coder.encodeObject(currency_, u"currency"_s);
    coder.encodeDouble(initialBalance_, u"initialBalance"_s);
    coder.encodeDouble(warningBalance_, u"warningBalance"_s);
    encodeList(coder, operations_, "operations");
    coder.encodeObject(pngData(icon_), u"iconData"_s);
    coder.encodeObject(accountID_, u"accountID"_s);
    coder.encodeObject(constantName(accountType_), u"accountType"_s);
    coder.encodeObject(deferredDebitAccount_, u"deferredDebitAccount"_s);
    coder.encodeObject(bankURL_, u"bankURL"_s);
    coder.encodeObject(bankLogin_, u"bankLogin"_s);
    coder.encodeObject(serverURL_, u"serverURL"_s);
    coder.encodeObject(organization_, u"organization"_s);
    coder.encodeObject(institutionID_, u"institutionID"_s);
    coder.encodeBool(institutionIDEnabled_, u"institutionIDEnabled"_s);
    coder.encodeObject(bankID_, u"bankID"_s);
    coder.encodeBool(bankIDEnabled_, u"bankIDEnabled"_s);
    coder.encodeObject(brokerID_, u"brokerID"_s);
    coder.encodeBool(brokerIDEnabled_, u"brokerIDEnabled"_s);
    encodeList(coder, checkbooks_, "checkbooks");
    encodeList(coder, creditCards_, "creditCards");
}

void ZV4Account::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(u"name"_s);
    comment_ = coder.decodeString(u"comment"_s);
    owner_ = coder.decodeString(u"owner"_s);
    coOwner_ = coder.decodeString(u"coOwner"_s);
    currency_ = coder.decodeString(u"currency"_s);
    initialBalance_ = coder.decodeDouble(u"initialBalance"_s);
    warningBalance_ = coder.decodeDouble(u"warningBalance"_s);
    // Older archives hold the operations under "children"; that key is used only when "operations"
    // is absent.
    operations_ = coder.decodeArrayOfObjects<ZV4Operation>(
        coder.containsValue(u"operations"_s) ? u"operations"_s : u"children"_s);
    icon_ = decodeIcon(coder, true);
    accountID_ = coder.decodeString(u"accountID"_s);
    // Looked up by the name that constantName wrote, so renaming a constant would cut the link to
    // existing archives.
    accountType_ = ZV4AccountType::constantWithName(coder.decodeString(u"accountType"_s));
    deferredDebitAccount_ = coder.decodeString(u"deferredDebitAccount"_s);
    bankURL_ = coder.decodeString(u"bankURL"_s);
    bankLogin_ = coder.decodeString(u"bankLogin"_s);
    // One key chooses the source of the whole group of values: with "bank" present, the separate
    // keys are ignored even for entries the dictionary lacks. The bank address and login above are
    // read the same way in both forms.
    if (coder.containsValue(u"bank"_s)) {
        // Older archives keep the connection values in one dictionary.
        const QVariantMap bank = coder.decodeDictionary(u"bank"_s);
        // A missing entry gives an invalid variant, hence an empty text here and false in the flag
        // reader below.
        const auto text = [&](const char* name) { return bank.value(key(name)).toString(); };
        const auto flag = [&](const char* name) { return bank.value(key(name)).toBool(); };
        // The dictionary's name for this value differs from the separate key, "serverURL".
        serverURL_ = text("URL");
        organization_ = text("organization");
        institutionID_ = text("institutionID");
        institutionIDEnabled_ = flag("institutionIDEnabled");
        bankID_ = text("bankID");
        bankIDEnabled_ = flag("bankIDEnabled");
        brokerID_ = text("brokerID");
        brokerIDEnabled_ = flag("brokerIDEnabled");
    } else {
        serverURL_ = coder.decodeString(u"serverURL"_s);
        organization_ = coder.decodeString(u"organization"_s);
        institutionID_ = coder.decodeString(u"institutionID"_s);
        institutionIDEnabled_ = coder.decodeBool(u"institutionIDEnabled"_s);
        bankID_ = coder.decodeString(u"bankID"_s);
        bankIDEnabled_ = coder.decodeBool(u"bankIDEnabled"_s);
        brokerID_ = coder.decodeString(u"brokerID"_s);
        brokerIDEnabled_ = coder.decodeBool(u"brokerIDEnabled"_s);
    }
    checkbooks_ = coder.decodeArrayOfObjects<ZV4Checkbook>(u"checkbooks"_s);
    creditCards_ = coder.decodeArrayOfObjects<ZV4CreditCard>(u"creditCards"_s);
}

void ZV4AccountsGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Account::encodeWithCoder(coder);
    encodeList(coder, accounts_, "accounts");
}

void ZV4AccountsGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Account::initWithCoder(coder);
    accounts_ = coder.decodeArrayOfObjects<ZV4Account>(u"accounts"_s);
}

// ZV4Person has no coding of its own, so this call runs ZV4Account's. Naming the direct base keeps
// the chain whole if ZV4Person gains fields.
void ZV4PeopleGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Person::encodeWithCoder(coder);
    encodeList(coder, people_, "people");
}

void ZV4PeopleGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Person::initWithCoder(coder);
    people_ = coder.decodeArrayOfObjects<ZV4Person>(u"people"_s);
}

void ZV4TypePart::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(type_, u"type"_s);
    coder.encodeFloat(ratio_, u"ratio"_s);
    coder.encodeObject(comment_, u"comment"_s);
}

// The category path is brought to standard form on reading, so paths spelled differently in the
// file can match in later lookups. Encoding writes the text as it stands.
void ZV4TypePart::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    type_ = QB::stringByStandardizingObjectPathComponents(coder.decodeString(u"type"_s));
    ratio_ = coder.decodeFloat(u"ratio"_s);
    comment_ = coder.decodeString(u"comment"_s);
}

void ZV4Part::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(person_, u"person"_s);
    coder.encodeFloat(ratio_, u"ratio"_s);
    coder.encodeBool(isChecked_, u"isChecked"_s);
    coder.encodeObject(comment_, u"comment"_s);
}

void ZV4Part::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    person_ = coder.decodeString(u"person"_s);
    ratio_ = coder.decodeFloat(u"ratio"_s);
    isChecked_ = coder.decodeBool(u"isChecked"_s);
    comment_ = coder.decodeString(u"comment"_s);
}

void ZV4Operation::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, u"name"_s);
    coder.encodeObject(date_, u"date"_s);
    // The name goes under its own key, apart from the older "eventType"; the presence of this key
    // tells initWithCoder which form it has.
    coder.encodeObject(constantName(eventType_), u"eventTypeName"_s);
    coder.encodeObject(endingDate_, u"endingDate"_s);
    coder.encodeObject(constantName(transactionType_), u"transactionType"_s);
    coder.encodeObject(transactionInfo_, u"transactionInfo"_s);
    encodeList(coder, types_, "types");
    coder.encodeDouble(amount_, u"amount"_s);
    coder.encodeDouble(baseAmount_, u"baseAmount"_s);
    coder.encodeFloat(taxesRatio_, u"taxesRatio"_s);
    coder.encodeObject(constantName(status_), u"status"_s);
    coder.encodeObject(checkDate_, u"checkDate"_s);
    encodeList(coder, parts_, "parts");
    coder.encodeObject(comment_, u"comment"_s);
    coder.encodeBool(includeInStatistics_, u"includeInStatistics"_s);
    coder.encodeBool(isRefund_, u"isRefund"_s);
    coder.encodeBool(isHighlighted_, u"isHighlighted"_s);
    coder.encodeObject(linkedOperation_, u"linkedOperationID"_s);
    // The key is left out when there are no links; the reader asks for the array without testing
    // for it first.
    if (!links_.isEmpty())
        coder.encodeObject(links_, u"links"_s);
}

namespace {

// The repetition of older archives: an integer value, or a name where it was written as text.
const ZV4OperationEvent* olderEventType(QBKeyedUnarchiver& coder)
{
    // Looks at the stored type before decoding, because asking for an integer where a text is
    // stored would count as an error.
    const QMetaType type = coder.typeOfValueForKey(u"eventType"_s);
    const ZV4OperationEvent* event = nullptr;
    if (type.id() == QMetaType::LongLong)
        event = ZV4OperationEvent::constantWithValue(coder.decodeInt(u"eventType"_s));
    else if (type.id() == QMetaType::QString)
        event = ZV4OperationEvent::constantWithName(coder.decodeString(u"eventType"_s));
    else if (type.isValid())
        coder.decodeInt(u"eventType"_s); // records the wrong type
    // A missing key or an unknown value or name makes the operation a single one, so the result is
    // not null.
    return event ? event : ZV4OperationEvent::singleOperation();
}

} // namespace

void ZV4Operation::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(u"name"_s);
    // An operation without a date is dated at the moment of reading, so reading the same file
    // twice can give different dates.
    date_ = coder.containsValue(u"date"_s) ? coder.decodeDate(u"date"_s) : QBClock::now();
    eventType_ = coder.containsValue(u"eventTypeName"_s)
                     ? ZV4OperationEvent::constantWithName(coder.decodeString(u"eventTypeName"_s))
                     : olderEventType(coder);
    endingDate_ = decodeOptionalDate(coder, "endingDate");
    transactionType_ = ZV4OperationTransaction::constantWithName(coder.decodeString(u"transactionType"_s));
    transactionInfo_ = coder.decodeString(u"transactionInfo"_s);
    // The key's presence decides, not the content: an empty "types" list stays empty and does not
    // fall back to "type".
    if (coder.containsValue(u"types"_s)) {
        types_ = coder.decodeArrayOfObjects<ZV4TypePart>(u"types"_s);
    } else {
        // Older archives name one category for the whole operation.
        types_.clear();
        // The part is created through the manager this operation belongs to. Without a manager no
        // part can be made and the operation keeps no category.
        if (ZV4ObjectsManager* owner = manager()) {
            auto* part = owner->create<ZV4TypePart>();
            part->setType(QB::stringByStandardizingObjectPathComponents(coder.decodeString(u"type"_s)));
            // The single category takes the whole amount.
            part->setRatio(1.0f);
            types_.append(part);
        }
    }
    amount_ = coder.decodeDouble(u"amount"_s);
    // Needs amount_ decoded already. With an amount of -25.5 and no "baseAmount", both become
    // -25.5.
    baseAmount_ = coder.containsValue(u"baseAmount"_s) ? coder.decodeDouble(u"baseAmount"_s) : amount_;
    taxesRatio_ = coder.decodeFloat(u"taxesRatio"_s);
    // Older archives have a yes or no mark instead of a status: checked becomes reconciled,
    // unchecked becomes pending.
    if (coder.containsValue(u"status"_s))
        status_ = ZV4OperationStatus::constantWithName(coder.decodeString(u"status"_s));
    else
        status_ = coder.decodeBool(u"isChecked"_s) ? ZV4OperationStatus::reconciledStatus()
                                                      : ZV4OperationStatus::pendingStatus();
    checkDate_ = decodeOptionalDate(coder, "checkDate");
    parts_ = coder.decodeArrayOfObjects<ZV4Part>(u"parts"_s);
    comment_ = coder.decodeString(u"comment"_s);
    includeInStatistics_ =
        coder.containsValue(u"includeInStatistics"_s) ? coder.decodeBool(u"includeInStatistics"_s) : true;
    isRefund_ = coder.decodeBool(u"isRefund"_s);
    isHighlighted_ = coder.decodeBool(u"isHighlighted"_s);
    linkedOperation_ = coder.decodeString(u"linkedOperationID"_s);
    links_ = coder.decodeArray(u"links"_s);
}

void ZV4BudgetPart::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(type_, u"type"_s);
    coder.encodeDouble(amount_, u"amount"_s);
}

void ZV4BudgetPart::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    type_ = coder.decodeString(u"type"_s);
    amount_ = coder.decodeDouble(u"amount"_s);
    // Older parts keep a positive amount beside an expense flag: 50 with the flag set becomes -50.
    // Encoding writes the signed amount and no flag, so reading it again does not flip the sign a
    // second time.
    if (coder.decodeBool(u"isExpense"_s))
        amount_ = -amount_;
}

void ZV4Budget::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, u"name"_s);
    coder.encodeObject(pngData(icon_), u"iconData"_s);
    coder.encodeObject(currency_, u"currency"_s);
    QVariantList names;
    for (const QString& name : accounts_)
        names.append(name);
    // The names are wrapped as a mutable set because a plain list would be archived as an array,
    // not as the set this key holds.
    coder.encodeObject(QVariant::fromValue(QBArchivedCollection{QBArchivedCollection::MutableSet, names}),
                       u"accountNames"_s);
    encodeList(coder, types_, "types");
    coder.encodeObject(startDate_, u"startDate"_s);
    coder.encodeObject(endDate_, u"endDate"_s);
    coder.encodeInt64(monthsDuration_, u"monthsDuration"_s);
    coder.encodeInt64(daysDuration_, u"daysDuration"_s);
}

void ZV4Budget::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(u"name"_s);
    // Budgets have no older icon object, so "iconData" alone is read.
    icon_ = decodeIcon(coder, false);
    currency_ = coder.decodeString(u"currency"_s);
    // Names are appended below, so leftovers would otherwise remain if the object were decoded
    // twice.
    accounts_.clear();
    for (const QVariant& name : coder.decodeArray(u"accountNames"_s)) {
        // Tested strictly because toString would quietly turn a number such as 12 into the name
        // "12". Names before the bad one stay in the list, but the coder is marked as failed.
        if (name.typeId() != QMetaType::QString) {
            coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                        QStringLiteral("A budget's account names are not texts.")));
            break;
        }
        accounts_.append(name.toString());
    }
    types_ = coder.decodeArrayOfObjects<ZV4BudgetPart>(u"types"_s);
    startDate_ = coder.decodeDate(u"startDate"_s);
    endDate_ = coder.decodeDate(u"endDate"_s);
    monthsDuration_ = coder.decodeInt64(u"monthsDuration"_s);
    daysDuration_ = coder.decodeInt64(u"daysDuration"_s);
}

void ZV4BudgetsGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Budget::encodeWithCoder(coder);
    encodeList(coder, budgets_, "budgets");
}

// Budgets are requested by their base type, so a group may contain further groups.
void ZV4BudgetsGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Budget::initWithCoder(coder);
    budgets_ = coder.decodeArrayOfObjects<ZV4Budget>(u"budgets"_s);
}
