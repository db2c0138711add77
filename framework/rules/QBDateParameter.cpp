#include "rules/QBDateParameter.h"

#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "platform/QBLocalizedString.h"
#include "rules/QBRulesSupport.h"

QB_RULES_STORED_CLASS(QBDateParameter, QBParameter, QString(),
                      (QBRulesSupport::customColumns({QStringLiteral("dateType"), QStringLiteral("date"),
                                                      QStringLiteral("dateOperator"), QStringLiteral("dateDuration"),
                                                      QStringLiteral("dateDurationUnit")})),
                      [](QBClassBuilder<QBDateParameter>& c) {
                          c.property(QStringLiteral("type"), &QBDateParameter::type, &QBDateParameter::setType);
                          c.property(QStringLiteral("date"), &QBDateParameter::date, &QBDateParameter::setDate);
                          c.property(QStringLiteral("operator"), &QBDateParameter::dateOperator,
                                     &QBDateParameter::setOperator);
                          c.property(QStringLiteral("duration"),
                                     [](const QBDateParameter& p) {
                                         return p.duration() ? QVariant::fromValue(*p.duration()) : QVariant();
                                     },
                                     [](QBDateParameter& p, const QVariant& value) {
                                         p.setDuration(value.canConvert<QBDuration>()
                                                           ? std::optional<QBDuration>(value.value<QBDuration>())
                                                           : std::nullopt);
                                     });
                          c.dependent(QStringLiteral("value"), {QStringLiteral("type"), QStringLiteral("date"),
                                                                QStringLiteral("operator"), QStringLiteral("duration")});
                          c.creatable();
                      })

const QStringList& QBDateParameter::types()
{
    static const QStringList list = {QStringLiteral("value"),     QStringLiteral("startOfDay"),
                                     QStringLiteral("startOfWeek"), QStringLiteral("endOfWeek"),
                                     QStringLiteral("startOfMonth"), QStringLiteral("endOfMonth"),
                                     QStringLiteral("startOfYear"), QStringLiteral("endOfYear")};
    return list;
}

const QStringList& QBDateParameter::operators()
{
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
    setStoredValue<QBDateParameter>(type_, type, u"type", &QBDateParameter::setType);
}

void QBDateParameter::setDate(const QDateTime& date)
{
    setStoredValue<QBDateParameter>(date_, date, u"date", &QBDateParameter::setDate);
}

void QBDateParameter::setOperator(const QString& dateOperator)
{
    setStoredValue<QBDateParameter>(operator_, dateOperator, u"operator", &QBDateParameter::setOperator);
}

void QBDateParameter::setDuration(const std::optional<QBDuration>& duration)
{
    setStoredValue<QBDateParameter>(duration_, duration, u"duration", &QBDateParameter::setDuration);
}

QVariant QBDateParameter::value() const
{
    if (type_ == u"value")
        return date_.isValid() ? QVariant(date_) : QVariant();
    using Anchor = QDateTime (*)(const QDateTime&);
    static const QHash<QString, Anchor> anchors = {
        {QStringLiteral("startOfDay"), &startOfDay},     {QStringLiteral("startOfWeek"), &startOfWeek},
        {QStringLiteral("endOfWeek"), &endOfWeek},       {QStringLiteral("startOfMonth"), &startOfMonth},
        {QStringLiteral("endOfMonth"), &endOfMonth},     {QStringLiteral("startOfYear"), &startOfYear},
        {QStringLiteral("endOfYear"), &endOfYear},
    };
    const Anchor anchor = anchors.value(type_, nullptr);
    if (!anchor)
        return {};
    const QDateTime base = anchor(QBClock::now());
    QDateTime result = base;
    if (duration_ && operator_ == u"plus")
        result = duration_->addToDate(base, 1);
    else if (duration_ && operator_ == u"minus")
        result = duration_->addToDate(base, -1);
    return result.isValid() ? QVariant(result) : QVariant();
}

void QBDateParameter::setValue(const QVariant& value)
{
    setType(types().first());
    setDate(value.canConvert<QDateTime>() ? value.toDateTime() : QDateTime());
}

QString QBDateParameter::description() const
{
    if (type_ == u"value")
        return date_.isValid() ? QBDateFormatter::formatDate(date_, QBDateFormatter::ShortStyle) : QString();
    QString text = QBFrameworkLocalizedString(QStringLiteral("DateParameter.") + type_);
    if (duration_) {
        text += QStringLiteral(" %1 %2").arg(QBFrameworkLocalizedString(QStringLiteral("DateParameter.") + operator_),
                                             duration_->description());
    }
    return text;
}

QBDatabaseBinder QBDateParameter::prepareBlock() const
{
    QBDatabaseBinder base = QBParameter::prepareBlock();
    const QString type = type_;
    const QDateTime date = date_;
    const QString dateOperator = operator_;
    const std::optional<QBDuration> duration = duration_;
    return [=](QBDatabaseQuery& query) {
        base(query);
        query.setString(type, QStringLiteral("dateType"));
        query.setDate(date, QStringLiteral("date"));
        query.setString(dateOperator, QStringLiteral("dateOperator"));
        query.setDuration(duration, QStringLiteral("dateDuration"));
    };
}

void QBDateParameter::readColumns(QBDatabaseResultSet& row)
{
    QBParameter::readColumns(row);
    type_ = row.stringForColumn(QStringLiteral("dateType"));
    date_ = row.dateForColumn(QStringLiteral("date"));
    operator_ = row.stringForColumn(QStringLiteral("dateOperator"));
    duration_ = row.durationForColumn(QStringLiteral("dateDuration"));
}

void QBDateParameter::takeValuesFrom(const QBDatabaseObject& source)
{
    QBParameter::takeValuesFrom(source);
    if (const auto* parameter = dynamic_cast<const QBDateParameter*>(&source)) {
        type_ = parameter->type_;
        date_ = parameter->date_;
        operator_ = parameter->operator_;
        duration_ = parameter->duration_;
    }
}

QBSynchronizationChangeList QBDateParameter::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBParameter::compareWithObject(other);
    const auto* parameter = dynamic_cast<const QBDateParameter*>(other);
    if (!parameter)
        return changes;
    const auto keyText = [](QBDatabaseObject*, const QVariant& value) {
        return QBFrameworkLocalizedString(QStringLiteral("DateParameter.") + value.toString());
    };
    QBRulesSupport::addChange(changes, QBSynchronizationChange::compareValue(
                                           QVariant(type_), this, QVariant(parameter->type_), other,
                                           QStringLiteral("DateParameter.type"),
                                           [](QBDatabaseObject* target, const QVariant& value) {
                                               if (auto* p = dynamic_cast<QBDateParameter*>(target))
                                                   p->setType(value.toString());
                                           },
                                           keyText));
    QBRulesSupport::addChange(changes, QBSynchronizationChange::compareDate(
                                           date_, this, parameter->date_, other, QStringLiteral("DateParameter.date"),
                                           [](QBDatabaseObject* target, const QDateTime& date) {
                                               if (auto* p = dynamic_cast<QBDateParameter*>(target))
                                                   p->setDate(date);
                                           }));
    QBRulesSupport::addChange(changes, QBSynchronizationChange::compareValue(
                                           QVariant(operator_), this, QVariant(parameter->operator_), other,
                                           QStringLiteral("DateParameter.operator"),
                                           [](QBDatabaseObject* target, const QVariant& value) {
                                               if (auto* p = dynamic_cast<QBDateParameter*>(target))
                                                   p->setOperator(value.toString());
                                           },
                                           keyText));
    const auto durationValue = [](const std::optional<QBDuration>& duration) {
        return duration ? QVariant::fromValue(*duration) : QVariant();
    };
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareValue(
                     durationValue(duration_), this, durationValue(parameter->duration_), other,
                     QStringLiteral("DateParameter.duration"),
                     [](QBDatabaseObject* target, const QVariant& value) {
                         if (auto* p = dynamic_cast<QBDateParameter*>(target))
                             p->setDuration(value.canConvert<QBDuration>() ? std::optional<QBDuration>(value.value<QBDuration>())
                                                                          : std::nullopt);
                     },
                     [](QBDatabaseObject*, const QVariant& value) {
                         return value.canConvert<QBDuration>() ? value.value<QBDuration>().description() : QString();
                     }));
    return changes;
}

void QBDateParameter::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBParameter::encodeWithCoder(coder);
    coder.encodeObject(QVariant(type_), QStringLiteral("type"));
    coder.encodeObject(date_.isValid() ? QVariant(date_) : QVariant(), QStringLiteral("date"));
    coder.encodeObject(QVariant(operator_), QStringLiteral("operator"));
    QVariant duration;
    if (duration_) {
        QVariantMap map;
        duration_->encodeWithCoder(map);
        duration = map;
    }
    coder.encodeObject(duration, QStringLiteral("duration"));
}

void QBDateParameter::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBParameter::initWithCoder(coder);
    type_ = coder.decodeString(QStringLiteral("type"));
    date_ = coder.decodeDate(QStringLiteral("date"));
    operator_ = coder.decodeString(QStringLiteral("operator"));
    const QVariantMap duration = coder.decodeDictionary(QStringLiteral("duration"));
    duration_ = duration.isEmpty() ? std::nullopt : std::optional<QBDuration>(QBDuration::initWithCoder(duration));
}
