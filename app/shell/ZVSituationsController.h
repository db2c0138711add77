#pragma once

#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsScreenProtocols.h"
#include "platform/QBKeyValueObserving.h"
#include "window/QBSingleDataSourceSectionsController.h"

#include <QPointer>
#include <QPushButton>

class ZVSituationsDataSource;

// The situations list of the transactions screen: shown above the list while
// persons are selected in the sidebar, with the button that clears the debts
// of the chosen rows.
class ZVSituationsController : public QBSingleDataSourceSectionsController, public ZVSituationsControllerProtocol {
    Q_OBJECT
public:
    explicit ZVSituationsController(QObject* parent = nullptr);
    ~ZVSituationsController() override;

    // Plugs a new list into the screen's empty slot (the screen owns it); the one there stays.
    static ZVSituationsController* attach(ZVTransactionsController* screen);

    ZVSituationsDataSource* situationsDataSource() const;
    void setSelectedPeople(const QList<ZVPerson*>& people) override;
    void setDatabaseManager(QBDatabaseManager* manager) override;
    QPushButton* clearButton() const { return clearButton_; }

protected:
    void loadView() override;

private:
    void placeInScreen();
    void updateVisibility();

    QPointer<ZVTransactionsController> screen_;
    QPointer<QPushButton> clearButton_;
    QBObservation canClearObservation_;
};
