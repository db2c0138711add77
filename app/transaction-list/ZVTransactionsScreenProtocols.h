#pragma once

#include <QList>

class QWidget;
class ZVAbstractAccount;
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

// What the transactions screen tells its positions pane: the selected accounts while
// the pane shows. The screen places the pane's view above its bar.
class ZVPositionsControllerProtocol {
public:
    virtual ~ZVPositionsControllerProtocol() = default;
    virtual void setAccounts(const QList<ZVAbstractAccount*>& accounts) = 0;
    virtual QWidget* positionsView() = 0;
};
