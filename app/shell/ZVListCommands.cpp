/*
 * Builds the bar and the context menu for one list and sends each click in either through
 * perform(). perform() asks validate() first, runs the action on the list inside an undo group and
 * ends with update(); removal is handed straight to the list. update() puts the same validate()
 * answers on the buttons and menu items, so what is enabled and what runs follow one rule. Nothing
 * is built until barView() is first called, and changes of rows or selection then call update() by
 * signal.
 */
#include "ZVListCommands.h"

#include "controls/QBBottomBar.h"
#include "controls/QBSeparator.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "window/QBOutlineView.h"
#include "window/QBSectionsController.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

// Only stores its arguments; widgets come with barView(). The controller and the list are plain
// pointers that this object does not own, so both must outlive its use of them.
ZVListCommands::ZVListCommands(QBSectionsController* controller, QBTreeNodesDataSource* list, QList<Command> commands,
                               const QString& emptyHintKey, int nameColumn, QObject* parent)
    : QObject(parent)
    , controller_(controller)
    , list_(list)
    , commands_(std::move(commands))
    , emptyHintKey_(emptyHintKey)
    , nameColumn_(nameColumn)
{
}

ZVListCommands::~ZVListCommands()
{
    // What no window took is this object's.
    if (bar_ && !bar_->parentWidget())
        delete bar_.data();
    // The menus are made without a parent, and a QToolButton does not own the menu set on it. A
    // QPointer whose widget is already gone reads null, and deleting null does nothing.
    delete actionsMenu_.data();
    delete contextMenu_.data();
}

QWidget* ZVListCommands::barView()
{
    // Later calls return the same bar for as long as it lives.
    if (!bar_)
        build();
    return bar_;
}

void ZVListCommands::build()
{
    // The view is asked for before the tree, and without a view there is no outline to attach to.
    QBOutlineView* outline = controller_->view() ? controller_->treeView() : nullptr;
    bar_ = new QBBottomBar;
    bar_->setObjectName(list_->name() + QStringLiteral("Bar"));
    auto* layout = new QHBoxLayout(bar_);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    // Appends to the layout as it creates, so the order of the calls below is the order on the
    // bar.
    auto button = [&](const QString& text, const QString& name) {
        auto* made = new QToolButton(bar_);
        made->setText(text);
        made->setObjectName(name);
        made->setAutoRaise(true);
        layout->addWidget(made);
        return made;
    };
    addButton_ = button(QStringLiteral("+"), Add);
    // The tooltip is empty when the list's commands hold no Add entry, because titleOf() then
    // finds no title.
    addButton_->setToolTip(titleOf(Add));
    connect(addButton_, &QToolButton::clicked, this, [this] { perform(Add); });
    removeButton_ = button(QStringLiteral("\u2212"), Remove);
    removeButton_->setToolTip(QBLocalizedString(QStringLiteral("Delete")));
    connect(removeButton_, &QToolButton::clicked, this, [this] { perform(Remove); });
    // The adding and removing buttons, then the actions: two groups, a line between.
    auto* separator = new QBSeparator(bar_);
    separator->setObjectName(QStringLiteral("groupSeparator"));
    separator->setFixedWidth(1);
    layout->addWidget(separator);
    // No Delete entry here, since the bar has its own − button; the context menu made below gets
    // one.
    actionsMenu_ = makeMenu(false);
    actionsButton_ = button(QStringLiteral("\u2699"), QStringLiteral("actions"));
    actionsButton_->setToolTip(QBLocalizedString(QStringLiteral("ListActions")));
    actionsButton_->setPopupMode(QToolButton::InstantPopup);
    actionsButton_->setMenu(actionsMenu_);
    // The stretch takes the spare width and keeps the buttons together at the leading edge.
    layout->addStretch(1);

    // Without an outline the bar stands alone: no context menu, no hint and no signals to follow.
    if (!outline)
        return;
    contextMenu_ = makeMenu(true);
    outline->setContextMenu(contextMenu_);
    QAbstractItemModel* model = outline->model();
    // These two signals share one signature and can sit in one list; modelReset takes other
    // arguments and needs its own connect.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &ZVListCommands::update);
    connect(model, &QAbstractItemModel::modelReset, this, &ZVListCommands::update);
    if (outline->selectionModel())
        connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ZVListCommands::update);
    if (!emptyHintKey_.isEmpty())
        addEmptyHint(outline);
    // Signals report later changes only, so the starting state is set here.
    update();
}

void ZVListCommands::addEmptyHint(QBOutlineView* outline)
{
    // As a child of the viewport the label lies over the empty rows area and is destroyed with it.
    emptyHint_ = new QLabel(QBLocalizedString(emptyHintKey_), outline->viewport());
    emptyHint_->setObjectName(QStringLiteral("emptyHint"));
    // Plain text shows characters such as < in a translation as they are instead of reading them
    // as markup.
    emptyHint_->setTextFormat(Qt::PlainText);
    emptyHint_->setAlignment(Qt::AlignCenter);
    // Disabled only to be drawn in the greyed text colour.
    emptyHint_->setEnabled(false);
    // A layout on the viewport keeps the hint centred when the list is resized.
    auto* hintLayout = new QVBoxLayout(outline->viewport());
    hintLayout->addWidget(emptyHint_, 0, Qt::AlignCenter);
}

QMenu* ZVListCommands::makeMenu(bool withRemove)
{
    // The menu has no parent, so the destructor has to delete it.
    auto* menu = new QMenu;
    for (const Command& command : std::as_const(commands_)) {
        if (command.action.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(QBLocalizedString(command.titleKey));
        // The object name carries the action: update() reads it back and passes it to validate().
        // Renaming an item would break its enabling.
        item->setObjectName(command.action);
        // The action is captured by value because the item can be triggered long after the loop's
        // reference has ended.
        connect(item, &QAction::triggered, this, [this, action = command.action] { perform(action); });
    }
    if (withRemove) {
        menu->addSeparator();
        QAction* item = menu->addAction(QBLocalizedString(QStringLiteral("Delete")));
        item->setObjectName(Remove);
        connect(item, &QAction::triggered, this, [this] { perform(Remove); });
    }
    // Whether an action is valid can change without a row or selection signal, so the items are
    // checked again just before they are seen.
    connect(menu, &QMenu::aboutToShow, this, &ZVListCommands::update);
    return menu;
}

QString ZVListCommands::titleOf(const QString& action) const
{
    for (const Command& command : commands_)
        if (command.action == action)
            return QBLocalizedString(command.titleKey);
    return {};
}

// Without a database manager every action is refused, which lets perform() use the manager
// unchecked. The four shared actions have their own tests; another action must be both known to
// the list and accepted by its validateMenuItem(). AddChild needs exactly one selected object:
// with 0 or 2 selected it is refused, as the parent would be missing or ambiguous.
bool ZVListCommands::validate(const QString& action) const
{
    if (!list_->databaseManager())
        return false;
    if (action == Add)
        return list_->canAdd();
    if (action == AddGroup)
        return list_->canAddGroup();
    if (action == AddChild)
        return list_->canAdd() && list_->selectedObjects().size() == 1;
    if (action == Remove)
        return list_->canRemove();
    return list_->respondsToAction(action) && list_->validateMenuItem(action);
}

void ZVListCommands::perform(const QString& action)
{
    // Checked again here because callers can reach perform() without going through an enabled
    // button.
    if (!validate(action))
        return;
    if (action == Remove) {
        // The removal may wait for its confirmation: the list names its own step.
        list_->remove();
        return;
    }
    // The undo manager may be null; the action then runs without a group or a name.
    QBUndoManager* undo = list_->databaseManager()->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    if (action == Add)
        addNewObject(list_->newObject(), nullptr);
    else if (action == AddGroup)
        addNewObject(list_->newGroup(), nullptr);
    else if (action == AddChild)
        addNewObject(list_->newObject(), list_->selectedObjects().value(0));
    else
        list_->performAction(action);
    // The name is set while the group is still open, after the action has run, so it labels the
    // whole step.
    if (undo) {
        undo->setActionName(titleOf(action));
        undo->endUndoGrouping();
    }
    update();
}

void ZVListCommands::addNewObject(QBRuntimeObject* object, QBRuntimeObject* parent)
{
    // The list may decline to make an object; nothing is then inserted or edited.
    if (!object)
        return;
    if (!parent) {
        list_->addNewObject(object);
    } else {
        // A child takes several steps in order: insert under the parent, bring the observer up to
        // date, expand the parent's node, select the child. Expanding and selecting look for
        // nodes, so they come after the update, and editing the name needs the selection.
        list_->insertObjects({object}, parent, std::nullopt);
        if (list_->observer())
            list_->observer()->makeUpdates();
        if (QBTreeNode* node = list_->nodeWithID(QBTreeNodesDataSource::IDOfObject(parent)))
            controller_->expandItem(node);
        list_->setSelectedObjects({object}, false);
    }
    editSelectedName();
}

void ZVListCommands::editSelectedName()
{
    QBOutlineView* outline = controller_->treeView();
    // Works from the selection rather than from the new object, so the caller must select first.
    // With none or several selected there is no single name to edit.
    const QList<QBTreeNode*> selected = list_->selectedNodes();
    if (!outline || selected.size() != 1)
        return;
    const QModelIndex index = controller_->indexForItem(selected.first(), nameColumn_);
    if (!index.isValid())
        return;
    outline->scrollTo(index);
    outline->setCurrentIndex(index);
    outline->edit(index);
}

void ZVListCommands::update()
{
    if (addButton_)
        addButton_->setEnabled(validate(Add));
    if (removeButton_)
        removeButton_->setEnabled(validate(Remove));
    // Either menu can be null, for instance the context menu when there was no outline.
    for (QMenu* menu : {actionsMenu_.data(), contextMenu_.data()})
        if (menu)
            for (QAction* item : menu->actions())
                if (!item->isSeparator())
                    item->setEnabled(validate(item->objectName()));
    if (emptyHint_) {
        QBOutlineView* outline = controller_->treeView();
        // rowCount() without an index counts top-level rows, so one collapsed group is enough to
        // hide the hint.
        emptyHint_->setVisible(outline && outline->model() && outline->model()->rowCount() == 0);
    }
}
