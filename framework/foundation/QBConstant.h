#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QBConstant;

// The table of one constant class: constants in registration order (a constant
// registered twice is listed twice) and lookups by name and by value, where a
// later registration replaces an earlier one in that lookup only.
class QBConstantsManager {
public:
    const QList<const QBConstant*>& constants() const { return constants_; }
    const QHash<QString, const QBConstant*>& names() const { return names_; }
    const QHash<qint64, const QBConstant*>& values() const { return values_; }

    void addConstant(const QBConstant* constant);

private:
    QList<const QBConstant*> constants_;
    QHash<QString, const QBConstant*> names_;
    QHash<qint64, const QBConstant*> values_;
};

// A named constant: one shared instance per choice of a closed set, registered
// in the table of its class. Registered constants live for the whole process and
// are compared by identity. Subclasses derive from QBConstantClass<Derived>,
// which gives them their own table and the class operations.
class QBConstant {
public:
    QBConstant(QString name, qint64 value);
    virtual ~QBConstant();
    QBConstant(const QBConstant&) = delete;
    QBConstant& operator=(const QBConstant&) = delete;

    static QString staticClassName() { return QStringLiteral("QBConstant"); }
    virtual QString className() const { return staticClassName(); }

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    qint64 value() const { return value_; }
    void setValue(qint64 value) { value_ = value; }

    // Stored form: class name, full stop, constant name ("QBBoolean.Yes").
    QString ID() const;
    // The localised text whose key is the name, from the string table of the
    // deliverable that defines the class; the name itself without a translation.
    QString description() const;
    // Orders by value: -1, 0 or 1.
    int compare(const QBConstant& other) const;

    // Archive form: "name" (text) and "value" (integer).
    QVariantMap archiveValues() const;

    // What the archive reader needs of a constant class. Every class that may be
    // read from an archive is registered once (QBConstantClass does it on load).
    struct ClassInfo {
        std::function<void()> initialize;
        std::function<const QBConstant*(const QString& name)> constantWithName;
        std::function<std::shared_ptr<QBConstant>(const QString& name, qint64 value)> make;
    };
    static bool registerClass(const QString& className, ClassInfo info);

    // An archived constant read back: the registered constant of that class with
    // that name (not owned: the shared pointer does not delete it), else a fresh
    // unregistered instance of the class. The older format's class name
    // "TSKConstant" reads as QBConstant. An unknown class gives nullptr.
    static std::shared_ptr<const QBConstant> decodeArchived(const QString& className, const QVariantMap& values);

    // Class operations by class name; the typed forms are in QBConstantClass.
    static QBConstantsManager& sharedManager(const QString& className);
    static void addConstant(const QString& className, const QBConstant* constant);
    static const QBConstant* constantWithDescription(const QString& className, const QString& description);

    // The registered constant of a stored form "Class.Name" among the classes
    // registered for archives (a closed list), through the class's own name lookup.
    static const QBConstant* constantWithID(const QString& storedForm);

protected:
    // Classes of the framework take their descriptions from the framework's table.
    virtual bool isFrameworkConstant() const { return false; }

private:
    QString name_;
    qint64 value_ = 0;
};

// Own table and class operations for a constant class. Derived provides
// staticClassName() and a static registerConstants() that registers each of its
// constants with addConstant(), in table order, and calls no other class
// operation; the table is filled once, on first use, under the guard of a
// function-local static. Each accessor makes its constant once and keeps it for
// the life of the process. A class that stored data may name also calls
// registerForArchives() from one static in its .cpp; where older documents used
// other names, it hides constantWithName() with a version that maps them.
template <class Derived>
class QBConstantClass : public QBConstant {
public:
    using QBConstant::QBConstant;

    QString className() const override { return Derived::staticClassName(); }

    static QBConstantsManager& sharedManager()
    {
        static QBConstantsManager& manager = initializedManager();
        return manager;
    }
    static void addConstant(const Derived* constant) { QBConstant::addConstant(Derived::staticClassName(), constant); }

    static QList<const Derived*> constants()
    {
        QList<const Derived*> result;
        for (const QBConstant* constant : sharedManager().constants())
            result.append(static_cast<const Derived*>(constant));
        return result;
    }
    static const Derived* constantWithName(const QString& name)
    {
        return static_cast<const Derived*>(sharedManager().names().value(name));
    }
    static const Derived* constantWithValue(qint64 value)
    {
        return static_cast<const Derived*>(sharedManager().values().value(value));
    }
    static const Derived* constantWithDescription(const QString& description)
    {
        sharedManager();
        return static_cast<const Derived*>(QBConstant::constantWithDescription(Derived::staticClassName(), description));
    }
    // Reads the stored form "Class.Name"; another class's form gives nullptr.
    static const Derived* constantWithID(const QString& storedForm)
    {
        const QString prefix = Derived::staticClassName() + QLatin1Char('.');
        if (!storedForm.startsWith(prefix))
            return nullptr;
        return Derived::constantWithName(storedForm.mid(prefix.size()));
    }

    // Registers the class for the archive reader; call from one static in the class's .cpp.
    static bool registerForArchives()
    {
        ClassInfo info;
        info.initialize = [] { sharedManager(); };
        info.constantWithName = [](const QString& name) -> const QBConstant* { return Derived::constantWithName(name); };
        info.make = [](const QString& name, qint64 value) -> std::shared_ptr<QBConstant> {
            return std::make_shared<Derived>(name, value);
        };
        return QBConstant::registerClass(Derived::staticClassName(), std::move(info));
    }

private:
    static QBConstantsManager& initializedManager()
    {
        QBConstantsManager& manager = QBConstant::sharedManager(Derived::staticClassName());
        Derived::registerConstants();
        return manager;
    }
};
