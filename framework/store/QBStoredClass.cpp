#include "store/QBStoredClass.h"

#include <QMutex>

namespace {
struct StoredRegistry {
    QMutex mutex;
    QList<const QBStoredClass*> classes;
};
StoredRegistry& storedRegistry()
{
    static StoredRegistry registry;
    return registry;
}
} // namespace

QBStoredClass::QBStoredClass(QString name, const QBClass* superclass, QString table, QList<QBStoredColumn> ownColumns,
                             quint64 synchronizationPriority)
    : QBClass(std::move(name), superclass)
    , table_(std::move(table))
    , ownColumns_(std::move(ownColumns))
    , synchronizationPriority_(synchronizationPriority)
{
    const QBStoredClass* stored = superclass ? of(*superclass) : nullptr;
    if (stored) {
        if (table_.isEmpty())
            table_ = stored->table();
        columns_ = stored->storedColumns();
        if (synchronizationPriority_ == std::numeric_limits<quint64>::max())
            synchronizationPriority_ = stored->synchronizationPriority();
    }
    columns_.append(ownColumns_);
}

QStringList QBStoredClass::columns() const
{
    QStringList names;
    names.reserve(columns_.size());
    for (const QBStoredColumn& column : columns_) {
        names.append(column.name);
        // Two-column encodings name both of their columns.
        if (column.encoding == QBColumnEncoding::Duration)
            names.append(column.name + QStringLiteral("Unit"));
        else if (column.encoding == QBColumnEncoding::Image)
            names.append(column.name + QStringLiteral("Scale"));
    }
    return names;
}

const std::vector<const QBProperty*>& QBStoredClass::columnProperties() const
{
    // Properties are declared after the descriptor is made, so the table is
    // built on first use; two threads building it at once build the same one.
    std::shared_ptr<const std::vector<const QBProperty*>> cached = std::atomic_load(&columnProperties_);
    if (!cached) {
        auto built = std::make_shared<std::vector<const QBProperty*>>();
        built->reserve(size_t(columns_.size()));
        for (const QBStoredColumn& column : columns_)
            built->push_back(property(column.propertyName()));
        cached = built;
        std::atomic_store(&columnProperties_, cached);
    }
    return *cached;
}

void QBStoredClass::registerStoredClass(const QBStoredClass& cls)
{
    QBClass::registerClass(cls);
    StoredRegistry& registry = storedRegistry();
    QMutexLocker lock(&registry.mutex);
    if (!registry.classes.contains(&cls))
        registry.classes.append(&cls);
}

QList<const QBStoredClass*> QBStoredClass::registeredStoredClasses()
{
    StoredRegistry& registry = storedRegistry();
    QMutexLocker lock(&registry.mutex);
    return registry.classes;
}
