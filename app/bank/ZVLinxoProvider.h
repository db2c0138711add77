#pragma once

#include "bank/ZVLinxoRecord.h"

// A financial institution that the aggregation service can reach.
class ZVLinxoProvider : public ZVLinxoRecord {
    QB_RUNTIME_CLASS(ZVLinxoProvider)
public:
    using ZVLinxoRecord::ZVLinxoRecord;

    QString ID() const { return textValue(QStringLiteral("id")); }
    QString name() const { return properties().value(QStringLiteral("name")).toString(); }
    // The display name of "country" in the user's locale; empty when it has none.
    QString country() const;
    // The name of a two-letter territory code in the user's locale; empty when none is known.
    static QString countryName(const QString& code);
};
