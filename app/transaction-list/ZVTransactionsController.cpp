#include "ZVTransactionsController.h"

#include "ZVTransactionCell.h"
#include "ZVTransactionsDataSource.h"
#include "ZVTransactionsScreenProtocols.h"
#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVPerson.h"
#include "controls/QBBottomBar.h"
#include "window/QBOutlineView.h"
#include "controls/QBTextField.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "transaction-editor/ZVTransactionController.h"
#include "transactions/ZVTransaction.h"
#include "window/QBTableHeaderView.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
// More than any window is high: the splitter gives the list what the editor leaves.
constexpr int LargeListHeight = 100000;
// The editor's first height: its fields and a few splits; the rest scrolls.
constexpr int EditorHeight = 300;
} // namespace

ZVTransactionsController::ZVTransactionsController(QObject* parent)
    : QBGroupsController(std::make_unique<ZVTransactionsDataSource>(), parent),
      transactionController_(std::make_unique<ZVTransactionController>())
{
    masterDataSource()->setNewTransactionHandler([this](ZVTransaction* transaction) {
        transactionController_->setTransactions({transaction});
        if (isViewLoaded())
            transactionController_->nameField()->makeFirstResponder();
    });
}

ZVTransactionsController::~ZVTransactionsController()
{
    masterDataSource()->setNewTransactionHandler({});
}

QList<ZVTransaction*> ZVTransactionsController::selectedTransactions() const
{
    QList<ZVTransaction*> selection;
    if (QBTreeNodesDataSource* selected = selectedDataSource())
        for (QBRuntimeObject* object : selected->selectedObjects())
            if (auto* transaction = dynamic_cast<ZVTransaction*>(object))
                selection << transaction;
    return selection;
}

void ZVTransactionsController::selectionChanged()
{
    const QList<ZVTransaction*> selection = selectedTransactions();
    // The master answers the commands of the rows, whichever group shows them.
    syncMasterSelection();
    transactionController_->setTransactions(selection);
}

void ZVTransactionsController::syncMasterSelection()
{
    QBTreeNodesDataSource* selected = selectedDataSource();
    if (selected && selected != masterDataSource())
        masterDataSource()->setSelectedNodes(selected->selectedNodes());
}

bool ZVTransactionsController::deleteSelection()
{
    const QList<ZVTransaction*> selection = selectedTransactions();
    if (selection.isEmpty())
        return false;
    syncMasterSelection();
    masterDataSource()->remove();
    return true;
}

void ZVTransactionsController::undo()
{
    if (QBUndoManager* undoManager = databaseManager() ? databaseManager()->undoManager() : nullptr;
        undoManager && undoManager->canUndo())
        undoManager->undo();
}

void ZVTransactionsController::redo()
{
    if (QBUndoManager* undoManager = databaseManager() ? databaseManager()->undoManager() : nullptr;
        undoManager && undoManager->canRedo())
        undoManager->redo();
}

void ZVTransactionsController::addKeyboardActions(QWidget* view)
{
    const auto addAction = [this, view](const QString& name, const QKeySequence& keys, auto run) {
        auto* action = new QAction(name, view);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, run);
        view->addAction(action);
    };
    addAction(QStringLiteral("add:"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { masterDataSource()->addTransaction(); });
    addAction(QStringLiteral("undo:"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { undo(); });
    addAction(QStringLiteral("redo:"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { redo(); });
    // The list's Delete goes through the confirmation of the master, whatever group shows the rows.
    if (QAction* remove = action(QStringLiteral("delete:"))) {
        disconnect(remove, &QAction::triggered, nullptr, nullptr);
        connect(remove, &QAction::triggered, this, [this] { deleteSelection(); });
    }
}

ZVTransactionsDataSource* ZVTransactionsController::masterDataSource() const
{
    return static_cast<ZVTransactionsDataSource*>(QBGroupsController::masterDataSource());
}

void ZVTransactionsController::setDatabaseManager(QBDatabaseManager* manager)
{
    if (manager != databaseManager()) {
        setAccounts({});
        transactionController_->setTransactions({});
    }
    QBGroupsController::setDatabaseManager(manager);
    transactionController_->setDatabaseManager(manager);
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
    // The list takes the room; the editor below keeps what it needs, and the user moves the divider.
    auto* splitter = new QSplitter(Qt::Vertical, container);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);
    auto* outline = new QBOutlineView(splitter);
    splitter->addWidget(outline);
    ZVTransactionsDataSource* list = masterDataSource();
    for (const bool small : {false, true})
        outline->registerCellView(small ? ZVAbstractTransactionsDataSource::SmallTransactionCellIdentifier
                                        : ZVAbstractTransactionsDataSource::TransactionCellIdentifier,
                                  [list, small] { return std::make_unique<ZVTransactionCell>(list, small); });
    // The editor scrolls inside its pane, so that its form never squeezes the list.
    auto* editorPane = new QScrollArea(splitter);
    editorPane->setFrameShape(QFrame::NoFrame);
    editorPane->setWidgetResizable(true);
    editorPane->setWidget(transactionController_->view());
    splitter->addWidget(editorPane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({LargeListHeight, EditorHeight});
    barView_ = new QBBottomBar(container);
    layout->addWidget(barView_);
    setTreeView(outline);
    setView(container);
    list->setTableHeaderView(header);
    loadSections();
    list->updateTableHeader();
    header->setTableView(outline);
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ZVTransactionsController::selectionChanged);
    addKeyboardActions(container);
}
