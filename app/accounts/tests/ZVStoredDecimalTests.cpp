#include <QSet>

#include "ZVModelTestSupport.h"

#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

// A NULL in a decimal column (a damaged or older document) is a missing value,
// as the program writes one ("NaN"): never an amount of zero that sums as such.
namespace {

struct DecimalField {
    const QBStoredClass* cls;
    const QBStoredColumn* column;
};

// Every plain (not optional) decimal property the store reads for an application class.
QList<DecimalField> plainDecimalFields()
{
    QList<DecimalField> fields;
    QSet<QString> seen; // a column inherited by several classes once
    for (const QBStoredClass* cls : QBStoredClass::registeredStoredClasses()) {
        if (!cls->canCreate() || !cls->name().startsWith(QLatin1String("ZV")) || cls == &ZVLibrary::staticClass())
            continue;
        for (const QBStoredColumn& column : cls->storedColumns()) {
            const QBProperty* property = cls->property(column.propertyName());
            if (column.encoding == QBColumnEncoding::Decimal && column.isGeneric(QBStoredAspect::Read) && property
                && property->type == QMetaType::fromType<QBDecimal>() && !property->isReadOnly()
                && !seen.contains(cls->table() + u'.' + column.name)) {
                seen.insert(cls->table() + u'.' + column.name);
                fields.append({cls, &column});
            }
        }
    }
    return fields;
}

class ZVStoredDecimalTest : public ZVModelTest {};

// What the class makes of a missing value is its own rule (a tax rate of none is
// zero): NULL reads as the setter's not-a-number does, which for most amounts
// stays missing.
TEST_F(ZVStoredDecimalTest, ANullDecimalColumnReadsAsAMissingValue)
{
    const QList<DecimalField> fields = plainDecimalFields();
    ASSERT_GE(fields.size(), 5);
    const QVariant sample = QVariant::fromValue(QBDecimal::fromString(u"12.34"));
    const QVariant missing = QVariant::fromValue(QBDecimal::notANumber());
    qsizetype keptMissing = 0;
    for (const DecimalField& field : fields) {
        const QString name = field.cls->name() + u'.' + field.column->name;
        SCOPED_TRACE(name.toStdString());
        const QBProperty* property = field.cls->property(field.column->propertyName());
        QBDatabaseObject* probe = QBDatabaseObject::create(*field.cls, manager.get());
        ASSERT_TRUE(probe && property->set(*probe, sample) && property->set(*probe, missing));
        const QString expected = probe->valueForKey(property->name).value<QBDecimal>().toString();
        keptMissing += expected == u"NaN";

        QBDatabaseObject* object = QBDatabaseObject::create(*field.cls, manager.get());
        ASSERT_TRUE(object && property->set(*object, sample));
        const QString ID = object->ID();
        saveAndReopen();
        auto update = manager->prepareQuery(QStringLiteral("UPDATE \"%1\" SET \"%2\" = NULL WHERE ID = :ID")
                                                .arg(field.cls->table(), field.column->name));
        ASSERT_TRUE(update);
        update->setString(ID, QStringLiteral("ID"));
        ASSERT_TRUE(manager->executeUpdate(update));
        auto select
            = manager->prepareQuery(QStringLiteral("SELECT * FROM \"%1\" WHERE ID = :ID").arg(field.cls->table()));
        ASSERT_TRUE(select);
        select->setString(ID, QStringLiteral("ID"));
        auto rows = manager->executeQuery(select);
        ASSERT_TRUE(rows && rows->next());
        // Read apart from the loaded object, as the load reads it.
        QBDatabaseObject* reread = QBDatabaseObject::createFromRow(*field.cls, manager.get(), *rows);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->valueForKey(property->name).value<QBDecimal>().toString(), expected);
    }
    EXPECT_GE(keptMissing, 5) << "amounts that stay missing";
}

} // namespace
