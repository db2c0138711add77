#pragma once

#include <QList>

class ZVAccount;
class ZVPerson;

// What the transactions screen tells its reconciliation pane: the one selected
// account, or none, whenever the screen's accounts change.
class ZVBankStatementsControllerProtocol {
public:
    virtual ~ZVBankStatementsControllerProtocol() = default;
    virtual void setAccount(ZVAccount* account) = 0;
    virtual bool isReconciling() const { return false; }
};

// What the transactions screen tells its situations list: the selected persons.
class ZVSituationsControllerProtocol {
public:
    virtual ~ZVSituationsControllerProtocol() = default;
    virtual void setSelectedPeople(const QList<ZVPerson*>& people) = 0;
};
