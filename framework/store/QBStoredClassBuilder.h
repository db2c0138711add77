#pragma once

#include "platform/QBClass.h"
#include "store/QBStoredClass.h"

// Declaring a stored class: one declaration per stored field.
//
// In the class's .cpp:
//
//   QB_DEFINE_STORED_CLASS(ZVPayee, QBDatabaseObject, [](QBStoredClassBuilder<ZVPayee>& c) {
//       c.table("ZVPayee");
//       c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
//       c.field({"name", QBColumnEncoding::String}, &ZVPayee::name, &ZVPayee::setName)
//           .synchronizedAs("Payee.name")
//           .archivedAs("name");
//       c.field({"defaultCategory", QBColumnEncoding::Reference, "category"}, &ZVPayee::category,
//               &ZVPayee::setCategory)
//           .synchronizedAs("Payee.category");
//       c.property("title", &ZVPayee::title).dependsOn({"name"}); // not stored: as QBClassBuilder
//       c.creatable();
//   })
//
// field(column, getter, setter) declares the column and its property (named
// after the column unless the column names another) in one place; its
// builder adds the synchronization label (synchronizedAs) and the archive key
// (archivedAs). From that QBDatabaseObject reads the row, binds the
// statement, copies between managers (takeValuesFrom), compares for
// synchronization and writes and reads keyed archives: a class overrides
// those hooks only for what a declaration cannot say (owned children, parent
// links, images with their scale, references that wait for their object),
// and names the aspects it keeps for itself with byClass().
//
// The setter convention: a setter names its property through its own member
// pointer, so there is no key to misspell:
//
//   void ZVPayee::setName(const QString& name) { setStoredValue<&ZVPayee::setName>(name_, name); }
//
// The key is the property whose declaration names that setter (alsoSetBy()
// adds a typed setter beside the one the property table calls); a setter no
// declaration names stops the program the first time it runs.
//
// Declaring registers the class by its flags (Stored: its rows load from
// its table and stored data may name it; Archivable: keyed archives make it;
// Pasteable: it travels on the pasteboard) when the library or executable
// holding the .cpp loads; there are no lists to keep. The declaration is
// checked then: a Stored class needs a table and a factory, and every field
// the store handles needs a settable property.

template <class T>
class QBStoredFieldBuilder {
public:
    QBStoredFieldBuilder(QBStoredClass& cls, qsizetype index, QBProperty* property)
        : class_(cls)
        , index_(index)
        , property_(property)
    {
    }

    // The localization key titling the field's synchronization change.
    QBStoredFieldBuilder& synchronizedAs(const QString& label, QBStoredColumn::Describer describe = {})
    {
        class_.updateColumn(index_, [&](QBStoredColumn& column) {
            column.synchronizationLabel = label;
            column.describe = describe;
        });
        return *this;
    }
    // The field's key in keyed archives.
    QBStoredFieldBuilder& archivedAs(const QString& key)
    {
        class_.updateColumn(index_, [&](QBStoredColumn& column) { column.archiveKey = key; });
        return *this;
    }
    // The aspects the class's own hooks handle for this field.
    QBStoredFieldBuilder& byClass(QBStoredAspects aspects)
    {
        class_.updateColumn(index_, [&](QBStoredColumn& column) { column.byClass |= aspects; });
        return *this;
    }
    // A typed setter beside the property's own (see setStoredValue).
    template <class Setter>
    QBStoredFieldBuilder& alsoSetBy(Setter setter)
    {
        if (property_)
            property_->setterIdentities.append(qbSetterIdentity(setter));
        return *this;
    }
    QBStoredFieldBuilder& dependsOn(const QStringList& keyPaths)
    {
        if (property_)
            QBPropertyBuilder<T>(*property_, class_).dependsOn(keyPaths);
        return *this;
    }

private:
    QBStoredClass& class_;
    qsizetype index_;
    QBProperty* property_;
};

// The properties (as QBClassBuilder) and the stored fields of class T.
template <class T>
class QBStoredClassBuilder : public QBClassBuilder<T> {
public:
    explicit QBStoredClassBuilder(QBStoredClass& cls)
        : QBClassBuilder<T>(cls)
        , class_(cls)
    {
    }

    // The table of the class's rows (the superclass's when not given).
    QBStoredClassBuilder& table(const QString& name)
    {
        class_.setTable(name);
        return *this;
    }
    QBStoredClassBuilder& flags(QBStoredClassFlags flags)
    {
        class_.setFlags(flags);
        return *this;
    }
    // The order in which synchronization applies classes (the superclass's when not given).
    QBStoredClassBuilder& synchronizationPriority(quint64 priority)
    {
        class_.setSynchronizationPriority(priority);
        return *this;
    }

    // A stored field and its property.
    template <class Getter, class Setter>
    QBStoredFieldBuilder<T> field(QBStoredColumn column, Getter getter, Setter setter)
    {
        const QString propertyName = column.propertyName();
        QBPropertyBuilder<T> declared = QBClassBuilder<T>::property(propertyName, getter, setter);
        Q_UNUSED(declared);
        const qsizetype index = class_.addColumn(std::move(column));
        return QBStoredFieldBuilder<T>(class_, index, ownProperty(propertyName));
    }
    // A column with no property of its own: a Class column (the object's own
    // class), or a Custom one the class reads and binds itself.
    QBStoredFieldBuilder<T> column(QBStoredColumn column)
    {
        const qsizetype index = class_.addColumn(std::move(column));
        return QBStoredFieldBuilder<T>(class_, index, nullptr);
    }
    // Custom columns, handled wholly by the class.
    QBStoredClassBuilder& customColumns(const QStringList& names)
    {
        for (const QString& name : names)
            class_.addColumn({name, QBColumnEncoding::Custom});
        return *this;
    }

private:
    QBProperty* ownProperty(const QString& name)
    {
        return const_cast<QBProperty*>(class_.property(name));
    }

    QBStoredClass& class_;
};

// Defines Class::staticClass() as a stored class declared by the body (a
// callable taking QBStoredClassBuilder<Class>&), and registers it by its
// flags when the library or executable loads.
#define QB_DEFINE_STORED_CLASS(Class, Superclass, ...)                                             \
    const QBClass& Class::staticClass()                                                            \
    {                                                                                              \
        static const QBStoredClass& descriptor = *[] {                                             \
            auto* made = new QBStoredClass(QStringLiteral(#Class), &Superclass::staticClass());    \
            QBStoredClassBuilder<Class> builder(*made);                                            \
            (__VA_ARGS__)(builder);                                                                \
            return made;                                                                           \
        }();                                                                                       \
        return descriptor;                                                                         \
    }                                                                                              \
    namespace {                                                                                    \
    const bool qbStoredClassRegistered_##Class =                                                   \
        (QBStoredClass::registerDeclaredClass(static_cast<const QBStoredClass&>(Class::staticClass())), true); \
    }
