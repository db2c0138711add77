#pragma once

#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include "store/QBDatabaseBinder.h"

class QBDatabaseObject;
class QBStoredClass;

// One pending write of a save: the statement, its binder and, for an
// INSERT, the object that receives the new row id (for an UPDATE, its class).
//
// A save of many objects holds one change per written row in one list, made
// while the memory freed just before (a closed import's scratch copy, say) lies
// in small pieces: the change itself lives on the heap, shared until written
// to, so that the list's one block is a pointer a row.
class QBDatabaseChange {
public:
    QBDatabaseChange(QString sql, QBDatabaseBinder prepareBlock)
        : d_(new Data(std::move(sql), std::move(prepareBlock)))
    {
    }

    QBDatabaseObject* object() const { return d_->object; }
    void setObject(QBDatabaseObject* object) { d_->object = object; }
    // For the UPDATE of a stored row, its class: the save may write the row through
    // the class's key-keeping update (QBKeyKeepingUpdates) instead.
    const QBStoredClass* updatedClass() const { return d_->updatedClass; }
    void setUpdatedClass(const QBStoredClass* cls) { d_->updatedClass = cls; }
    const QString& sql() const { return d_->sql; }
    const QBDatabaseBinder& prepareBlock() const { return d_->prepareBlock; }

private:
    friend class QBDatabaseManager;

    struct Data : QSharedData {
        Data(QString text, QBDatabaseBinder binder)
            : sql(std::move(text))
            , prepareBlock(std::move(binder))
        {
        }
        QBDatabaseObject* object = nullptr;
        const QBStoredClass* updatedClass = nullptr;
        // The object's state before the change was computed, so that a failed
        // save can put it back and the next save writes the object again.
        QBDatabaseObject* restoreObject = nullptr;
        qint64 previousModificationsCount = 0;
        qint64 previousSqlID = 0;
        QString sql;
        QBDatabaseBinder prepareBlock;
    };

    // Marks the object whose state a failed save puts back.
    void setRestoreState(QBDatabaseObject* object, qint64 modificationsCount, qint64 sqlID)
    {
        Data* data = d_.data();
        data->restoreObject = object;
        data->previousModificationsCount = modificationsCount;
        data->previousSqlID = sqlID;
    }
    QBDatabaseObject* restoreObject() const { return d_->restoreObject; }
    // Lets go of the change once written: nothing may read it afterwards.
    void release() { d_.reset(); }
    qint64 previousModificationsCount() const { return d_->previousModificationsCount; }
    qint64 previousSqlID() const { return d_->previousSqlID; }

    QSharedDataPointer<Data> d_;
};

// One shared pointer: a save's list of many changes moves its elements as bytes.
Q_DECLARE_TYPEINFO(QBDatabaseChange, Q_RELOCATABLE_TYPE);
