#pragma once

#include <QString>
#include <QVariant>

#include <memory>

// Converts model values into the values a control shows, and back when the
// transformer allows it. Transformers are registered by name, so that a
// binding can name its transformer.
class QBValueTransformer {
public:
    virtual ~QBValueTransformer() = default;

    virtual QVariant transformedValue(const QVariant& value) const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    // Only asked when allowsReverseTransformation() is true.
    virtual QVariant reverseTransformedValue(const QVariant& value) const { return value; }

    // Registers (or, with nullptr, removes) the transformer under the name.
    static void setValueTransformer(std::shared_ptr<const QBValueTransformer> transformer, const QString& name);
    // nullptr when nothing is registered under the name.
    static std::shared_ptr<const QBValueTransformer> valueTransformerForName(const QString& name);
};

// Registered at start-up: truth values turned into their opposite (both ways).
inline const QString QBNegateBooleanTransformerName = QStringLiteral("NSNegateBoolean");
// Registered at start-up: a URL and its text (QBURLToStringTransformer).
inline const QString QBURLToStringTransformerName = QStringLiteral("QBURLToStringTransformer");
