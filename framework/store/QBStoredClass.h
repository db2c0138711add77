#pragma once

#include <QList>
#include <QString>
#include <QStringList>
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

// One stored column: its name (also the parameter name in the statements),
// its encoding, and the property of the class table that holds its value
// (the column name when empty).
struct QBStoredColumn {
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

    const QString& propertyName() const { return property.isEmpty() ? name : property; }
};

// The class descriptor of a stored class: its table (inherited when empty,
// so that one table holds a hierarchy) and its own columns after those of
// its superclass. Declared with
//   QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass, ("ZVTax", {{"index", QBColumnEncoding::Int64}, ...}),
//                              ZVTax, QBDatabaseObject, [](QBClassBuilder<ZVTax>& c) { ... c.creatable(); })
// The first column list entry "ID", "lastModificationDate" comes from the base.
class QBStoredClass : public QBClass {
public:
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
    // The property holding each stored column's value (nullptr when the class
    // has none), in the order of storedColumns(); resolved once.
    const std::vector<const QBProperty*>& columnProperties() const;

    // The stored descriptor of a class, or nullptr when it is not stored.
    static const QBStoredClass* of(const QBClass& cls) { return dynamic_cast<const QBStoredClass*>(&cls); }

    // Lists the class among the classes stored data may name
    // (QBClass::registerClass) and among the stored classes whose tables the
    // schema must match.
    static void registerStoredClass(const QBStoredClass& cls);
    static QList<const QBStoredClass*> registeredStoredClasses();

private:
    QString table_;
    QList<QBStoredColumn> ownColumns_;
    QList<QBStoredColumn> columns_;
    quint64 synchronizationPriority_;
    mutable std::shared_ptr<const std::vector<const QBProperty*>> columnProperties_;
};
