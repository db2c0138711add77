#pragma once

#include "platform/QBRuntimeObject.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// The hash of a key in the property tables (FNV-1a over the UTF-16 units):
// cheap for the short names keys are, and the same on every run.
inline size_t qbKeyHash(QStringView key) noexcept
{
    quint64 hash = 14695981039346656037ull;
    for (const QChar c : key) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return size_t(hash);
}

// Conversion of a property's C++ type to and from QVariant. Objects derived
// from QBRuntimeObject travel as QBRuntimeObject*, lists and sets of them as
// QVariantList, enums as int. Specialize for a type that needs another form.
template <class T, class = void>
struct QBVariantTraits {
    static QVariant toVariant(const T& value) { return QVariant::fromValue(value); }
    static bool fromVariant(const QVariant& value, T& out)
    {
        if (!value.isValid()) {
            // A null clears an object-like value; a number or truth value refuses it.
            if constexpr (std::is_arithmetic_v<T>)
                return false;
            else {
                out = T{};
                return true;
            }
        }
        if (value.metaType() == QMetaType::fromType<T>()) {
            out = *static_cast<const T*>(value.constData());
            return true;
        }
        QVariant converted = value;
        if (!converted.convert(QMetaType::fromType<T>()))
            return false;
        out = *static_cast<const T*>(converted.constData());
        return true;
    }
};

template <>
struct QBVariantTraits<QVariant> {
    static QVariant toVariant(const QVariant& value) { return value; }
    static bool fromVariant(const QVariant& value, QVariant& out)
    {
        out = value;
        return true;
    }
};

template <class T>
struct QBVariantTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static QVariant toVariant(T value) { return QVariant::fromValue(qint64(value)); }
    static bool fromVariant(const QVariant& value, T& out)
    {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (ok)
            out = T(number);
        return ok;
    }
};

template <class T>
struct QBVariantTraits<T*, std::enable_if_t<std::is_base_of_v<QBRuntimeObject, T>>> {
    static QVariant toVariant(const T* value) { return qbWrap(value); }
    static bool fromVariant(const QVariant& value, T*& out)
    {
        if (!value.isValid()) {
            out = nullptr;
            return true;
        }
        QBRuntimeObject* object = qbUnwrap(value);
        T* typed = dynamic_cast<T*>(object);
        if (object && !typed)
            return false;
        if (!object && value.metaType() != QMetaType::fromType<QBRuntimeObject*>())
            return false;
        out = typed;
        return true;
    }
};

template <class T>
struct QBVariantTraits<QList<T*>, std::enable_if_t<std::is_base_of_v<QBRuntimeObject, T>>> {
    static QVariant toVariant(const QList<T*>& value) { return qbWrapList(value); }
    static bool fromVariant(const QVariant& value, QList<T*>& out)
    {
        if (value.isValid() && !value.canConvert<QVariantList>())
            return false;
        QList<T*> objects;
        for (const QVariant& element : value.toList()) {
            T* object = nullptr;
            if (!QBVariantTraits<T*>::fromVariant(element, object) || !object)
                return false;
            objects.append(object);
        }
        out = std::move(objects);
        return true;
    }
};

template <class T>
struct QBVariantTraits<QSet<T*>, std::enable_if_t<std::is_base_of_v<QBRuntimeObject, T>>> {
    static QVariant toVariant(const QSet<T*>& value) { return qbWrapList(value); }
    static bool fromVariant(const QVariant& value, QSet<T*>& out)
    {
        QList<T*> objects;
        if (!QBVariantTraits<QList<T*>>::fromVariant(value, objects))
            return false;
        out = QSet<T*>(objects.begin(), objects.end());
        return true;
    }
};

// One property of a class. Built by QBClassBuilder; read by key-value coding,
// the store's column tables, predicates, sorting and the screens.
struct QBProperty {
    enum class Kind {
        Value,  // a plain value (text, number, date, decimal, ...)
        Object, // a reference to one QBRuntimeObject
        List,   // an ordered to-many relation (QVariantList of objects or values)
        Set,    // an unordered to-many relation (QVariantList; the order means nothing)
    };

    QString name;
    QMetaType type; // the getter's C++ type
    Kind kind = Kind::Value;
    // For Object, List and Set of runtime objects: the class of the elements.
    const QBClass& (*elementClass)() = nullptr;

    std::function<QVariant(const QBRuntimeObject&)> get;
    // The getter's value of exactly `type`, assigned to the object at storage,
    // for readers that know it (predicates over one class): no QVariant.
    std::function<void(const QBRuntimeObject&, void* storage)> getExact;
    // For a getter that returns its value by const reference: the address of that value,
    // valid while the object stays unchanged, for readers that would only look at it (an
    // export's texts): no copy. Empty for a getter that returns a value.
    std::function<const void*(const QBRuntimeObject&)> getAddress;
    // For a getter of a pointer: the pointer as given, for readers that tell objects apart
    // (an export decides once per object): no QVariant. Empty for any other type.
    std::function<const void*(const QBRuntimeObject&)> getPointer;
    // For a getter of a runtime object (Object): the object as its base, for readers that
    // only need it (the store writes a reference's ID): no QVariant. Empty for other types.
    std::function<const QBRuntimeObject*(const QBRuntimeObject&)> getObject;
    std::function<bool(QBRuntimeObject&, const QVariant&)> set;                // empty: read-only
    // The setter given a value of exactly `type` by address, for readers that
    // know it (the store's row loading): no QVariant on the way. Empty with set.
    std::function<void(QBRuntimeObject&, const void* value)> setExact;
    // The source's value handed by the getter straight to the target's setter, both of the
    // declaring class, for copies between objects of one class: one call a column, with
    // no value parked on the way. Empty with set, or for a setter that cannot take the
    // getter's value as it is.
    std::function<void(const QBRuntimeObject& source, QBRuntimeObject& target)> copyValue;
    std::function<bool(QBRuntimeObject&, const QVariant&, qsizetype)> insert;  // List
    std::function<bool(QBRuntimeObject&, qsizetype)> removeAt;                 // List
    std::function<bool(QBRuntimeObject&, const QVariant&)> add;                // Set
    std::function<bool(QBRuntimeObject&, const QVariant&)> remove;             // Set
    // The member setters that change this property (its own and aliases), by
    // the bytes of their member pointers; see QBClass::propertySetBy.
    QList<QByteArray> setterIdentities;

    bool isReadOnly() const { return !set; }
    bool isToMany() const { return kind == Kind::List || kind == Kind::Set; }
    // The getter's value straight into *out when the property has an exact getter of
    // type T; false, and *out untouched, otherwise.
    template <class T>
    bool readExact(const QBRuntimeObject& object, T* out) const
    {
        if (!getExact || type != QMetaType::fromType<T>())
            return false;
        getExact(object, out);
        return true;
    }
    // use(value) with the getter's value, for a caller that knows the property has an
    // exact getter of type T: the stored value itself for a getter by reference (no copy,
    // and no T made), else the value read into a T of its own.
    template <class T, class Use>
    decltype(auto) withExactValue(const QBRuntimeObject& object, Use&& use) const
    {
        if (getAddress)
            return use(*static_cast<const T*>(getAddress(object)));
        T value{};
        getExact(object, &value);
        return use(std::as_const(value));
    }
    // The stored value itself when the property has a getter by reference of type T;
    // nullptr otherwise.
    template <class T>
    const T* addressOf(const QBRuntimeObject& object) const
    {
        if (!getAddress || type != QMetaType::fromType<T>())
            return nullptr;
        return static_cast<const T*>(getAddress(object));
    }
};

template <class T>
class QBClassBuilder;

// The static description of one class: name, superclass, properties (its own
// after the inherited ones), dependent keys and an optional factory. One per
// class, made on first use by QB_DEFINE_RUNTIME_CLASS and reached through the
// virtual objectClass(). A subsystem may derive from QBClass to add its own
// class-level facts (the store adds its table and columns) and pass its
// descriptor with QB_DEFINE_RUNTIME_CLASS_AS.
class QBClass {
public:
    using Factory = std::function<std::unique_ptr<QBRuntimeObject>()>;

    QBClass(QString name, const QBClass* superclass);
    QBClass(QBClass&&) = default;
    QBClass(const QBClass&) = delete;
    QBClass& operator=(const QBClass&) = delete;
    virtual ~QBClass();

    const QString& name() const { return name_; }
    const QBClass* superclass() const { return superclass_; }
    bool isSubclassOf(const QBClass& other) const; // true for the class itself

    // The property under that name, own or inherited; nullptr when none.
    const QBProperty* property(const QString& name) const { return property(name, qbKeyHash(name)); }
    // The same with the key's qbKeyHash computed beforehand (QBKeyPath keeps them).
    const QBProperty* property(QStringView name, size_t hash) const
    {
        if (table_.empty())
            return nullptr;
        for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = table_[i];
            if (!slot.property)
                return nullptr;
            if (slot.hash == hash && slot.property->name == name)
                return slot.property;
        }
    }
    bool hasProperty(const QString& name) const { return property(name) != nullptr; }
    // The property (own or inherited) whose declaration names that member
    // setter (see qbSetterIdentity); nullptr when none does.
    const QBProperty* propertySetBy(const QByteArray& setterIdentity) const;
    // Every property, the root class's first; a redeclared name keeps its first place.
    const QList<const QBProperty*>& properties() const { return ordered_; }
    // Key paths whose changes also change key (own and inherited declarations).
    const QStringList& keyPathsForValuesAffecting(const QString& key) const
    {
        static const QStringList none;
        if (affecting_.isEmpty())
            return none;
        const auto found = affecting_.constFind(key);
        return found == affecting_.cend() ? none : *found;
    }

    bool canCreate() const { return bool(factory_); }
    std::unique_ptr<QBRuntimeObject> create() const { return factory_ ? factory_() : nullptr; }

    // The closed list of classes that may be named in stored data. A class is
    // listed only by an explicit registerClass(); an unknown name answers nullptr.
    static void registerClass(const QBClass& cls);
    static const QBClass* classNamed(const QString& name);

    // The nearest class both are or inherit from (also as CommonClass below).
    static const QBClass* commonClass(const QBClass* a, const QBClass* b);

    template <class T, class Body>
    static QBClass make(QString name, const QBClass* superclass, Body body);
    // Declares T's properties into a descriptor made by hand, for a subsystem
    // whose descriptors derive from QBClass (stored classes use the store's
    // QB_DEFINE_STORED_CLASS instead):
    //   const QBClass& ZVTax::staticClass() {
    //       static const QBStoredClass descriptor = [] {
    //           QBStoredClass made(u"ZVTax"_s, &QBDatabaseObject::staticClass(), ...);
    //           QBClass::fill<ZVTax>(made, [](QBClassBuilder<ZVTax>& c) { ... });
    //           return made;
    //       }();
    //       return descriptor;
    //   }
    template <class T, class Descriptor, class Body>
    static void fill(Descriptor& descriptor, Body body);

private:
    template <class T>
    friend class QBClassBuilder;
    template <class T>
    friend class QBPropertyBuilder;
    void addProperty(std::unique_ptr<QBProperty> property);
    void addDependency(const QString& key, const QStringList& keyPaths);

    void rebuildTable();

    struct Slot {
        size_t hash = 0;
        const QBProperty* property = nullptr;
    };

    QString name_;
    const QBClass* superclass_;
    std::vector<std::unique_ptr<QBProperty>> own_;
    QList<const QBProperty*> ordered_;
    std::vector<Slot> table_; // open addressing over ordered_, at most half full
    size_t mask_ = 0;
    QHash<QString, QStringList> affecting_;
    Factory factory_;
};

namespace QB {
// The nearest class that both are or inherit from; nullptr when they share
// none or either is nullptr (both nullptr: nullptr).
inline const QBClass* CommonClass(const QBClass* a, const QBClass* b)
{
    return QBClass::commonClass(a, b);
}
} // namespace QB

// The identity of a member function pointer: its bytes, the same wherever the
// same member is named (virtual members included).
template <class Member>
    requires std::is_member_function_pointer_v<Member>
QByteArray qbSetterIdentity(Member member)
{
    return QByteArray(reinterpret_cast<const char*>(&member), qsizetype(sizeof(member)));
}

namespace QBClassDetail {
template <class F>
struct FirstArgument;
template <class C, class R, class A, class... Rest>
struct FirstArgument<R (C::*)(A, Rest...)> {
    using type = std::remove_cv_t<std::remove_reference_t<A>>;
};
// A free function taking the object first: its second argument.
template <class C, class R, class A, class... Rest>
struct FirstArgument<R (*)(C&, A, Rest...)> {
    using type = std::remove_cv_t<std::remove_reference_t<A>>;
};

template <class V>
struct Describe {
    static constexpr QBProperty::Kind kind = QBProperty::Kind::Value;
    static constexpr const QBClass& (*elementClass)() = nullptr;
};
template <class T>
struct RuntimeElement {
    static const QBClass& get() { return T::staticClass(); }
};
template <class T>
    requires std::is_base_of_v<QBRuntimeObject, T>
struct Describe<T*> {
    static constexpr QBProperty::Kind kind = QBProperty::Kind::Object;
    static constexpr const QBClass& (*elementClass)() = &RuntimeElement<T>::get;
};
template <class T>
    requires std::is_base_of_v<QBRuntimeObject, T>
struct Describe<QList<T*>> {
    static constexpr QBProperty::Kind kind = QBProperty::Kind::List;
    static constexpr const QBClass& (*elementClass)() = &RuntimeElement<T>::get;
};
template <class T>
    requires std::is_base_of_v<QBRuntimeObject, T>
struct Describe<QSet<T*>> {
    static constexpr QBProperty::Kind kind = QBProperty::Kind::Set;
    static constexpr const QBClass& (*elementClass)() = &RuntimeElement<T>::get;
};
} // namespace QBClassDetail

// Returned by QBClassBuilder when a property is declared, to add to-many
// mutators and dependencies to it.
template <class T>
class QBPropertyBuilder {
public:
    QBPropertyBuilder(QBProperty& property, QBClass& cls) : property_(property), class_(cls) {}

    // List mutators: insert(element, index) and removeAt(index).
    template <class Insert>
    QBPropertyBuilder& insert(Insert function)
    {
        using E = typename QBClassDetail::FirstArgument<Insert>::type;
        property_.insert = [function](QBRuntimeObject& object, const QVariant& value, qsizetype index) {
            E element{};
            if (!QBVariantTraits<E>::fromVariant(value, element))
                return false;
            std::invoke(function, static_cast<T&>(object), element, index);
            return true;
        };
        return *this;
    }
    template <class RemoveAt>
    QBPropertyBuilder& removeAt(RemoveAt function)
    {
        property_.removeAt = [function](QBRuntimeObject& object, qsizetype index) {
            std::invoke(function, static_cast<T&>(object), index);
            return true;
        };
        return *this;
    }
    // Set mutators: add(element) and remove(element).
    template <class Add>
    QBPropertyBuilder& add(Add function)
    {
        property_.add = elementMutator(function);
        return *this;
    }
    template <class Remove>
    QBPropertyBuilder& remove(Remove function)
    {
        property_.remove = elementMutator(function);
        return *this;
    }
    // Another member setter that changes this property (a typed setter beside
    // the one the property table calls), so that it may name the property
    // through QBDatabaseObject::setStoredValue.
    template <class Setter>
    QBPropertyBuilder& alsoSetBy(Setter setter)
    {
        property_.setterIdentities.append(qbSetterIdentity(setter));
        return *this;
    }
    // This property changes whenever one of these key paths changes.
    QBPropertyBuilder& dependsOn(const QStringList& keyPaths)
    {
        class_.addDependency(property_.name, keyPaths);
        return *this;
    }

private:
    template <class F>
    static std::function<bool(QBRuntimeObject&, const QVariant&)> elementMutator(F function)
    {
        using E = typename QBClassDetail::FirstArgument<F>::type;
        return [function](QBRuntimeObject& object, const QVariant& value) {
            E element{};
            if (!QBVariantTraits<E>::fromVariant(value, element))
                return false;
            std::invoke(function, static_cast<T&>(object), element);
            return true;
        };
    }

    QBProperty& property_;
    QBClass& class_;
};

// Declares the properties of class T (see QB_DEFINE_RUNTIME_CLASS). Getters
// and setters are member function pointers (or callables taking T&).
template <class T>
class QBClassBuilder {
public:
    explicit QBClassBuilder(QBClass& cls) : class_(cls) {}

    template <class Getter>
    QBPropertyBuilder<T> property(const QString& name, Getter getter)
    {
        return declare(name, getter, nullptr);
    }
    template <class Getter, class Setter>
    QBPropertyBuilder<T> property(const QString& name, Getter getter, Setter setter)
    {
        return declare(name, getter, setter);
    }
    // The same as property(); the name says the property is to-many.
    template <class Getter>
    QBPropertyBuilder<T> list(const QString& name, Getter getter)
    {
        return declare(name, getter, nullptr, QBProperty::Kind::List);
    }
    template <class Getter, class Setter>
    QBPropertyBuilder<T> list(const QString& name, Getter getter, Setter setter)
    {
        return declare(name, getter, setter, QBProperty::Kind::List);
    }
    template <class Getter>
    QBPropertyBuilder<T> set(const QString& name, Getter getter)
    {
        return declare(name, getter, nullptr, QBProperty::Kind::Set);
    }
    template <class Getter, class Setter>
    QBPropertyBuilder<T> set(const QString& name, Getter getter, Setter setter)
    {
        return declare(name, getter, setter, QBProperty::Kind::Set);
    }

    // A key (declared here or not) that changes whenever one of these key paths changes.
    QBClassBuilder& dependent(const QString& key, const QStringList& keyPaths)
    {
        class_.addDependency(key, keyPaths);
        return *this;
    }
    // Instances can be made by name (T must be default-constructible).
    QBClassBuilder& creatable()
    {
        class_.factory_ = [] { return std::unique_ptr<QBRuntimeObject>(std::make_unique<T>()); };
        return *this;
    }
    QBClassBuilder& factory(QBClass::Factory factory)
    {
        class_.factory_ = std::move(factory);
        return *this;
    }

private:
    template <class Getter, class Setter>
    QBPropertyBuilder<T> declare(const QString& name, Getter getter, Setter setter,
                                 std::optional<QBProperty::Kind> kind = std::nullopt)
    {
        using V = std::remove_cvref_t<std::invoke_result_t<Getter, const T&>>;
        auto property = std::make_unique<QBProperty>();
        property->name = name;
        property->type = QMetaType::fromType<V>();
        property->kind = QBClassDetail::Describe<V>::kind;
        if (kind && (*kind == QBProperty::Kind::List || *kind == QBProperty::Kind::Set))
            property->kind = *kind;
        property->elementClass = QBClassDetail::Describe<V>::elementClass;
        property->get = [getter](const QBRuntimeObject& object) {
            return QBVariantTraits<V>::toVariant(std::invoke(getter, static_cast<const T&>(object)));
        };
        if constexpr (std::is_copy_assignable_v<V>) {
            property->getExact = [getter](const QBRuntimeObject& object, void* storage) {
                *static_cast<V*>(storage) = std::invoke(getter, static_cast<const T&>(object));
            };
        }
        if constexpr (std::is_lvalue_reference_v<std::invoke_result_t<Getter, const T&>>) {
            property->getAddress = [getter](const QBRuntimeObject& object) -> const void* {
                return std::addressof(std::invoke(getter, static_cast<const T&>(object)));
            };
        }
        if constexpr (std::is_pointer_v<V> && std::is_object_v<std::remove_pointer_t<V>>) {
            property->getPointer = [getter](const QBRuntimeObject& object) -> const void* {
                return static_cast<const void*>(std::invoke(getter, static_cast<const T&>(object)));
            };
        }
        if constexpr (std::is_pointer_v<V> && std::is_base_of_v<QBRuntimeObject, std::remove_cv_t<std::remove_pointer_t<V>>>) {
            property->getObject = [getter](const QBRuntimeObject& object) -> const QBRuntimeObject* {
                return std::invoke(getter, static_cast<const T&>(object));
            };
        }
        if constexpr (!std::is_same_v<Setter, std::nullptr_t>) {
            property->set = [setter](QBRuntimeObject& object, const QVariant& value) {
                V converted{};
                if (!QBVariantTraits<V>::fromVariant(value, converted))
                    return false;
                std::invoke(setter, static_cast<T&>(object), std::move(converted));
                return true;
            };
            property->setExact = [setter](QBRuntimeObject& object, const void* value) {
                V copy = *static_cast<const V*>(value);
                std::invoke(setter, static_cast<T&>(object), std::move(copy));
            };
            using Got = std::invoke_result_t<Getter, const T&>;
            if constexpr (std::is_invocable_v<Setter, T&, Got>) {
                property->copyValue = [getter, setter](const QBRuntimeObject& source, QBRuntimeObject& target) {
                    std::invoke(setter, static_cast<T&>(target), std::invoke(getter, static_cast<const T&>(source)));
                };
            }
            if constexpr (std::is_member_function_pointer_v<Setter>)
                property->setterIdentities.append(qbSetterIdentity(setter));
        }
        QBProperty& stored = *property;
        class_.addProperty(std::move(property));
        return QBPropertyBuilder<T>(stored, class_);
    }

    QBClass& class_;
};

template <class T, class Body>
QBClass QBClass::make(QString name, const QBClass* superclass, Body body)
{
    QBClass cls(std::move(name), superclass);
    QBClassBuilder<T> builder(cls);
    body(builder);
    return cls;
}

template <class T, class Descriptor, class Body>
void QBClass::fill(Descriptor& descriptor, Body body)
{
    QBClassBuilder<T> builder(descriptor);
    body(builder);
}

// In the class body (first line): declares staticClass() and objectClass().
#define QB_RUNTIME_CLASS(Class)                                                                    \
public:                                                                                            \
    static const QBClass& staticClass();                                                           \
    const QBClass& objectClass() const override { return staticClass(); }                          \
                                                                                                   \
private:

// In the class's .cpp: the descriptor, with a body that declares the properties:
//   QB_DEFINE_RUNTIME_CLASS(ZVTax, QBRuntimeObject, [](QBClassBuilder<ZVTax>& c) {
//       c.property("name", &ZVTax::name, &ZVTax::setName);
//       c.property("rate", &ZVTax::rate, &ZVTax::setRate);
//       c.property("title", &ZVTax::title).dependsOn({"name", "rate"});
//       c.list("splits", &ZVTax::splits).insert(&ZVTax::insertSplit).removeAt(&ZVTax::removeSplitAt);
//       c.creatable();
//   })
#define QB_DEFINE_RUNTIME_CLASS(Class, Superclass, ...)                                            \
    const QBClass& Class::staticClass()                                                            \
    {                                                                                              \
        static const QBClass descriptor = QBClass::make<Class>(QStringLiteral(#Class),             \
                                                               &Superclass::staticClass(),          \
                                                               __VA_ARGS__);                        \
        return descriptor;                                                                         \
    }

// The same with a descriptor of a QBClass subclass (whose constructor takes
// the name, the superclass and then the arguments in parentheses):
//   QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass, (u"ZVTax"_s, columns), ZVTax, QBDatabaseObject, body)
// The descriptor lives as long as the process.
#define QB_DEFINE_RUNTIME_CLASS_AS(Descriptor, DescriptorArguments, Class, Superclass, ...)          \
    const QBClass& Class::staticClass()                                                            \
    {                                                                                              \
        static const Descriptor& descriptor = *[] {                                                \
            auto* made = new Descriptor(QStringLiteral(#Class),                                    \
                                        &Superclass::staticClass() QB_CLASS_COMMA_ARGUMENTS         \
                                            DescriptorArguments);                                  \
            QBClass::fill<Class>(*made, __VA_ARGS__);                                              \
            return made;                                                                           \
        }();                                                                                       \
        return descriptor;                                                                         \
    }
#define QB_CLASS_COMMA_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__
