#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QBRuntimeObject;

// What a change announcement says. Setters announce after storing; a plain
// setting needs no values. To-many mutators name the kind and the positions.
struct QBKeyValueChange {
    enum Kind { Setting, Insertion, Removal, Replacement };

    Kind kind = Setting;
    QList<qsizetype> indexes; // ascending positions, for to-many changes of ordered lists
    QVariant oldValue;        // given by the announcer when it has it; null otherwise
    QVariant newValue;        // likewise

    static QBKeyValueChange setting(QVariant oldValue = {}, QVariant newValue = {})
    {
        return {Setting, {}, std::move(oldValue), std::move(newValue)};
    }
    static QBKeyValueChange insertion(QList<qsizetype> indexes) { return {Insertion, std::move(indexes), {}, {}}; }
    static QBKeyValueChange removal(QList<qsizetype> indexes) { return {Removal, std::move(indexes), {}, {}}; }
    static QBKeyValueChange replacement(QList<qsizetype> indexes) { return {Replacement, std::move(indexes), {}, {}}; }
};

// Called with the observed object, the key path as registered and the change.
// A change reached through an intermediate object or a dependent key arrives
// as a Setting without values.
using QBObserverCallback =
    std::function<void(QBRuntimeObject* object, const QString& keyPath, const QBKeyValueChange& change)>;

// The registration of one observer (QBRuntimeObject::observe); unregisters
// when destroyed or reset, also from inside a callback. Outliving the observed
// object is safe: the registration simply goes quiet. Main thread only.
class QBObservation {
public:
    QBObservation() noexcept;
    QBObservation(QBObservation&& other) noexcept;
    QBObservation& operator=(QBObservation&& other) noexcept;
    QBObservation(const QBObservation&) = delete;
    QBObservation& operator=(const QBObservation&) = delete;
    ~QBObservation();

    void reset();
    // True while registered on a living object.
    bool isActive() const;

    struct Binding; // one key path bound on one object (implementation)

private:
    friend class QBRuntimeObject;
    explicit QBObservation(std::unique_ptr<Binding> binding);
    std::unique_ptr<Binding> binding_;
};
