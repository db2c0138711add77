/*
 * Joins an owners data source to a small view with a list, an add button and a remove button.
 * setOwnerParent() drives it: the database manager goes in first, then the view is loaded, then
 * the list gets its holder. From then on the data source's "canAdd" and "selectedNodes"
 * notifications refresh the buttons.
 */
#include "shell/ZVOwnersController.h"

#include "shell/ZVOwnersDataSource.h"

#include "accounts/ZVOwnerParent.h"
#include "controls/QBMenu.h"
#include "store/QBDatabaseObject.h"
#include "window/QBOutlineView.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

ZVOwnersController::ZVOwnersController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    auto dataSource = std::make_unique<ZVOwnersDataSource>();
    // The base class takes ownership on the next line; this plain pointer keeps the concrete type
    // at hand.
    ownersDataSource_ = dataSource.get();
    setDataSource(std::move(dataSource));
}

ZVOwnersController::~ZVOwnersController()
{
    // Both callbacks capture this object, so they are dropped before the base class and its data
    // source go.
    canAddObservation_ = {};
    selectionObservation_ = {};
}

void ZVOwnersController::setOwnerParent(ZVOwnerParent* parent)
{
    if (parent == ownerParent_)
        return;
    ownerParent_ = parent;
    QBDatabaseObject* holder = parent ? parent->ownersHolder() : nullptr;
    // A null parent or a holder-less one clears the manager too.
    setDatabaseManager(holder ? holder->databaseManager() : nullptr);
    // Called for its effect: it makes sure the list and the buttons exist before the owners
    // arrive.
    view();
    ownersDataSource_->setOwnerParent(parent);
    updateButtons();
}

void ZVOwnersController::loadView()
{
    // The base call comes first because it makes the tree view, which is then moved into a new
    // root that replaces it as the view.
    QBSingleDataSourceSectionsController::loadView();
    QBOutlineView* list = treeView();
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    addButton_ = new QToolButton(root);
    addButton_->setText(QStringLiteral("+"));
    addButton_->setPopupMode(QToolButton::InstantPopup);
    // The menu belongs to the data source; the button only shows it.
    addButton_->setMenu(ownersDataSource_->peopleMenu());
    removeButton_ = new QToolButton(root);
    removeButton_->setText(QStringLiteral("-"));
    connect(removeButton_, &QToolButton::clicked, this, [this] { ownersDataSource_->remove(); });
    buttons->addWidget(addButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    root->resize(240, 160);
    setView(root);
    canAddObservation_ = ownersDataSource_->observe(QStringLiteral("canAdd"),
                                                    [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { updateButtons(); });
    selectionObservation_ = ownersDataSource_->observe(
        QStringLiteral("selectedNodes"), [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { updateButtons(); });
    // The observations report later changes, so the first state is set by hand.
    updateButtons();
}

void ZVOwnersController::updateButtons()
{
    // The buttons are null before loadView() and after their widgets are destroyed.
    if (addButton_)
        addButton_->setEnabled(ownersDataSource_->canAdd());
    if (removeButton_)
        removeButton_->setEnabled(ownersDataSource_->canRemove());
}
