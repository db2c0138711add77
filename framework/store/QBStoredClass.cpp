/*
 * Describes how a class maps to a table and its columns, and keeps process-wide lists of such
 * classes behind one mutex. The constructor copies table, columns and priority from the
 * superclass, so a superclass has to be fully declared before its subclasses are made. The setters
 * and addColumn then complete the class, and registerDeclaredClass checks it and lists it by its
 * flags. columnProperties fixes its table on first use, so columns have to be added before that.
 */
#include "store/QBStoredClass.h"

#include <QMutex>

#include "platform/QBLogging.h"
#include "store/QBDatabaseObject.h"

namespace {
// classes holds what registerStoredClass was given, declared what passed registerDeclaredClass,
// whatever its flags. Neither owns its descriptors, which must outlive every use of the lists.
struct StoredRegistry {
    QMutex mutex;
    QList<const QBStoredClass*> classes;
    QList<const QBStoredClass*> declared;
};
StoredRegistry& storedRegistry()
{
    // Made on first call, so descriptors that register during static initialization find it ready
    // whatever the order of the source files.
    static StoredRegistry registry;
    return registry;
}
} // namespace

QBStoredClass::QBStoredClass(QString name, const QBClass* superclass)
    : QBStoredClass(std::move(name), superclass, QString(), {})
{
}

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
        // The maximum stands for "not given", so a subclass cannot choose it over its superclass's
        // priority.
        if (synchronizationPriority_ == std::numeric_limits<quint64>::max())
            synchronizationPriority_ = stored->synchronizationPriority();
    }
    // Own columns stay at the tail of columns_; updateColumn computes its index from that.
    columns_.append(ownColumns_);
}

QStringList QBStoredClass::columns() const
{
    // Can be longer than storedColumns() because of the second names, so positions in the two
    // lists need not match.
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
    // built on first use. Two threads building it at once build the same one,
    // and both answer the one kept first: the descriptor holds it for good.
    if (const std::vector<const QBProperty*>* table = columnPropertiesTable_.table.load(std::memory_order_acquire))
        return *table;
    std::shared_ptr<const std::vector<const QBProperty*>> cached = std::atomic_load(&columnProperties_);
    if (!cached) {
        auto built = std::make_shared<std::vector<const QBProperty*>>();
        built->reserve(size_t(columns_.size()));
        for (const QBStoredColumn& column : columns_)
            built->push_back(property(column.propertyName()));
        std::shared_ptr<const std::vector<const QBProperty*>> kept = built;
        if (std::atomic_compare_exchange_strong(&columnProperties_, &cached, kept))
            cached = kept;
        // Otherwise cached is the other thread's, kept by the descriptor.
    }
    // Release pairs with the acquire load above: a thread that sees the pointer also sees the
    // filled vector.
    columnPropertiesTable_.table.store(cached.get(), std::memory_order_release);
    return *cached;
}

qsizetype QBStoredClass::addColumn(QBStoredColumn column)
{
    // Copied here and moved on the next line; the other order would append an emptied column.
    ownColumns_.append(column);
    columns_.append(std::move(column));
    return ownColumns_.size() - 1;
}

void QBStoredClass::updateColumn(qsizetype ownIndex, const std::function<void(QBStoredColumn&)>& update)
{
    // update runs once on each of the two copies, so it must have the same effect both times. With
    // five columns of which two are own, own index 0 is 5 - 2 + 0 = 3 in columns_. Subclasses
    // already made keep their earlier copy.
    update(ownColumns_[ownIndex]);
    update(columns_[columns_.size() - ownColumns_.size() + ownIndex]);
}

QStringList QBStoredClass::declarationFaults() const
{
    QStringList faults;
    // An inherited table counts, as the constructor has already copied it into table_.
    if (flags_.testFlag(QBStoredClassFlag::Stored) && table_.isEmpty())
        faults.append(QStringLiteral("a stored class without a table"));
    if ((flags_ & (QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable)) && !canCreate())
        faults.append(QStringLiteral("a stored or archivable class that cannot be created"));
    for (const QBStoredColumn& column : columns_) {
        // The class handles a Custom column itself, and a Class column may do without a property.
        if (column.encoding == QBColumnEncoding::Custom || column.encoding == QBColumnEncoding::Class)
            continue;
        const QBProperty* holder = property(column.propertyName());
        // These three aspects write the property; Bind, Compare and Encode only read it. A
        // read-only property therefore passes when byClass names all three.
        const bool needsSetter = column.isGeneric(QBStoredAspect::Read) || column.isGeneric(QBStoredAspect::Copy)
                                 || column.isGeneric(QBStoredAspect::Decode);
        if (!holder)
            faults.append(QStringLiteral("column %1 has no property %2").arg(column.name, column.propertyName()));
        else if (needsSetter && holder->isReadOnly())
            faults.append(QStringLiteral("column %1 has a read-only property %2").arg(column.name, column.propertyName()));
    }
    return faults;
}

void QBStoredClass::registerDeclaredClass(const QBStoredClass& cls)
{
    // Checked before anything is listed: qFatal ends the program, so a faulty class does not reach
    // the registries.
    const QStringList faults = cls.declarationFaults();
    if (!faults.isEmpty())
        qFatal("Stored class %s is declared wrongly: %s", qPrintable(cls.name()),
               qPrintable(faults.join(QStringLiteral("; "))));
    if (cls.flags().testFlag(QBStoredClassFlag::Stored))
        registerStoredClass(cls);
    if (cls.flags().testFlag(QBStoredClassFlag::Archivable))
        QBDatabaseObject::registerForArchives(cls);
    StoredRegistry& registry = storedRegistry();
    // Taken only now because registerStoredClass locks the same mutex, which is not recursive:
    // locking before that call would deadlock.
    QMutexLocker lock(&registry.mutex);
    if (!registry.declared.contains(&cls))
        registry.declared.append(&cls);
}

QList<const QBStoredClass*> QBStoredClass::registeredClasses(QBStoredClassFlags flags)
{
    StoredRegistry& registry = storedRegistry();
    QMutexLocker lock(&registry.mutex);
    QList<const QBStoredClass*> found;
    for (const QBStoredClass* cls : registry.declared) {
        // All the asked flags must be set: asking for Stored and Archivable (3) skips a class with
        // Stored alone (1 & 3 is 1). No flags at all match every declared class.
        if ((cls->flags() & flags) == flags)
            found.append(cls);
    }
    return found;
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
    // A copy made under the lock: the caller can walk it while other classes register.
    return registry.classes;
}
