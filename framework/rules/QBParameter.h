#pragma once

#include <QString>
#include <QVariant>

#include "store/QBDatabaseObject.h"

class QBDatabaseResultSet;

// The stored value operand of a rule record: the right-hand value of a
// comparison condition, or one of an action's operands. Every parameter class
// maps the uniform property "value" to a property of its own and keeps it in
// its own columns of the shared table QBParameter, told apart by "class".
//
// A parameter belongs to exactly one condition or action, which creates,
// replaces, deletes and compares it (inline: it is never synchronized on its
// own). Never instantiated by itself.
class QBParameter : public QBDatabaseObject {
    QB_RUNTIME_CLASS(QBParameter)
public:
    QBParameter();
    ~QBParameter() override;

    // None here; setting it does nothing. Observers of "value" are told of
    // every change of the properties it is made of.
    virtual QVariant value() const { return {}; }
    virtual void setValue(const QVariant& value);

    // The description of the value.
    virtual QString description() const;
    QString synchronizationDescription() const override { return description(); }

    bool shouldCreateIfMissing() const override { return false; }
    bool shouldSynchronizeProperties() const override { return false; }

    // The parameter stored in table QBParameter under the ID, of the class its
    // row names (restricted to the parameter classes); nullptr when there is no
    // such row or its class is unknown.
    static QBParameter* loadParameterWithID(QBDatabaseManager* manager, const QString& ID);
    // A copy (same ID) or an import of a parameter in another manager; nullptr for none.
    static QBParameter* copyParameter(QBParameter* source, QBDatabaseManager* manager);
    static QBParameter* importParameter(QBParameter* source, QBDatabaseManager* manager);

protected:
    // The description used by the value-holding subclasses.
    static QString describeValue(const QVariant& value);
};
