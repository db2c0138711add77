#pragma once

#include "foundation/QBValueTransformer.h"

// A sort key's ascending flag as the image of its direction button: the framework's
// "Ascending" image for true, "Descending" otherwise. One way only.
class QBDirectionButtonTransformer : public QBValueTransformer {
public:
    static inline const QString Name = QStringLiteral("QBDirectionButtonTransformer");

    QVariant transformedValue(const QVariant& value) const override;
    static QString transformedValueClass() { return QStringLiteral("QImage"); }
};
