#pragma once

#include "bank/ZVLinxoRecord.h"

// One connection of the signed-in user to an institution.
class ZVLinxoConnection : public ZVLinxoRecord {
    QB_RUNTIME_CLASS(ZVLinxoConnection)
public:
    using ZVLinxoRecord::ZVLinxoRecord;

    QString ID() const { return textValue(QStringLiteral("id")); }
    QString providerID() const { return textValue(QStringLiteral("provider_id")); }
    QString name() const { return properties().value(QStringLiteral("name")).toString(); }
    // The localised status; a successful one followed by " - " and the latest channel success.
    QString status() const;
    bool canManageAccounts() const { return properties().value(QStringLiteral("consent_per_account")).toBool(); }
    bool needsToEditCredentials() const;

protected:
    QString logoKey() const override { return QStringLiteral("logo_url"); }

private:
    QVariantList channels() const;
};
