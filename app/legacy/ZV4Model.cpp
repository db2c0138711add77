#include "legacy/ZV4Model.h"

#include "legacy/ZV4Logging.h"
#include "legacy/ZV4ObjectsManager.h"

#include "foundation/QBStringExtensions.h"
#include "platform/QBClass.h"
#include "foundation/QBClock.h"
#include "platform/QBKeyedUnarchiver.h"

#include <QBuffer>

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

namespace {

QString key(const char* text)
{
    return QString::fromLatin1(text);
}

QString constantName(const QBConstant* constant)
{
    return constant ? constant->name() : QString();
}

// "%f %f %f %f" of the colour's device RGB components, in the C locale.
QString colorComponents(const QColor& color)
{
    if (!color.isValid())
        return {};
    const QColor rgb = color.toRgb();
    QStringList parts;
    for (float component : {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()})
        parts.append(QString::number(double(component), 'f', 6));
    return parts.join(u' ');
}

// Components that cannot be read stay 0; an empty text gives no colour.
QColor colorFromComponents(const QString& text)
{
    const QStringList parts = text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    double values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const double v = parts[i].toDouble(&ok);
        if (!ok)
            break;
        values[i] = std::clamp(v, 0.0, 1.0);
    }
    return QColor::fromRgbF(float(values[0]), float(values[1]), float(values[2]), float(values[3]));
}

QByteArray pngData(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage imageFromData(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        qCWarning(lcZVLegacy) << "An icon of" << bytes.size() << "bytes could not be decoded; it is left out.";
    return image;
}

// An image under "icon" (an archived image object) or made from the bytes under "iconData".
QImage decodeIcon(QBKeyedUnarchiver& coder, bool olderObjectKey)
{
    if (olderObjectKey && coder.containsValue(key("icon"))) {
        const QVariant icon = coder.decodeObject(key("icon"));
        if (icon.metaType() == QMetaType::fromType<QImage>())
            return icon.value<QImage>();
        if (icon.isValid() && !coder.hasFailed())
            coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                        QStringLiteral("An account's icon is not an image.")));
        return {};
    }
    return imageFromData(coder.decodeData(key("iconData")));
}

template <class T>
void encodeList(QBKeyedArchiver& coder, const QList<T*>& list, const char* name)
{
    coder.encodeObject(qbWrapList(list), key(name));
}

QDateTime decodeOptionalDate(QBKeyedUnarchiver& coder, const char* name)
{
    return coder.decodeDate(key(name));
}

} // namespace

void ZV4OperationType::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, key("name"));
    coder.encodeObject(colorComponents(color_), key("colorComponents"));
}

void ZV4OperationType::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(key("name"));
    if (coder.containsValue(key("color"))) {
        const QVariant color = coder.decodeObject(key("color"));
        if (color.metaType() == QMetaType::fromType<QColor>())
            color_ = color.value<QColor>();
        else if (color.isValid() && !coder.hasFailed())
            coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                        QStringLiteral("A category's colour is not a colour.")));
    } else {
        color_ = colorFromComponents(coder.decodeString(key("colorComponents")));
    }
}

void ZV4OperationTypesGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4OperationType::encodeWithCoder(coder);
    encodeList(coder, types_, "types");
}

void ZV4OperationTypesGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4OperationType::initWithCoder(coder);
    types_ = coder.decodeArrayOfObjects<ZV4OperationType>(key("types"));
}

void ZV4Currency::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(code_, key("code"));
    coder.encodeObject(code_, key("symbol"));
    coder.encodeDouble(changeRate_, key("changeRate"));
}

void ZV4Currency::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    code_ = coder.decodeString(key("code"));
    changeRate_ = coder.containsValue(key("changeRate")) ? coder.decodeDouble(key("changeRate")) : 0.0;
}

void ZV4Checkbook::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, key("name"));
    coder.encodeObject(nextCheckNumber_, key("nextCheckNumberAsString"));
}

void ZV4Checkbook::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(key("name"));
    nextCheckNumber_ = coder.decodeString(key("nextCheckNumberAsString"));
}

void ZV4CreditCard::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, key("name"));
    coder.encodeObject(number_, key("number"));
}

void ZV4CreditCard::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(key("name"));
    number_ = coder.decodeString(key("number"));
}

void ZV4Account::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, key("name"));
    coder.encodeObject(comment_, key("comment"));
    coder.encodeObject(owner_, key("owner"));
    coder.encodeObject(coOwner_, key("coOwner"));
    coder.encodeObject(currency_, key("currency"));
    coder.encodeDouble(initialBalance_, key("initialBalance"));
    coder.encodeDouble(warningBalance_, key("warningBalance"));
    encodeList(coder, operations_, "operations");
    coder.encodeObject(pngData(icon_), key("iconData"));
    coder.encodeObject(accountID_, key("accountID"));
    coder.encodeObject(constantName(accountType_), key("accountType"));
    coder.encodeObject(deferredDebitAccount_, key("deferredDebitAccount"));
    coder.encodeObject(bankURL_, key("bankURL"));
    coder.encodeObject(bankLogin_, key("bankLogin"));
    coder.encodeObject(serverURL_, key("serverURL"));
    coder.encodeObject(organization_, key("organization"));
    coder.encodeObject(institutionID_, key("institutionID"));
    coder.encodeBool(institutionIDEnabled_, key("institutionIDEnabled"));
    coder.encodeObject(bankID_, key("bankID"));
    coder.encodeBool(bankIDEnabled_, key("bankIDEnabled"));
    coder.encodeObject(brokerID_, key("brokerID"));
    coder.encodeBool(brokerIDEnabled_, key("brokerIDEnabled"));
    encodeList(coder, checkbooks_, "checkbooks");
    encodeList(coder, creditCards_, "creditCards");
}

void ZV4Account::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(key("name"));
    comment_ = coder.decodeString(key("comment"));
    owner_ = coder.decodeString(key("owner"));
    coOwner_ = coder.decodeString(key("coOwner"));
    currency_ = coder.decodeString(key("currency"));
    initialBalance_ = coder.decodeDouble(key("initialBalance"));
    warningBalance_ = coder.decodeDouble(key("warningBalance"));
    operations_ = coder.decodeArrayOfObjects<ZV4Operation>(
        coder.containsValue(key("operations")) ? key("operations") : key("children"));
    icon_ = decodeIcon(coder, true);
    accountID_ = coder.decodeString(key("accountID"));
    accountType_ = ZV4AccountType::constantWithName(coder.decodeString(key("accountType")));
    deferredDebitAccount_ = coder.decodeString(key("deferredDebitAccount"));
    bankURL_ = coder.decodeString(key("bankURL"));
    bankLogin_ = coder.decodeString(key("bankLogin"));
    if (coder.containsValue(key("bank"))) {
        // Older archives keep the connection values in one dictionary.
        const QVariantMap bank = coder.decodeDictionary(key("bank"));
        const auto text = [&](const char* name) { return bank.value(key(name)).toString(); };
        const auto flag = [&](const char* name) { return bank.value(key(name)).toBool(); };
        serverURL_ = text("URL");
        organization_ = text("organization");
        institutionID_ = text("institutionID");
        institutionIDEnabled_ = flag("institutionIDEnabled");
        bankID_ = text("bankID");
        bankIDEnabled_ = flag("bankIDEnabled");
        brokerID_ = text("brokerID");
        brokerIDEnabled_ = flag("brokerIDEnabled");
    } else {
        serverURL_ = coder.decodeString(key("serverURL"));
        organization_ = coder.decodeString(key("organization"));
        institutionID_ = coder.decodeString(key("institutionID"));
        institutionIDEnabled_ = coder.decodeBool(key("institutionIDEnabled"));
        bankID_ = coder.decodeString(key("bankID"));
        bankIDEnabled_ = coder.decodeBool(key("bankIDEnabled"));
        brokerID_ = coder.decodeString(key("brokerID"));
        brokerIDEnabled_ = coder.decodeBool(key("brokerIDEnabled"));
    }
    checkbooks_ = coder.decodeArrayOfObjects<ZV4Checkbook>(key("checkbooks"));
    creditCards_ = coder.decodeArrayOfObjects<ZV4CreditCard>(key("creditCards"));
}

void ZV4AccountsGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Account::encodeWithCoder(coder);
    encodeList(coder, accounts_, "accounts");
}

void ZV4AccountsGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Account::initWithCoder(coder);
    accounts_ = coder.decodeArrayOfObjects<ZV4Account>(key("accounts"));
}

void ZV4PeopleGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Person::encodeWithCoder(coder);
    encodeList(coder, people_, "people");
}

void ZV4PeopleGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Person::initWithCoder(coder);
    people_ = coder.decodeArrayOfObjects<ZV4Person>(key("people"));
}

void ZV4TypePart::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(type_, key("type"));
    coder.encodeFloat(ratio_, key("ratio"));
    coder.encodeObject(comment_, key("comment"));
}

void ZV4TypePart::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    type_ = QB::stringByStandardizingObjectPathComponents(coder.decodeString(key("type")));
    ratio_ = coder.decodeFloat(key("ratio"));
    comment_ = coder.decodeString(key("comment"));
}

void ZV4Part::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(person_, key("person"));
    coder.encodeFloat(ratio_, key("ratio"));
    coder.encodeBool(isChecked_, key("isChecked"));
    coder.encodeObject(comment_, key("comment"));
}

void ZV4Part::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    person_ = coder.decodeString(key("person"));
    ratio_ = coder.decodeFloat(key("ratio"));
    isChecked_ = coder.decodeBool(key("isChecked"));
    comment_ = coder.decodeString(key("comment"));
}

void ZV4Operation::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, key("name"));
    coder.encodeObject(date_, key("date"));
    coder.encodeObject(constantName(eventType_), key("eventTypeName"));
    coder.encodeObject(endingDate_, key("endingDate"));
    coder.encodeObject(constantName(transactionType_), key("transactionType"));
    coder.encodeObject(transactionInfo_, key("transactionInfo"));
    encodeList(coder, types_, "types");
    coder.encodeDouble(amount_, key("amount"));
    coder.encodeDouble(baseAmount_, key("baseAmount"));
    coder.encodeFloat(taxesRatio_, key("taxesRatio"));
    coder.encodeObject(constantName(status_), key("status"));
    coder.encodeObject(checkDate_, key("checkDate"));
    encodeList(coder, parts_, "parts");
    coder.encodeObject(comment_, key("comment"));
    coder.encodeBool(includeInStatistics_, key("includeInStatistics"));
    coder.encodeBool(isRefund_, key("isRefund"));
    coder.encodeBool(isHighlighted_, key("isHighlighted"));
    coder.encodeObject(linkedOperation_, key("linkedOperationID"));
    if (!links_.isEmpty())
        coder.encodeObject(links_, key("links"));
}

namespace {

// The repetition of older archives: an integer value, or a name where it was written as text.
const ZV4OperationEvent* olderEventType(QBKeyedUnarchiver& coder)
{
    const QMetaType type = coder.typeOfValueForKey(key("eventType"));
    const ZV4OperationEvent* event = nullptr;
    if (type.id() == QMetaType::LongLong)
        event = ZV4OperationEvent::constantWithValue(coder.decodeInt(key("eventType")));
    else if (type.id() == QMetaType::QString)
        event = ZV4OperationEvent::constantWithName(coder.decodeString(key("eventType")));
    else if (type.isValid())
        coder.decodeInt(key("eventType")); // records the wrong type
    return event ? event : ZV4OperationEvent::singleOperation();
}

} // namespace

void ZV4Operation::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(key("name"));
    date_ = coder.containsValue(key("date")) ? coder.decodeDate(key("date")) : QBClock::now();
    eventType_ = coder.containsValue(key("eventTypeName"))
                     ? ZV4OperationEvent::constantWithName(coder.decodeString(key("eventTypeName")))
                     : olderEventType(coder);
    endingDate_ = decodeOptionalDate(coder, "endingDate");
    transactionType_ = ZV4OperationTransaction::constantWithName(coder.decodeString(key("transactionType")));
    transactionInfo_ = coder.decodeString(key("transactionInfo"));
    if (coder.containsValue(key("types"))) {
        types_ = coder.decodeArrayOfObjects<ZV4TypePart>(key("types"));
    } else {
        // Older archives name one category for the whole operation.
        types_.clear();
        if (ZV4ObjectsManager* owner = manager()) {
            auto* part = owner->create<ZV4TypePart>();
            part->setType(QB::stringByStandardizingObjectPathComponents(coder.decodeString(key("type"))));
            part->setRatio(1.0f);
            types_.append(part);
        }
    }
    amount_ = coder.decodeDouble(key("amount"));
    baseAmount_ = coder.containsValue(key("baseAmount")) ? coder.decodeDouble(key("baseAmount")) : amount_;
    taxesRatio_ = coder.decodeFloat(key("taxesRatio"));
    if (coder.containsValue(key("status")))
        status_ = ZV4OperationStatus::constantWithName(coder.decodeString(key("status")));
    else
        status_ = coder.decodeBool(key("isChecked")) ? ZV4OperationStatus::reconciledStatus()
                                                      : ZV4OperationStatus::pendingStatus();
    checkDate_ = decodeOptionalDate(coder, "checkDate");
    parts_ = coder.decodeArrayOfObjects<ZV4Part>(key("parts"));
    comment_ = coder.decodeString(key("comment"));
    includeInStatistics_ =
        coder.containsValue(key("includeInStatistics")) ? coder.decodeBool(key("includeInStatistics")) : true;
    isRefund_ = coder.decodeBool(key("isRefund"));
    isHighlighted_ = coder.decodeBool(key("isHighlighted"));
    linkedOperation_ = coder.decodeString(key("linkedOperationID"));
    links_ = coder.decodeArray(key("links"));
}

void ZV4BudgetPart::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(type_, key("type"));
    coder.encodeDouble(amount_, key("amount"));
}

void ZV4BudgetPart::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    type_ = coder.decodeString(key("type"));
    amount_ = coder.decodeDouble(key("amount"));
    if (coder.decodeBool(key("isExpense")))
        amount_ = -amount_;
}

void ZV4Budget::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Object::encodeWithCoder(coder);
    coder.encodeObject(name_, key("name"));
    coder.encodeObject(pngData(icon_), key("iconData"));
    coder.encodeObject(currency_, key("currency"));
    QVariantList names;
    for (const QString& name : accounts_)
        names.append(name);
    coder.encodeObject(QVariant::fromValue(QBArchivedCollection{QBArchivedCollection::MutableSet, names}),
                       key("accountNames"));
    encodeList(coder, types_, "types");
    coder.encodeObject(startDate_, key("startDate"));
    coder.encodeObject(endDate_, key("endDate"));
    coder.encodeInt64(monthsDuration_, key("monthsDuration"));
    coder.encodeInt64(daysDuration_, key("daysDuration"));
}

void ZV4Budget::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    name_ = coder.decodeString(key("name"));
    icon_ = decodeIcon(coder, false);
    currency_ = coder.decodeString(key("currency"));
    accounts_.clear();
    for (const QVariant& name : coder.decodeArray(key("accountNames"))) {
        if (name.typeId() != QMetaType::QString) {
            coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                        QStringLiteral("A budget's account names are not texts.")));
            break;
        }
        accounts_.append(name.toString());
    }
    types_ = coder.decodeArrayOfObjects<ZV4BudgetPart>(key("types"));
    startDate_ = coder.decodeDate(key("startDate"));
    endDate_ = coder.decodeDate(key("endDate"));
    monthsDuration_ = coder.decodeInt64(key("monthsDuration"));
    daysDuration_ = coder.decodeInt64(key("daysDuration"));
}

void ZV4BudgetsGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZV4Budget::encodeWithCoder(coder);
    encodeList(coder, budgets_, "budgets");
}

void ZV4BudgetsGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Budget::initWithCoder(coder);
    budgets_ = coder.decodeArrayOfObjects<ZV4Budget>(key("budgets"));
}
