/*
 * Puts a list of situations, with a button for clearing debts, into a transactions screen. attach
 * creates the controller once per screen, and setSelectedPeople then drives it: it matches the
 * database, hands the people to the data source, places the view and updates its visibility. An
 * observation of canClearDebts keeps the button's state current between selections.
 */
#include "shell/ZVSituationsController.h"

#include "shell/ZVSituationsDataSource.h"

#include "platform/QBLocalizedString.h"
#include "transaction-list/ZVTransactionsController.h"
#include "window/QBOutlineView.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

ZVSituationsController::ZVSituationsController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    setDataSource(std::make_unique<ZVSituationsDataSource>());
}

ZVSituationsController::~ZVSituationsController()
{
    // Ended here, while the object is still whole, so no callback reaches it once its members and
    // base class are being destroyed.
    canClearObservation_ = {};
}

ZVSituationsController* ZVSituationsController::attach(ZVTransactionsController* screen)
{
    if (!screen)
        return nullptr;
    // A second call for the same screen returns the list already there. A new one has the screen
    // as its QObject parent, which deletes it.
    if (auto* present = dynamic_cast<ZVSituationsController*>(screen->situationsController()))
        return present;
    auto* list = new ZVSituationsController(screen);
    list->screen_ = screen;
    list->setDatabaseManager(screen->databaseManager());
    screen->setSituationsController(list);
    return list;
}

ZVSituationsDataSource* ZVSituationsController::situationsDataSource() const
{
    return static_cast<ZVSituationsDataSource*>(dataSource());
}

void ZVSituationsController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBSingleDataSourceSectionsController::setDatabaseManager(manager);
    // The comparison avoids setting the same manager twice if the base class has already passed it
    // on.
    if (situationsDataSource() && situationsDataSource()->databaseManager() != manager)
        situationsDataSource()->setDatabaseManager(manager);
}

void ZVSituationsController::setSelectedPeople(const QList<ZVPerson*>& people)
{
    // The screen may have changed databases since attach, so the manager is matched before people
    // from the new one reach the data source.
    if (screen_ && screen_->databaseManager() != databaseManager())
        setDatabaseManager(screen_->databaseManager());
    situationsDataSource()->setSelectedPeople(people);
    placeInScreen();
    updateVisibility();
}

void ZVSituationsController::loadView()
{
    QBSingleDataSourceSectionsController::loadView();
    QBOutlineView* list = treeView();
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(8, 4, 8, 4);
    // The base class's list moves into the new root before setView makes that root the
    // controller's view.
    list->setParent(root);
    list->setFixedHeight(110);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    clearButton_ = new QPushButton(QBLocalizedString(QStringLiteral("ClearDebts")), root);
    connect(clearButton_, &QPushButton::clicked, this, [this] { situationsDataSource()->clearDebts(); });
    buttons->addWidget(clearButton_);
    layout->addLayout(buttons);
    setView(root);
    canClearObservation_ = situationsDataSource()->observe(
        QStringLiteral("canClearDebts"),
        [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { updateVisibility(); });
    // Sets the initial state without waiting for a first change of canClearDebts.
    updateVisibility();
}

void ZVSituationsController::placeInScreen()
{
    // Only into a screen already on display: the list never makes it load.
    if (!screen_ || !screen_->isViewLoaded())
        return;
    QWidget* screenView = screen_->view();
    auto* layout = qobject_cast<QBoxLayout*>(screenView->layout());
    // Called on each selection, so a view already in place is not inserted again.
    if (!layout || view()->parentWidget() == screenView)
        return;
    layout->insertWidget(0, view());
}

void ZVSituationsController::updateVisibility()
{
    if (!isViewLoaded())
        return;
    // With nobody selected the whole panel hides, button included.
    view()->setVisible(!situationsDataSource()->selectedPeople().isEmpty());
    if (clearButton_)
        clearButton_->setEnabled(situationsDataSource()->canClearDebts());
}
