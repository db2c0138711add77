#pragma once

#include <QString>
#include <functional>

class QBDatabaseObject;
class QBDatabaseQuery;

// Binds a statement's named parameters from values captured beforehand.
using QBDatabaseBinder = std::function<void(QBDatabaseQuery&)>;

// One pending write of a save: the statement, its binder and, for an
// INSERT, the object that receives the new row id.
class QBDatabaseChange {
public:
    QBDatabaseChange(QString sql, QBDatabaseBinder prepareBlock)
        : sql_(std::move(sql))
        , prepareBlock_(std::move(prepareBlock))
    {
    }

    QBDatabaseObject* object() const { return object_; }
    void setObject(QBDatabaseObject* object) { object_ = object; }
    const QString& sql() const { return sql_; }
    const QBDatabaseBinder& prepareBlock() const { return prepareBlock_; }

private:
    friend class QBDatabaseManager;
    QBDatabaseObject* object_ = nullptr;
    // The object's state before the change was computed, so that a failed
    // save can put it back and the next save writes the object again.
    QBDatabaseObject* restoreObject_ = nullptr;
    qint64 previousModificationsCount_ = 0;
    qint64 previousSqlID_ = 0;
    QString sql_;
    QBDatabaseBinder prepareBlock_;
};
