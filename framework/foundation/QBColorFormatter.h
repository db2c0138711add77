#pragma once

#include "foundation/QBFormatter.h"

#include <QColor>
#include <QString>

#include <optional>

// Colours as their web text, a "#" and six upper-case hexadecimal digits ("#FF0000"). Reading
// never refuses a text: any non-empty text gives a colour (unreadable digits count as 0) and the
// empty text gives no colour.
class QBColorFormatter : public QBFormatter {
public:
    // The web text of a colour; empty for anything else.
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription = nullptr) const override;

    // "#RRGGBB" of the colour in RGB, each component x 255 rounded half away from zero.
    static QString webColor(const QColor& color);
    // None for an empty text; otherwise up to three two-digit hexadecimal components after an
    // optional "#", each unreadable one 0, alpha 1.
    static std::optional<QColor> colorWithWebColor(const QString& text);
};
