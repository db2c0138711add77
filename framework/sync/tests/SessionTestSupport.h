#pragma once

// A small stored class and a document that loads it, for the synchronization session tests.

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "sync/QBDatabaseManagerSynchronization.h"

#include <QTemporaryDir>

// Priority 30; an item may name a parent item, which must exist for it to be offered.
class SessionItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(SessionItem)

public:
    const QString& name() const { return name_; }
    void setName(const QString& name) { setStoredValue<&SessionItem::setName>(name_, name); }
    const QString& parentID() const { return parentID_; }
    void setParentID(const QString& ID) { setStoredValue<&SessionItem::setParentID>(parentID_, ID); }
    QString synchronizationDescription() const override { return QStringLiteral("Item ") + name_; }
    QString synchronizationParentID() const override { return parentID_; }
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;

private:
    QString name_;
    QString parentID_;
};

// Priority 40: compared in the second step of a two-step synchronization.
class SessionLateItem : public SessionItem {
    QB_RUNTIME_CLASS(SessionLateItem)
};

// Documents with the items' tables; every item is loaded.
class SessionTestManager : public QBDatabaseManager {
public:
    QString createStatementsFile() const override;
    bool loadData(QBError* error) override;
    QList<SessionItem*> items() const;
    SessionItem* item(const QString& name) const;
};

// Two steps: items first, late items after them.
class TwoStepSynchronization : public QBDatabaseManagerSynchronization {
public:
    using QBDatabaseManagerSynchronization::QBDatabaseManagerSynchronization;
    int numberOfSynchronizationSteps() const override { return 2; }
    quint64 maximumSynchronizationPriorityForStep(int step) const override
    {
        return step == 1 ? 35 : NoPriorityBound;
    }
    QList<int> preparedSteps;
    void prepareSynchronization(int step, QBDatabaseManager& other) override
    {
        preparedSteps.append(step);
        QBDatabaseManagerSynchronization::prepareSynchronization(step, other);
    }
};

// Opens (or creates) a document of the test class; nullptr with a test failure otherwise.
std::unique_ptr<SessionTestManager> openSessionDocument(const QString& path);
