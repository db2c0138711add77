#pragma once

#include <QString>
#include <QVariant>

// Turns values into texts and texts back into values for fields and lists.
class QBFormatter {
public:
    virtual ~QBFormatter() = default;

    // The text shown for a value; an empty text for a value this formatter does not show.
    virtual QString stringForObjectValue(const QVariant& value) const = 0;
    // Reads a typed text. True on success, with *value set (a null QVariant for "no value");
    // false when the text is refused.
    virtual bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription = nullptr) const = 0;
};
