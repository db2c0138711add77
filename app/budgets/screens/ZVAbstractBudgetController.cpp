/*
 * Builds the name and comment form of a budget node and opens it, or the larger editor for a
 * budget, as a sheet on a window. editNode chooses the controller; editBudget gives it the node,
 * loads its view, adds the OK row, watches for the node's deletion and only then begins the sheet.
 * The fields write straight to the node when their editing ends, through change(), so closing the
 * sheet has nothing left to save.
 */
#include "ZVAbstractBudgetController.h"

#include "ZVBudgetController.h"
#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVBudget.h"
#include "document/QBDocument.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "window/QBAttachedWindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

ZVAbstractBudgetController::ZVAbstractBudgetController() = default;
ZVAbstractBudgetController::~ZVAbstractBudgetController() = default;

// May be called before the view exists: form_ is still null then, and loadView fills the fields
// itself at its end.
void ZVAbstractBudgetController::setBudget(ZVAbstractBudget* budget)
{
    budget_ = budget;
    if (form_)
        refresh();
}

void ZVAbstractBudgetController::loadView()
{
    auto* root = new QWidget;
    form_ = new QFormLayout(root);
    nameField_ = new QLineEdit;
    nameField_->setObjectName(QStringLiteral("name"));
    commentField_ = new QLineEdit;
    commentField_->setObjectName(QStringLiteral("comment"));
    form_->addRow(QBLocalizedString(QStringLiteral("BudgetName")), nameField_);
    form_->addRow(QBLocalizedString(QStringLiteral("BudgetComment")), commentField_);
    // editingFinished also comes when the field merely loses focus, so the text is compared first;
    // otherwise tabbing through would leave empty undo steps.
    connect(nameField_, &QLineEdit::editingFinished, this, [this] {
        if (budget_ && nameField_->text() != budget_->name())
            change(QStringLiteral("BudgetRenameAction"), [this] { budget_->setName(nameField_->text()); });
    });
    connect(commentField_, &QLineEdit::editingFinished, this, [this] {
        if (budget_ && commentField_->text() != budget_->comment())
            change(QStringLiteral("BudgetCommentAction"), [this] { budget_->setComment(commentField_->text()); });
    });
    // The subclass rows must exist before refresh(), which is virtual and fills them too.
    addRows();
    setView(root);
    refresh();
}

void ZVAbstractBudgetController::refresh()
{
    if (!budget_)
        return;
    nameField_->setText(budget_->name());
    commentField_->setText(budget_->comment());
}

// Runs apply before returning, so callers may capture locals by reference. Without a budget,
// database manager or undo manager the change is still applied, just not grouped. The name is set
// while the group is still open.
void ZVAbstractBudgetController::change(const QString& actionKey, const std::function<void()>& apply) const
{
    QBUndoManager* undo = budget_ && budget_->databaseManager() ? budget_->databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    apply();
    if (undo) {
        undo->setActionName(QBLocalizedString(actionKey));
        undo->endUndoGrouping();
    }
}

QBAttachedWindow* ZVAbstractBudgetController::editNode(ZVAbstractBudget* node, QWidget* window)
{
    if (!node)
        return nullptr;
    if (dynamic_cast<ZVBudget*>(node))
        return editBudget(std::make_unique<ZVBudgetController>(), node, window, BudgetFrameAutosaveName);
    return editBudget(std::make_unique<ZVAbstractBudgetController>(), node, window, AbstractBudgetFrameAutosaveName);
}

QBAttachedWindow* ZVAbstractBudgetController::editBudget(std::unique_ptr<ZVAbstractBudgetController> controller,
                                                         ZVAbstractBudget* budget, QWidget* window,
                                                         const QString& frameAutosaveName)
{
    if (!controller || !budget)
        return nullptr;
    // Taken before the controller is moved into the sheet; the pointer stays usable while the
    // sheet keeps the controller.
    ZVAbstractBudgetController* editor = controller.get();
    editor->setDatabaseManager(budget->databaseManager());
    editor->setBudget(budget);
    QBAttachedWindow* sheet
        = QBAttachedWindow::attachedWindowWithRootViewController(std::move(controller), frameAutosaveName, window);
    sheet->setObjectName(frameAutosaveName);
    // Asked for its effect: form() is null until loadView has run, and the button row below needs
    // it. The node and database manager are set above because loading fills the form from them.
    editor->view();
    // The edits are live: OK ends the sheet once the focused field took its value.
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QBFrameworkLocalizedString(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("validateSheet:"));
    ok->setDefault(true);
    QPointer<QBAttachedWindow> guarded(sheet);
    QObject::connect(ok, &QPushButton::clicked, buttons, [guarded] {
        if (guarded)
            guarded->validateSheet();
    });
    editor->form()->addRow(buttons);
    // The observation goes first, so a later deletion of the node no longer reaches a sheet that
    // has ended.
    auto ended = [editor, guarded](QBAttachedWindow*) {
        editor->deletion_ = {};
        if (guarded)
            guarded->deleteLater();
    };
    editor->deletion_ = budget->observe(QStringLiteral("deleted"),
                                        [guarded](QBRuntimeObject* object, const QString&, const QBKeyValueChange&) {
                                            auto* node = dynamic_cast<QBDatabaseObject*>(object);
                                            // Only a change that leaves the node deleted closes
                                            // the sheet.
                                            if (guarded && node && node->isDeleted())
                                                guarded->cancelSheet();
                                        });
    auto* document = dynamic_cast<QBDocument*>(budget->databaseManager() ? budget->databaseManager()->document() : nullptr);
    if (document)
        sheet->beginSheetInWindow(window, document->activities(), ended);
    else
        sheet->beginSheetInWindow(window, ended);
    return sheet;
}
