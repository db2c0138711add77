#pragma once

#include "window/QBTreeNodesDataSource.h"

#include <memory>

class QBMenu;
class ZVOwnerParent;
class ZVPerson;

// The owners of one holder (an account, a split, a rule parameter) as a flat,
// editable list, with the menu of the persons that are not owners yet. Adding
// and removing give every remaining owner an equal share again.
class ZVOwnersDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVOwnersDataSource)
public:
    ZVOwnersDataSource();
    ~ZVOwnersDataSource() override;

    ZVOwnerParent* ownerParent() const { return ownerParent_; }
    void setOwnerParent(ZVOwnerParent* parent);
    void setDatabaseManager(QBDatabaseManager* manager) override;

    QBMenu* peopleMenu() const { return peopleMenu_.get(); }
    // The persons of the library's tree that are not owners of the holder, in tree order.
    QList<ZVPerson*> availablePeople() const;
    // An owner of the holder's class for the person, then equal shares.
    void addOwnerWithPerson(ZVPerson* person);

    bool canAdd() const override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
    void observerObservedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object, const QString& keyPath) override;
    void observedObjectsDidChange() override;

private:
    void rebuildPeopleMenu();

    ZVOwnerParent* ownerParent_ = nullptr;
    std::unique_ptr<QBObserver> peopleObserver_;
    std::unique_ptr<QBMenu> peopleMenu_;
};
