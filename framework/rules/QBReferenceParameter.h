#pragma once

#include "platform/QBWeakPointer.h"
#include "rules/QBParameter.h"

// A stored-object operand: "value" is `object`, kept in column "object" as
// the object's ID. The parameter is listed in its object's
// referringParameters while it holds it, so that deleting the object clears
// the parameter.
class QBReferenceParameter : public QBParameter {
    QB_RUNTIME_CLASS(QBReferenceParameter)
public:
    ~QBReferenceParameter() override;

    QBDatabaseObject* object() const { return object_.get(); }
    // Compared by identity; moves the parameter between the objects'
    // referringParameters.
    void setObject(QBDatabaseObject* object);

    QVariant value() const override { return qbWrap(object()); }
    void setValue(const QVariant& value) override;

    // The object's synchronization description.
    QString description() const override;

    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    // Stores the object as read, copied or decoded: no undo, no count.
    void adoptObject(QBDatabaseObject* object);

    QBWeakPointer<QBDatabaseObject> object_;
};
