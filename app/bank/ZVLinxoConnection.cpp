/*
 * Reads one connection record out of the service's JSON properties and derives the displayed
 * status and the need for new credentials. Both answers go through channels(), which yields an
 * empty list for a malformed reply, so neither has to test the shape of that list itself. No
 * result is cached: each call reads the properties again.
 */
#include "bank/ZVLinxoConnection.h"

#include "foundation/QBDateFormatter.h"
#include "platform/QBLocalizedString.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

QB_DEFINE_RUNTIME_CLASS(ZVLinxoConnection, ZVLinxoRecord, [](QBClassBuilder<ZVLinxoConnection>& c) {
    c.property(QStringLiteral("ID"), &ZVLinxoConnection::ID);
    c.property(QStringLiteral("providerID"), &ZVLinxoConnection::providerID);
    c.property(QStringLiteral("name"), &ZVLinxoConnection::name);
    c.property(QStringLiteral("status"), &ZVLinxoConnection::status);
    c.property(QStringLiteral("canManageAccounts"), &ZVLinxoConnection::canManageAccounts);
    c.property(QStringLiteral("needsToEditCredentials"), &ZVLinxoConnection::needsToEditCredentials);
})

QVariantList ZVLinxoConnection::channels() const
{
    // Anything but a list (a malformed reply) counts as no channels.
    const QVariant value = properties().value(QStringLiteral("channels"));
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QString ZVLinxoConnection::status() const
{
    const QString raw = properties().value(QStringLiteral("status")).toString();
    const QString key = QStringLiteral("Linxo.status.%1").arg(raw);
    // A status without a translation comes back as the key itself; the raw word is shown then, so
    // a status missing from the string tables stays readable.
    QString text = QBLocalizedString(key);
    if (text == key)
        text = raw;
    if (raw != QLatin1String("SUCCESS"))
        return text;
    std::optional<double> latest;
    for (const QVariant& channel : channels()) {
        const QVariant date = channel.toMap().value(QStringLiteral("last_success_date"));
        bool isNumber = false;
        const double seconds = date.toDouble(&isNumber);
        // Channels without a numeric date are passed over and do not hide the dates of the others.
        if (date.isNull() || !isNumber)
            continue;
        if (!latest || seconds > *latest)
            latest = seconds;
    }
    if (!latest)
        return text;
    // The date counts seconds and may have a fraction: 1700000000.5 becomes 1700000000500
    // milliseconds, then local time for display.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(*latest * 1000.0), Qt::UTC).toLocalTime();
    return text + QStringLiteral(" - ")
           + QBDateFormatter::formatDate(when, QBDateFormatter::MediumStyle, QBDateFormatter::ShortStyle);
}

bool ZVLinxoConnection::needsToEditCredentials() const
{
    // These apply to the channels; of the connection's own status just FAILED counts. One failing
    // channel is enough, whatever the connection itself reports.
    static const QStringList channelFailures = {
        QStringLiteral("FAILED"),
        QStringLiteral("AUTH_FAILED"),
        QStringLiteral("TOKEN_EXPIRED"),
        QStringLiteral("PASSWORD_CHANGE_REQUIRED"),
        QStringLiteral("USER_ACTION_REQUIRED"),
        QStringLiteral("CHALLENGE_REQUIRED"),
        QStringLiteral("CHALLENGE_TIMED_OUT"),
        QStringLiteral("CHALLENGE_FAILED"),
        QStringLiteral("CHALLENGE_CANCELLED"),
    };
    if (properties().value(QStringLiteral("status")).toString() == QLatin1String("FAILED"))
        return true;
    for (const QVariant& channel : channels()) {
        if (channelFailures.contains(channel.toMap().value(QStringLiteral("status")).toString()))
            return true;
    }
    return false;
}
