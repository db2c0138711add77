/*
 * Keeps a date operand as four stored fields and turns them into a date when read. The type
 * selects the path: "value" returns the stored date, while the other known types take a boundary
 * of the current time and then move it by the duration. Setters write through setStoredValue, and
 * the generic setValue always switches back to the absolute form. The type and operator strings
 * are at once stored values, lookup keys and suffixes of localization keys, so changing one
 * affects all three.
 */
#include "rules/QBDateParameter.h"

#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "platform/QBLocalizedString.h"
#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

namespace {
QString localizedKey(const QVariant& value)
{
    return QBFrameworkLocalizedString(QStringLiteral("DateParameter.") + value.toString());
}
} // namespace

QB_DEFINE_STORED_CLASS(QBDateParameter, QBParameter, [](QBStoredClassBuilder<QBDateParameter>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // The column is called "dateType" while the property is "type"; the dependency list below uses
    // the property names.
    c.field({QStringLiteral("dateType"), QBColumnEncoding::String, QStringLiteral("type")}, &QBDateParameter::type,
            &QBDateParameter::setType)
        .synchronizedAs(QStringLiteral("DateParameter.type"), &localizedKey)
        .archivedAs(QStringLiteral("type"));
    c.field({QStringLiteral("date"), QBColumnEncoding::Date}, &QBDateParameter::date, &QBDateParameter::setDate)
        .synchronizedAs(QStringLiteral("DateParameter.date"))
        .archivedAs(QStringLiteral("date"));
    c.field({QStringLiteral("dateOperator"), QBColumnEncoding::String, QStringLiteral("operator")},
            &QBDateParameter::dateOperator, &QBDateParameter::setOperator)
        .synchronizedAs(QStringLiteral("DateParameter.operator"), &localizedKey)
        .archivedAs(QStringLiteral("operator"));
    c.field({QStringLiteral("dateDuration"), QBColumnEncoding::Duration, QStringLiteral("duration")},
            &QBDateParameter::durationValue, &QBDateParameter::setDurationValue)
        .alsoSetBy(&QBDateParameter::setDuration)
        .synchronizedAs(QStringLiteral("DateParameter.duration"))
        .archivedAs(QStringLiteral("duration"));
    // The clock is not among these, so a relative value can differ between two reads without any
    // field having changed.
    c.dependent(QStringLiteral("value"), {QStringLiteral("type"), QStringLiteral("date"), QStringLiteral("operator"),
                                          QStringLiteral("duration")});
    c.creatable();
})

const QStringList& QBDateParameter::types()
{
    // "value" must stay first, because the constructor and setValue take the first entry as the
    // absolute type. Each further entry needs a match in the anchors table of value(), or it
    // yields no date.
    static const QStringList list = {QStringLiteral("value"),     QStringLiteral("startOfDay"),
                                     QStringLiteral("startOfWeek"), QStringLiteral("endOfWeek"),
                                     QStringLiteral("startOfMonth"), QStringLiteral("endOfMonth"),
                                     QStringLiteral("startOfYear"), QStringLiteral("endOfYear")};
    return list;
}

const QStringList& QBDateParameter::operators()
{
    // The first entry is the operator of a new parameter. value() compares with these two strings
    // literally.
    static const QStringList list = {QStringLiteral("plus"), QStringLiteral("minus")};
    return list;
}

QBDateParameter::QBDateParameter()
    : type_(types().first())
    , operator_(operators().first())
{
}

void QBDateParameter::setType(const QString& type)
{
    setStoredValue<&QBDateParameter::setType>(type_, type);
}

void QBDateParameter::setDate(const QDateTime& date)
{
    setStoredValue<&QBDateParameter::setDate>(date_, date);
}

void QBDateParameter::setOperator(const QString& dateOperator)
{
    setStoredValue<&QBDateParameter::setOperator>(operator_, dateOperator);
}

QVariant QBDateParameter::durationValue() const
{
    return duration_ ? QVariant::fromValue(*duration_) : QVariant();
}

void QBDateParameter::setDurationValue(const QVariant& value)
{
    // A variant that cannot become a duration, including an invalid one, removes the duration.
    setDuration(value.canConvert<QBDuration>() ? std::optional<QBDuration>(value.value<QBDuration>()) : std::nullopt);
}

void QBDateParameter::setDuration(const std::optional<QBDuration>& duration)
{
    setStoredValue<&QBDateParameter::setDuration>(duration_, duration);
}

QVariant QBDateParameter::value() const
{
    // The absolute form returns before the duration step, so a stored operator and duration have
    // no effect on it.
    if (type_ == u"value")
        return date_.isValid() ? QVariant(date_) : QVariant();
    using Anchor = QDateTime (*)(const QDateTime&);
    // Built once, at the first relative read, and then shared by all parameters.
    static const QHash<QString, Anchor> anchors = {
        {QStringLiteral("startOfDay"), &QB::startOfDay},     {QStringLiteral("startOfWeek"), &QB::startOfWeek},
        {QStringLiteral("endOfWeek"), &QB::endOfWeek},       {QStringLiteral("startOfMonth"), &QB::startOfMonth},
        {QStringLiteral("endOfMonth"), &QB::endOfMonth},     {QStringLiteral("startOfYear"), &QB::startOfYear},
        {QStringLiteral("endOfYear"), &QB::endOfYear},
    };
    // The null default makes an unknown type end in an invalid variant instead of a call through
    // an empty pointer.
    const Anchor anchor = anchors.value(type_, nullptr);
    if (!anchor)
        return {};
    // The boundary is taken first and moved afterwards. On the 17th, "startOfMonth" plus 20 days
    // gives the 21st of this month; moving first would pass into the next month and give its 1st.
    const QDateTime base = anchor(QBClock::now());
    QDateTime result = base;
    // The sign carries the direction, 1 for "plus" and -1 for "minus". With no duration or another
    // operator the boundary stays unmoved.
    if (duration_ && operator_ == u"plus")
        result = duration_->addToDate(base, 1);
    else if (duration_ && operator_ == u"minus")
        result = duration_->addToDate(base, -1);
    return result.isValid() ? QVariant(result) : QVariant();
}

void QBDateParameter::setValue(const QVariant& value)
{
    // The type is reset as well, since under a relative type the date set next would be ignored by
    // value(). Operator and duration keep their contents.
    setType(types().first());
    // Something that is no date stores an invalid QDateTime, which value() reports as none.
    setDate(value.canConvert<QDateTime>() ? value.toDateTime() : QDateTime());
}

QString QBDateParameter::description() const
{
    if (type_ == u"value")
        return date_.isValid() ? QBDateFormatter::formatDate(date_, QBDateFormatter::ShortStyle) : QString();
    // A relative operand is described by its rule, not by the date it gives at the moment.
    QString text = QBFrameworkLocalizedString(QStringLiteral("DateParameter.") + type_);
    if (duration_) {
        // Both texts go into a single arg call, so a percent sequence inside the first is not
        // taken for a placeholder.
        text += QStringLiteral(" %1 %2").arg(QBFrameworkLocalizedString(QStringLiteral("DateParameter.") + operator_),
                                             duration_->description());
    }
    return text;
}

