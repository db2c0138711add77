#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QFlags>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/QBClass.h"

// How a column's value is stored (the encodings of QBDatabaseQuery).
enum class QBColumnEncoding {
    Bool,
    Int,
    Int64,
    Double,
    String,
    Data,
    Date,
    DateTime,
    Duration,  // the column and the column + "Unit"
    Decimal,
    Image,     // the column and the column + "Scale"
    Color,
    JSON,
    Constant,
    Class,     // a class name; with no property, the object's own class
    Reference, // the referenced stored object's ID
    Custom,    // read and bound by the class's own readColumns / prepareBlock
};

// The parts of the store that handle a declared field. A field names those
// its class does by hand (QBStoredField::byClass); QBDatabaseObject does the
// others from the declaration.
enum class QBStoredAspect : quint8 {
    Read = 1,     // readColumns: the row into the property
    Bind = 2,     // prepareBlock: the property into the statement
    Copy = 4,     // takeValuesFrom: another manager's object into this one
    Compare = 8,  // compareWithObject: a synchronization change
    Encode = 16,  // encodeWithCoder: the keyed archive
    Decode = 32,  // initWithCoder
    All = 63,
};
Q_DECLARE_FLAGS(QBStoredAspects, QBStoredAspect)
Q_DECLARE_OPERATORS_FOR_FLAGS(QBStoredAspects)

// One stored field, declared once: its column (also the parameter name in
// the statements), its encoding, the property of the class table that holds
// its value (the column name when empty), the localization key of its
// synchronization change (none when empty: not compared) and its key in
// keyed archives (none when empty: not archived). A Custom column is
// handled wholly by the class; byClass names single aspects it handles.
struct QBStoredColumn {
    // Text shown for a value in a synchronization change; absent: the
    // encoding's own (see QBDatabaseObject::compareWithObject).
    using Describer = std::function<QString(const QVariant& value)>;

    QBStoredColumn() = default;
    QBStoredColumn(QString columnName, QBColumnEncoding columnEncoding = QBColumnEncoding::String,
                   QString propertyName = {})
        : name(std::move(columnName))
        , encoding(columnEncoding)
        , property(std::move(propertyName))
    {
    }

    QString name;
    QBColumnEncoding encoding = QBColumnEncoding::String;
    QString property;
    QString synchronizationLabel;
    QString archiveKey;
    QBStoredAspects byClass;
    Describer describe;

    const QString& propertyName() const { return property.isEmpty() ? name : property; }
    // Whether QBDatabaseObject handles that aspect of the field from the declaration.
    bool isGeneric(QBStoredAspect aspect) const
    {
        return encoding != QBColumnEncoding::Custom && !byClass.testFlag(aspect);
    }
};
using QBStoredField = QBStoredColumn;

// How a declared class takes part in the store's registries.
enum class QBStoredClassFlag : quint8 {
    Stored = 1,     // its rows are loaded from its table; stored data may name it
    Archivable = 2, // keyed archives make objects of it in the decoding manager
    Pasteable = 4,  // it travels on the pasteboard (copy and paste)
};
Q_DECLARE_FLAGS(QBStoredClassFlags, QBStoredClassFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(QBStoredClassFlags)

// The class descriptor of a stored class: its table (inherited when empty,
// so that one table holds a hierarchy) and its own fields after those of
// its superclass ("ID" and "lastModificationDate" come from the base).
// Declare it with QB_DEFINE_STORED_CLASS and QBStoredClassBuilder (see
// QBStoredClassBuilder.h); declaring registers it by its flags.
class QBStoredClass : public QBClass {
public:
    QBStoredClass(QString name, const QBClass* superclass);
    // A descriptor with its table and fields given at once (no flags).
    QBStoredClass(QString name, const QBClass* superclass, QString table, QList<QBStoredColumn> ownColumns,
                  quint64 synchronizationPriority = std::numeric_limits<quint64>::max());

    // The table holding the class's rows; empty for a class that is never stored.
    const QString& table() const { return table_; }
    // Column names from the base down to this class ("sqlID" is never
    // listed); a duration or image column brings its "Unit" or "Scale" column.
    QStringList columns() const;
    const QList<QBStoredColumn>& storedColumns() const { return columns_; }
    const QList<QBStoredColumn>& ownColumns() const { return ownColumns_; }
    quint64 synchronizationPriority() const { return synchronizationPriority_; }
    QBStoredClassFlags flags() const { return flags_; }
    // The property holding each stored column's value (nullptr when the class
    // has none), in the order of storedColumns(); resolved once.
    const std::vector<const QBProperty*>& columnProperties() const;

    // The stored descriptor of a class, or nullptr when it is not stored.
    static const QBStoredClass* of(const QBClass& cls) { return dynamic_cast<const QBStoredClass*>(&cls); }

    // Registers a declared class by its flags: Stored lists it among the
    // classes stored data may name (QBClass::registerClass) and whose tables
    // the schema must match; Archivable lets archives make it. Checks the
    // declaration first: a table for Stored, a factory for Stored and
    // Archivable, and a settable property for every field the store handles
    // (a fault there stops the program at load, before any document opens).
    static void registerDeclaredClass(const QBStoredClass& cls);
    // Lists the class among the stored classes (what the Stored flag does).
    static void registerStoredClass(const QBStoredClass& cls);
    static QList<const QBStoredClass*> registeredStoredClasses();
    // Every registered declared class that has all of the flags.
    static QList<const QBStoredClass*> registeredClasses(QBStoredClassFlags flags);

    // Declaration (QBStoredClassBuilder).
    void setTable(const QString& table) { table_ = table; }
    void setSynchronizationPriority(quint64 priority) { synchronizationPriority_ = priority; }
    void setFlags(QBStoredClassFlags flags) { flags_ = flags; }
    // Appends an own field; answers its index among the own fields.
    qsizetype addColumn(QBStoredColumn column);
    // Amends an own field (the inherited list holds it too).
    void updateColumn(qsizetype ownIndex, const std::function<void(QBStoredColumn&)>& update);
    // The problems of the declaration (empty when it is sound).
    QStringList declarationFaults() const;

private:
    QString table_;
    QList<QBStoredColumn> ownColumns_;
    QList<QBStoredColumn> columns_;
    quint64 synchronizationPriority_;
    QBStoredClassFlags flags_;
    mutable std::shared_ptr<const std::vector<const QBProperty*>> columnProperties_;
    // The kept table once built: read for every object loaded, bound or copied, where an
    // atomic load of the shared pointer would take a lock. A descriptor moved while it is
    // made takes it along with the table it points into.
    struct KeptTable {
        std::atomic<const std::vector<const QBProperty*>*> table{nullptr};
        KeptTable() = default;
        KeptTable(KeptTable&& other) noexcept : table(other.table.exchange(nullptr)) {}
        KeptTable& operator=(KeptTable&& other) noexcept
        {
            table.store(other.table.exchange(nullptr));
            return *this;
        }
    };
    mutable KeptTable columnPropertiesTable_;
};
