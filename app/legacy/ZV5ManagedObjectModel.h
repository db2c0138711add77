#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "legacy/ZV5ModelVersion.h"

#include <memory>
#include <optional>
#include <vector>

// The v5 format's managed-object model, declared once (ZV5ManagedObjectModel.cpp):
// entities with their parent, attributes and relationships. The declaration
// drives the store's SQL layout (the platform store's conventions: one "Z" table
// per root entity, upper-case "Z" columns, to-ones by primary key, order columns
// and join tables), reading, writing and the typed accessors of ZV5ManagedObject.
enum class ZV5AttributeType { Text, Decimal, Date, Number, Boolean, Int16, Int64, Bytes, Archived };

// What an archived attribute may hold; anything else decodes as absent.
enum class ZV5ArchivedKind {
    None,
    Values,                      // plain values: texts, numbers, dates, arrays, dictionaries, URLs
    TransactionStatus,           // "ZVTransactionStatus" constant
    InvestmentTransactionType,   // "ZVInvestmentTransactionType" constant
    ReportType,                  // "ZVReportType" constant
    AccountType,                 // "ZVAccountType" constant
    StatusOrInvestmentType,      // either constant (object parameters)
    Duration,                    // "QBDuration"
    StringEncoding,              // "QBStringEncoding" constant
    CharacterSeparator,          // "QBCharacterSeparator" constant
    LinkArchive,                 // the archive's bytes, decoded by the current model (links, chosen accounts)
};

enum class ZV5RelationshipKind { ToOne, ToMany, OrderedToMany };

struct ZV5Attribute {
    QString name;
    ZV5AttributeType type = ZV5AttributeType::Text;
    ZV5ArchivedKind archived = ZV5ArchivedKind::None;
    QString column;     // in the root entity's table
    int index = -1;     // slot in the object's values (over the whole entity chain)
};

struct ZV5Entity;

struct ZV5Relationship {
    QString name;
    ZV5RelationshipKind kind = ZV5RelationshipKind::ToOne;
    QString targetName;
    QString inverseName;
    const ZV5Entity* owner = nullptr;     // the entity that declares it
    const ZV5Entity* target = nullptr;
    const ZV5Relationship* inverse = nullptr;
    int index = -1;     // slot in the object's relationships (over the entity chain)
    // Storage: a to-one has its column; a to-many paired with a to-one lives in
    // that to-one's column (plus an order column on the target when ordered);
    // any other to-many has a join table.
    QString column;
    QString orderColumn;       // "Z_FOK_..." on the target's table, or in the join table
    QString joinTable;
    QString joinOwnerColumn;
    QString joinTargetColumn;
    bool isToMany() const { return kind != ZV5RelationshipKind::ToOne; }
    bool isOrdered() const { return kind == ZV5RelationshipKind::OrderedToMany; }
    bool storedByInverse() const { return inverse && isToMany() && !inverse->isToMany(); }
};

struct ZV5Entity {
    QString name;
    QString parentName;
    bool isAbstract = false;
    QList<ZV5Attribute> ownAttributes;
    QList<ZV5Relationship> ownRelationships;

    int number = 0;                       // Z_ENT
    const ZV5Entity* parent = nullptr;
    const ZV5Entity* root = nullptr;
    QString table;                        // of the root
    QList<const ZV5Entity*> subentities;  // direct ones
    QList<const ZV5Attribute*> attributes;        // the chain's, root first
    QList<const ZV5Relationship*> relationships;  // the chain's, root first
    QHash<QString, const ZV5Attribute*> attributesByName;
    QHash<QString, const ZV5Relationship*> relationshipsByName;

    const ZV5Attribute* attribute(const QString& name) const;
    const ZV5Relationship* relationship(const QString& name) const;
    bool isKindOf(const ZV5Entity* other) const;
    bool isKindOf(const QString& entityName) const;
    // This entity and every entity below it, depth first.
    QList<const ZV5Entity*> selfAndSubentities() const;
};

class ZV5ManagedObjectModel {
public:
    // The model version stores are written in.
    static inline const QString CurrentVersion = QStringLiteral("2.0");

    static const ZV5ManagedObjectModel& shared();

    const QList<const ZV5Entity*>& entities() const { return entityList_; }
    const ZV5Entity* entity(const QString& name) const { return entities_.value(name); }
    const QList<const ZV5Entity*>& rootEntities() const { return roots_; }
    const QList<const ZV5Relationship*>& joinRelationships() const { return joins_; }

    // The CREATE statements of the layout (ZV5Store.sql holds exactly these).
    QString createStatements() const;

    // The versions a store may be laid out in, oldest first: "1.3.4" (the
    // investment records' sharesIn and sharesOut without shares) and the current
    // one, plus any registered (tests register older ones). Thread-safe.
    static QList<ZV5ModelVersion> versions();
    static std::optional<ZV5ModelVersion> version(const QString& name);
    // Adds or replaces a version by its name.
    static void registerVersion(const ZV5ModelVersion& version);
    static void unregisterVersion(const QString& name);
    // The current version's layout, as createStatements() makes it.
    const ZV5ModelVersion& currentVersion() const { return currentVersion_; }

    ZV5ManagedObjectModel(const ZV5ManagedObjectModel&) = delete;
    ZV5ManagedObjectModel& operator=(const ZV5ManagedObjectModel&) = delete;

private:
    ZV5ManagedObjectModel();
    void resolve();

    std::vector<std::unique_ptr<ZV5Entity>> storage_;
    QHash<QString, const ZV5Entity*> entities_;
    QList<const ZV5Entity*> entityList_;
    QList<const ZV5Entity*> roots_;
    QList<const ZV5Relationship*> joins_;
    ZV5ModelVersion currentVersion_;
};
