#pragma once

#include <QColor>
#include <QDateTime>
#include <QTemporaryDir>
#include <optional>

#include "platform/QBDecimal.h"
#include "foundation/QBDuration.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

// A root and an item class with one column of most encodings and two references.
class TestRoot : public QBDatabaseObject {
    QB_RUNTIME_CLASS(TestRoot)
public:
    const QString& name() const { return name_; }
    void setName(const QString& name) { setStoredValue<&TestRoot::setName>(name_, name); }

private:
    QString name_;
};

class TestItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(TestItem)
public:
    qint64 index() const { return index_; }
    void setIndex(qint64 index) { setStoredValue<&TestItem::setIndex>(index_, index); }
    const QString& name() const { return name_; }
    void setName(const QString& name) { setStoredValue<&TestItem::setName>(name_, name); }
    const std::optional<QBDecimal>& amount() const { return amount_; }
    void setAmount(const std::optional<QBDecimal>& amount)
    {
        setStoredValue<&TestItem::setAmount>(amount_, amount);
    }
    const QDateTime& day() const { return day_; }
    void setDay(const QDateTime& day) { setStoredValue<&TestItem::setDay>(day_, day); }
    const QDateTime& stamp() const { return stamp_; }
    void setStamp(const QDateTime& stamp) { setStoredValue<&TestItem::setStamp>(stamp_, stamp); }
    bool flag() const { return flag_; }
    void setFlag(bool flag) { setStoredValue<&TestItem::setFlag>(flag_, flag); }
    const QColor& color() const { return color_; }
    void setColor(const QColor& color) { setStoredValue<&TestItem::setColor>(color_, color); }
    const QVariant& info() const { return info_; }
    void setInfo(const QVariant& info) { setStoredValue<&TestItem::setInfo>(info_, info); }
    const std::optional<QBDuration>& every() const { return every_; }
    void setEvery(const std::optional<QBDuration>& every)
    {
        setStoredValue<&TestItem::setEvery>(every_, every);
    }
    TestItem* parent() const { return parent_; }
    void setParent(TestItem* parent) { setStoredValue<&TestItem::setParent>(parent_, parent); }
    // An object this one owns: deleting this one deletes it.
    TestItem* owned() const { return owned_; }
    void setOwned(TestItem* owned) { setStoredValue<&TestItem::setOwned>(owned_, owned); }


protected:
    void deleteOwnedObjects(bool) override
    {
        if (owned_)
            deleteChild(owned_, QStringLiteral("parent"));
    }

private:
    qint64 index_ = 0;
    QString name_;
    std::optional<QBDecimal> amount_;
    QDateTime day_;
    QDateTime stamp_;
    bool flag_ = false;
    QColor color_;
    QVariant info_;
    std::optional<QBDuration> every_;
    TestItem* parent_ = nullptr;
    TestItem* owned_ = nullptr;
};

// A document of version 1.0.5 with the test schema; loads every item.
class TestManager : public QBDatabaseManager {
public:
    QString version() const override { return QStringLiteral("1.0.5"); }
    QString createStatementsFile() const override;
    QStringList updateStatementsFilesForVersion(const QString& storedVersion) const override;
    bool executeCustomUpdateStatementsForVersion(const QString& storedVersion, QBError* error) override;
    const QBClass& rootObjectClass() const override { return TestRoot::staticClass(); }
    bool loadData(QBError* error) override;
    void dataDidLoad() override { ++dataDidLoadCalls; }

    QList<TestItem*> items() const;

    int dataDidLoadCalls = 0;
    static inline QStringList updateFiles;
    static inline QStringList customUpdateVersions;
    static inline bool customUpdateSucceeds = true;
    // Lets a test make the loading fail, or run a query of its own in it.
    static inline bool loadSucceeds = true;
    static inline QString extraLoadQuery;
};

QString testDataPath(const QString& name);
// Every row of the table, in sqlID order, loaded as an object of cls (from a
// manager's loadData); false when the query or a step fails.
bool loadEveryRow(QBDatabaseManager& manager, const QBClass& cls, const QString& table, QBError* error);
// Saves every change; the error's message on failure.
bool saveAll(QBDatabaseManager& manager, QBError* error = nullptr);
QByteArray fileBytes(const QString& path);
