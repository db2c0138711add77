#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class QWidget;
class ZVAbstractAccount;
class ZVAccount;
class ZVPerson;
class ZVTransaction;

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

// What the transactions screen tells its report pane: the selected transactions, or
// every listed one when none is selected, while the pane shows.
class ZVInlineReportControllerProtocol {
public:
    virtual ~ZVInlineReportControllerProtocol() = default;
    virtual void setTransactions(const std::optional<QList<ZVTransaction*>>& transactions) = 0;
    virtual QWidget* reportView() = 0;
    // The bar button's title and image: the report's type, its "Off" or "On" form.
    virtual QString title() const = 0;
    virtual QImage icon(bool on) const = 0;
};
