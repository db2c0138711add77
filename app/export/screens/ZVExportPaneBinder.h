#pragma once

#include "platform/QBKeyValueObserving.h"
#include "platform/QBWeakPointer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QBDatabaseObject;
class QBRuntimeObject;

// Ties the controls of a settings pane to properties of one stored object,
// both ways: a control's change goes through the object's setter as one undo
// step named after the setting, and every change of the property (an undo, a
// setter's default) shows in the control at once. The object is held weakly
// and may be swapped; every control then shows the new object's values.
class ZVExportPaneBinder : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<QVariant(QBRuntimeObject* object)>;
    using Writer = std::function<void(QBRuntimeObject* object, const QVariant& value)>;

    explicit ZVExportPaneBinder(QObject* parent = nullptr);
    ~ZVExportPaneBinder() override;

    QBDatabaseObject* object() const;
    void setObject(QBDatabaseObject* object);

    // The field's text on editing finished.
    void bindText(QLineEdit* field, const QString& key, const QString& actionName, Reader read, Writer write);
    // The pop-up's item data is the value (a pointer as a quint64 for constants).
    void bindChoice(QComboBox* button, const QString& key, const QString& actionName, Reader read, Writer write);
    // Negated: a ticked box means false.
    void bindCheck(QAbstractButton* box, const QString& key, const QString& actionName, bool negated, Reader read,
                   Writer write);

    // The item data of a constant choice.
    static QVariant constantData(const void* constant) { return QVariant::fromValue(quint64(quintptr(constant))); }
    template <class T>
    static const T* constantOf(const QVariant& data)
    {
        return reinterpret_cast<const T*>(quintptr(data.toULongLong()));
    }

    // Runs the change as one undo step of the object's manager.
    static void undoStep(QBDatabaseObject* object, const QString& actionName, const std::function<void()>& change);

private:
    enum class Kind { Text, Choice, Check };
    struct Binding {
        Kind kind;
        QPointer<QObject> control;
        QString key;
        QString actionName;
        bool negated = false;
        Reader read;
        Writer write;
    };
    void add(Binding binding);
    void show(const Binding& binding);
    void commit(const Binding& binding, const QVariant& value);
    void observeAll();

    QBWeakPointer<QBRuntimeObject> object_;
    QList<Binding> bindings_;
    std::vector<QBObservation> observations_;
    bool showing_ = false;
};
