#pragma once

#include "legacy/ZV5ManagedObjectModel.h"

#include "platform/QBDecimal.h"

#include <QDateTime>
#include <QList>
#include <QVariant>

#include <optional>
#include <vector>

// One object of a v5 store, held by its ZV5ManagedObjectContext. Its values and
// relationships sit in the slots its entity declares; the accessors take the
// declared names and assert them (a name the model lacks is a programming error,
// never input). Absent values are null variants; to-many relationships keep both
// sides of a paired link in step.
class ZV5ManagedObject {
public:
    ZV5ManagedObject(const ZV5Entity* entity, qint64 primaryKey);

    const ZV5Entity* entity() const { return entity_; }
    const QString& entityName() const { return entity_->name; }
    bool isKindOf(const QString& entityName) const { return entity_->isKindOf(entityName); }
    qint64 primaryKey() const { return primaryKey_; }

    // Attributes.
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    bool hasValue(const QString& key) const { return !value(key).isNull(); }
    QString text(const QString& key) const { return value(key).toString(); }
    std::optional<QBDecimal> decimal(const QString& key) const;
    void setDecimal(const QString& key, const std::optional<QBDecimal>& value);
    QDateTime date(const QString& key) const { return value(key).toDateTime(); }
    bool boolean(const QString& key) const { return value(key).toBool(); }
    qint64 integer(const QString& key) const { return value(key).toLongLong(); }
    QByteArray bytes(const QString& key) const { return value(key).toByteArray(); }

    QString ID() const { return text(QStringLiteral("ID")); }
    void setID(const QString& ID) { setValue(QStringLiteral("ID"), ID); }
    QDateTime lastModificationDate() const { return date(QStringLiteral("lastModificationDate")); }

    // Relationships.
    ZV5ManagedObject* object(const QString& key) const;
    const QList<ZV5ManagedObject*>& objects(const QString& key) const;
    void setObject(const QString& key, ZV5ManagedObject* object);
    void addObject(const QString& key, ZV5ManagedObject* object);

    // Slot access for the store's reader and writer.
    QVariant valueAt(int index) const { return values_[size_t(index)]; }
    void setValueAt(int index, const QVariant& value) { values_[size_t(index)] = value; }
    ZV5ManagedObject* objectAt(int index) const { return links_[size_t(index)].one; }
    const QList<ZV5ManagedObject*>& objectsAt(int index) const { return links_[size_t(index)].many; }
    // Without the inverse side (the reader fills both sides itself).
    void setObjectAt(int index, ZV5ManagedObject* object) { links_[size_t(index)].one = object; }
    void appendObjectAt(int index, ZV5ManagedObject* object) { links_[size_t(index)].many.append(object); }

private:
    const ZV5Attribute& attribute(const QString& key) const;
    const ZV5Relationship& relationship(const QString& key) const;
    bool isMember(const ZV5Relationship& toMany, const ZV5ManagedObject* object) const;
    void linkInverse(const ZV5Relationship& relationship, ZV5ManagedObject* target, bool add);

    struct Link {
        ZV5ManagedObject* one = nullptr;
        QList<ZV5ManagedObject*> many;
    };
    const ZV5Entity* entity_;
    qint64 primaryKey_;
    std::vector<QVariant> values_;
    std::vector<Link> links_;
};
