/*
 * Stores a checkbook's name and next check number, and works out the number that follows a given
 * text. Drawing a number returns the stored text and replaces it with its successor, computed on
 * digits so that width and very large values survive. The link to the checking info is one half of
 * a pair: the info's set operations keep the other half and call the setter here. Copying,
 * archiving and deletion therefore each treat that link apart from the plain values.
 */
#include "accounts/ZVCheckbook.h"

#include <limits>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

using B = ZVCheckbook;

QB_DEFINE_STORED_CLASS(ZVCheckbook, QBDatabaseObject, [](QBStoredClassBuilder<B>& c) {
    c.table(QStringLiteral("ZVCheckbook"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // Copying, encoding and decoding of this link are written by hand in takeValuesFrom,
    // encodeWithCoder and initWithCoder, since the other end is an object that keeps a set of its
    // checkbooks.
    c.field({QStringLiteral("checkingAccountInfo"), QBColumnEncoding::Reference}, &B::checkingAccountInfo,
            &B::setCheckingAccountInfo)
        .byClass(QBStoredAspect::Copy | QBStoredAspect::Compare | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &B::name, &B::setName)
        .synchronizedAs(QStringLiteral("Checkbook.name"))
        .archivedAs(QStringLiteral("name"));
    c.field({QStringLiteral("nextCheckNumber"), QBColumnEncoding::String}, &B::nextCheckNumber, &B::setNextCheckNumber)
        .synchronizedAs(QStringLiteral("Checkbook.nextCheckNumber"))
        .archivedAs(QStringLiteral("nextCheckNumber"));
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

// The decimal digits plus one, as text of any length ("999" gives "1000").
QString incremented(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'9') {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        // A 9 becomes 0 and the carry moves left, so "1299" turns into "1300".
        digits[i] = u'0';
    }
    // Reached only when every digit was 9, so the number grows by one place.
    return u'1' + digits;
}

// The decimal digits (at least 1) minus one, without leading zeros.
QString decremented(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != u'0') {
            digits[i] = QChar(digits[i].unicode() - 1);
            break;
        }
        // A 0 borrows from the digit to its left: "1000" becomes "0999", and the loop below trims
        // it to "999".
        digits[i] = u'9';
    }
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    return digits;
}

// The width counts the minus sign, and a number longer than the width is kept whole: "1000" in
// width 3 stays "1000".
QString padded(bool negative, const QString& digits, qsizetype width)
{
    const qsizetype zeros = width - digits.size() - (negative ? 1 : 0);
    return (negative ? QStringLiteral("-") : QString()) + QString(qMax<qsizetype>(zeros, 0), u'0') + digits;
}

} // namespace

// Reads the text as leading white space, an optional sign and then digits, ignoring what follows
// the digits. The result is padded to the length of the whole text, so "12A" has width 3 and gives
// "013".
QString ZVCheckbook::followingCheckNumber(const QString& text)
{
    const qsizetype width = text.size();
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'
                               || text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    QString digits;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        digits.append(text[i++]);
    // With leading zeros gone, zero has the single form "0" that the next test looks for, and
    // padding puts lost zeros back.
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    // Text without a number counts as zero: "0000" gives "0001", and "abc" gives "001".
    if (digits.isEmpty() || digits == u"0")
        return padded(false, QStringLiteral("1"), width);
    bool fits = false;
    const qint64 magnitude = digits.toLongLong(&fits);
    // The largest 64-bit value is left to the text path, because adding one to it would overflow.
    if (fits && magnitude < std::numeric_limits<qint64>::max()) {
        // A negative number moves towards zero: "-05" gives "-04", and "-01" gives "000" without a
        // sign.
        const qint64 value = (negative ? -magnitude : magnitude) + 1;
        return padded(value < 0, QString::number(value < 0 ? -value : value), width);
    }
    // Beyond 64 bits the number is counted on as text, so it never wraps.
    if (negative)
        return padded(true, decremented(digits), width);
    return padded(false, incremented(digits), width);
}

ZVCheckbook::ZVCheckbook() = default;
ZVCheckbook::~ZVCheckbook() = default;

void ZVCheckbook::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // The empty name is replaced in setName, so a new checkbook starts with the localized default.
    setName(QString());
}

void ZVCheckbook::setCheckingAccountInfo(ZVCheckingAccountInfo* info)
{
    if (checkingAccountInfo_ == info)
        return;
    checkingAccountInfo_ = info;
    didChangeValueForKey(u"checkingAccountInfo");
    // Restoring the link while values are loaded is not an edit, so it counts no modification.
    if (!isLoadingValues())
        addModification();
}

void ZVCheckbook::setName(const QString& name)
{
    // While loading, an empty name is kept as stored instead of being replaced by the default
    // text.
    const QString value = name.isEmpty() && !isLoadingValues() ? QBLocalizedString(QStringLiteral("NewCheckbook")) : name;
    // QString treats null and empty as equal, so isNull is compared too; otherwise a change
    // between "no value" and "empty" would be lost.
    if (value == name_ && value.isNull() == name_.isNull())
        return;
    setStoredValue<&B::setName>(name_, value);
    // The account's number completions offer checkbook names, so a rename has to be announced
    // there.
    if (checkingAccountInfo_ && !isLoadingValues())
        checkingAccountInfo_->numberCompletionsDidChange();
}

void ZVCheckbook::setNextCheckNumber(const QString& number)
{
    if (number == nextCheckNumber_ && number.isNull() == nextCheckNumber_.isNull())
        return;
    setStoredValue<&B::setNextCheckNumber>(nextCheckNumber_, number);
}

QString ZVCheckbook::generateCheckNumber()
{
    // Copied first, because the setter below overwrites the field that is to be returned.
    const QString current = nextCheckNumber_;
    if (current.isNull())
        return {};
    setNextCheckNumber(followingCheckNumber(current));
    return current;
}

QString ZVCheckbook::synchronizationDescription() const
{
    ZVAccount* account = checkingAccountInfo_ ? checkingAccountInfo_->account() : nullptr;
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Checkbook")),
                      {name_, account ? account->synchronizationDescription() : QString()});
}

QString ZVCheckbook::synchronizationParentID() const
{
    return IDOf(checkingAccountInfo_);
}

void ZVCheckbook::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* original = dynamic_cast<const ZVCheckbook*>(&source);
    if (!original)
        return;
    // May be nullptr during an import whose info has not come yet; addCheckbooks then sets the
    // link later. The field is assigned directly, so this step announces nothing.
    checkingAccountInfo_ = ZVCheckingAccountInfo::infoForCopiedMember(this, IDOf(original->checkingAccountInfo_),
                                                                       &ZVCheckingAccountInfo::addCheckbooks);
}

void ZVCheckbook::deleteOwnedObjects(bool recordTombstone)
{
    // Leaving through the info's own operation takes this object out of its set and clears the
    // link, so the set keeps no pointer to a deleted checkbook.
    if (checkingAccountInfo_)
        checkingAccountInfo_->removeCheckbooks({this});
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void ZVCheckbook::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    // The info encodes its checkbooks in full, so the link back is encoded only conditionally.
    coder.encodeConditionalObject(checkingAccountInfo_, QStringLiteral("checkingAccountInfo"));
}

void ZVCheckbook::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    checkingAccountInfo_ = coder.decodeObjectOfClass<ZVCheckingAccountInfo>(QStringLiteral("checkingAccountInfo"));
}
