/*
 * Shows the icon and name of a reports-tree node in a sheet and writes the name back once its
 * field finishes editing. setReport subscribes to the node and refreshes the controls, and later
 * changes in the node reach updateControls through the same subscription. Edits made in the
 * controls go through edit, which mutes that subscription while the change runs and refreshes once
 * at the end. editNode is the way in: it picks the controller class, builds the sheet around it
 * and starts it.
 */
#include "ZVAbstractReportController.h"

#include "ZVReportController.h"

#include "document/QBDocument.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "reports/ZVAbstractReport.h"
#include "reports/ZVReport.h"
#include "store/QBDatabaseManager.h"
#include "window/QBAttachedWindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int IconSize = 32;

} // namespace

ZVAbstractReportController::ZVAbstractReportController(QObject* parent) : QBEditViewController(parent) {}

ZVAbstractReportController::~ZVAbstractReportController()
{
    // The callbacks capture this, so they are dropped before any member they use is destroyed.
    observations_.clear();
}

QBAttachedWindow* ZVAbstractReportController::editNode(ZVAbstractReport* node, QWidget* window)
{
    if (!node)
        return nullptr;
    const bool report = dynamic_cast<ZVReport*>(node) != nullptr;
    std::unique_ptr<ZVAbstractReportController> controller =
        report ? std::make_unique<ZVReportController>() : std::make_unique<ZVAbstractReportController>();
    // Ownership moves into the sheet below, so a plain pointer is kept to reach the form and the
    // name field afterwards.
    ZVAbstractReportController* editor = controller.get();
    editor->setDatabaseManager(node->databaseManager());
    editor->setReport(node);
    QBAttachedWindow* sheet = QBAttachedWindow::attachedWindowWithRootViewController(
        std::move(controller), report ? ReportFrameAutosaveName : AbstractReportFrameAutosaveName, window);
    // Edits are live: the button only ends the sheet, once the focused field has taken its value.
    auto* buttons = new QDialogButtonBox;
    QPushButton* done = buttons->addButton(QBFrameworkLocalizedString(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("validateSheet:"));
    done->setDefault(true);
    QPointer<QBAttachedWindow> guarded(sheet);
    // The QPointer turns null if the sheet is destroyed first, so a late click does nothing.
    QObject::connect(done, &QPushButton::clicked, buttons, [guarded] {
        if (guarded)
            guarded->validateSheet();
    });
    // form() is null until loadView has run, so the row can be added only after the sheet has
    // loaded the controller's view.
    editor->form()->addRow(buttons);
    // deleteLater keeps the sheet alive until control is back in the event loop, so the code that
    // calls this handler can still finish with it.
    auto ended = [guarded](QBAttachedWindow*) {
        if (guarded)
            guarded->deleteLater();
    };
    // A node without a manager, or one whose document is not a QBDocument, gives null here and its
    // sheet starts without activities.
    auto* document = dynamic_cast<QBDocument*>(node->databaseManager() ? node->databaseManager()->document() : nullptr);
    if (document)
        sheet->beginSheetInWindow(window, document->activities(), ended);
    else
        sheet->beginSheetInWindow(window, ended);
    editor->nameField()->setFocus();
    return sheet;
}

void ZVAbstractReportController::setReport(ZVAbstractReport* report)
{
    if (report == report_)
        return;
    report_ = report;
    observeReport();
    updateControls();
}

QStringList ZVAbstractReportController::observedKeyPaths() const
{
    // Read once each time a node is set, so an override must return its full list by then.
    return {QStringLiteral("name"), QStringLiteral("icon")};
}

void ZVAbstractReportController::observeReport()
{
    // The old node's subscriptions go first, also when the new node is null, so a node no longer
    // shown can't refresh the controls.
    observations_.clear();
    if (!report_)
        return;
    observations_.push_back(report_->observeKeyPaths(observedKeyPaths(), [this](QBRuntimeObject*, const QString&,
                                                                                 const QBKeyValueChange&) {
        if (!updating_)
            updateControls();
    }));
    observations_.push_back(report_->observeDestruction([this] {
        observations_.clear();
        report_ = nullptr;
    }));
}

// The group opens before the change so that every setter called inside lands in one undo step.
// updating_ holds back the observer meanwhile; without it, a change touching three observed values
// would refresh the controls three times, halfway through. The closing updateControls makes up for
// the muted calls.
void ZVAbstractReportController::edit(const std::function<void()>& change)
{
    if (!report_)
        return;
    QBUndoManager* undo = report_->databaseManager() ? report_->databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    updating_ = true;
    change();
    updating_ = false;
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("EditReport")));
        undo->endUndoGrouping();
    }
    updateControls();
}

void ZVAbstractReportController::loadView()
{
    auto* root = new QWidget;
    form_ = new QFormLayout(root);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    iconView_ = new QLabel(root);
    iconView_->setFixedSize(IconSize, IconSize);
    nameField_ = new QLineEdit(root);
    nameField_->setObjectName(QStringLiteral("nameField"));
    form_->addRow(iconView_, nameField_);
    // editingFinished also comes when the field merely loses focus; comparing with the stored name
    // keeps tabbing through it from adding an empty undo step.
    connect(nameField_, &QLineEdit::editingFinished, this, [this] {
        if (report_ && nameField_->text() != report_->name())
            edit([this] { report_->setName(nameField_->text()); });
    });
    root->resize(460, 160);
    setView(root);
    // A node set before the view was loaded found no controls to fill, so they are filled here.
    updateControls();
}

void ZVAbstractReportController::updateControls()
{
    if (!isViewLoaded())
        return;
    const bool editable = report_ != nullptr;
    nameField_->setEnabled(editable);
    iconView_->setEnabled(editable);
    // While the field has focus its text is left alone, so a refresh can't replace what the user
    // is typing.
    if (!nameField_->hasFocus())
        nameField_->setText(report_ ? report_->name() : QString());
    const QImage icon = report_ ? report_->icon() : QImage();
    // The icon keeps its proportions inside the square: 64 by 32 becomes 32 by 16. A null image
    // clears the label.
    iconView_->setPixmap(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon.scaled(IconSize, IconSize, Qt::KeepAspectRatio,
                                                                                       Qt::SmoothTransformation)));
}
