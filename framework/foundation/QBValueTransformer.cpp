/*
 * Keeps one process-wide table of named transformers, which starts with two built-in ones, and
 * hands them out by shared pointer. Registration and lookup both hold the table's mutex, but a
 * transformer runs outside it, so its const methods may be called from several threads at once.
 */
#include "foundation/QBValueTransformer.h"

#include "foundation/QBURLToStringTransformer.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

namespace {

class NegateBoolean : public QBValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override { return !value.toBool(); }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override { return !value.toBool(); }
};

class URLToString : public QBValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override
    {
        if (!value.isValid() || value.isNull())
            return {};
        return QBURLToStringTransformer::transformedValue(value.toUrl());
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override
    {
        if (!value.isValid() || value.isNull())
            return {};
        const QUrl url = QBURLToStringTransformer::reverseTransformedValue(value.toString());
        // Empty or unparsable text becomes an invalid QVariant, so a cleared field gives no value
        // instead of an empty URL.
        return url.isEmpty() ? QVariant() : QVariant(url);
    }
};

struct Registry {
    QMutex mutex;
    QHash<QString, std::shared_ptr<const QBValueTransformer>> transformers{
        {QBNegateBooleanTransformerName, std::make_shared<NegateBoolean>()},
        {QBURLToStringTransformerName, std::make_shared<URLToString>()},
    };
};

Registry& registry()
{
    // C++ lets one thread build this while others wait, so both built-ins are present before the
    // first lock.
    static Registry instance;
    return instance;
}

} // namespace

void QBValueTransformer::setValueTransformer(std::shared_ptr<const QBValueTransformer> transformer, const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (transformer)
        r.transformers.insert(name, std::move(transformer));
    else
        r.transformers.remove(name);
}

std::shared_ptr<const QBValueTransformer> QBValueTransformer::valueTransformerForName(const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // The returned shared_ptr keeps the transformer alive for the caller even if the name is
    // replaced or removed meanwhile.
    return r.transformers.value(name);
}
