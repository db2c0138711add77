#include "ZVTransactionsController.h"

#include "ZVTransactionCell.h"
#include "ZVTransactionsDataSource.h"
#include "ZVTransactionsScreenProtocols.h"
#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVPerson.h"
#include "controls/QBBottomBar.h"
#include "window/QBOutlineView.h"
#include "window/QBTableHeaderView.h"

#include <QVBoxLayout>

ZVTransactionsController::ZVTransactionsController(QObject* parent)
    : QBGroupsController(std::make_unique<ZVTransactionsDataSource>(), parent)
{
}

ZVTransactionsController::~ZVTransactionsController() = default;

ZVTransactionsDataSource* ZVTransactionsController::masterDataSource() const
{
    return static_cast<ZVTransactionsDataSource*>(QBGroupsController::masterDataSource());
}

void ZVTransactionsController::setDatabaseManager(QBDatabaseManager* manager)
{
    if (manager != databaseManager())
        setAccounts({});
    QBGroupsController::setDatabaseManager(manager);
}

void ZVTransactionsController::setAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    masterDataSource()->setAccounts(accounts);
    accounts_ = masterDataSource()->accounts();
    updateSlots();
}

void ZVTransactionsController::setBankStatementsController(ZVBankStatementsControllerProtocol* controller)
{
    bankStatementsController_ = controller;
    updateSlots();
}

void ZVTransactionsController::setSituationsController(ZVSituationsControllerProtocol* controller)
{
    situationsController_ = controller;
    updateSlots();
}

void ZVTransactionsController::updateSlots()
{
    if (bankStatementsController_) {
        ZVAccount* single = accounts_.size() == 1 ? dynamic_cast<ZVAccount*>(accounts_.first()) : nullptr;
        bankStatementsController_->setAccount(single);
    }
    if (situationsController_) {
        QList<ZVPerson*> people;
        for (ZVAbstractAccount* account : std::as_const(accounts_))
            if (auto* person = dynamic_cast<ZVPerson*>(account))
                people << person;
        situationsController_->setSelectedPeople(people);
    }
}

QWidget* ZVTransactionsController::barView()
{
    view();
    return barView_;
}

void ZVTransactionsController::loadView()
{
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QBTableHeaderView(container);
    layout->addWidget(header);
    auto* outline = new QBOutlineView(container);
    layout->addWidget(outline, 1);
    ZVTransactionsDataSource* list = masterDataSource();
    for (const bool small : {false, true})
        outline->registerCellView(small ? ZVAbstractTransactionsDataSource::SmallTransactionCellIdentifier
                                        : ZVAbstractTransactionsDataSource::TransactionCellIdentifier,
                                  [list, small] { return std::make_unique<ZVTransactionCell>(list, small); });
    barView_ = new QBBottomBar(container);
    layout->addWidget(barView_);
    setTreeView(outline);
    setView(container);
    list->setTableHeaderView(header);
    loadSections();
    list->updateTableHeader();
    header->setTableView(outline);
}
