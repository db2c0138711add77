/*
 * Shows one report inside a pane by building the graph screen that fits the report's type and
 * replacing it when that type is set. The report, the transactions and the database manager can
 * all arrive before the widgets: each is kept, and loadView places whatever graph screen exists by
 * then. The pane does not own the report, so it observes the report's destruction and clears its
 * pointer.
 */
#include "ZVInlineReportController.h"

#include "ZVReportGraphController.h"
#include "ZVReportsDataSource.h"

#include "library/ZVApplicationResources.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ZVInlineReportController::ZVInlineReportController(QObject* parent) : QBViewController(parent) {}

ZVInlineReportController::~ZVInlineReportController()
{
    // The observations end first, so that no callback reaches the pane while it is being taken
    // apart.
    typeObservation_ = {};
    destructionObservation_ = {};
    // The report keeps no list of ours once the pane is gone.
    graphController_.reset();
}

void ZVInlineReportController::setDatabaseManager(QBDatabaseManager* manager)
{
    // The base class goes first because updateGraphController reads the manager back through
    // databaseManager().
    QBViewController::setDatabaseManager(manager);
    // Needed here as well: setReport returns early when the report is the same, and the current
    // graph screen would then keep the previous manager.
    if (graphController_)
        graphController_->setDatabaseManager(manager);
    ZVLibrary* library = ZVLibrary::libraryOf(manager);
    setReport(library ? ZVLibraryReports::of(library).inlineReport() : nullptr);
}

void ZVInlineReportController::setReport(ZVReport* report)
{
    if (report == report_)
        return;
    // Ends the callbacks of the previous report before the pointer changes; they would otherwise
    // act on the new one.
    typeObservation_ = {};
    destructionObservation_ = {};
    report_ = report;
    if (report_) {
        // Every call of the type's setter makes a new screen, also one that changes nothing.
        typeObservation_ = report_->observe(QStringLiteral("type"), [this](QBRuntimeObject*, const QString&,
                                                                            const QBKeyValueChange&) {
            updateGraphController();
        });
        destructionObservation_ = report_->observeDestruction([this] {
            typeObservation_ = {};
            report_ = nullptr;
        });
        // Done before the graph screen is made, so that the screen receives a report that already
        // holds its transactions.
        report_->setTransactions(transactions_);
    }
    updateGraphController();
}

void ZVInlineReportController::setTransactions(const std::optional<QList<ZVTransaction*>>& transactions)
{
    // Kept even without a report, because setReport passes them on to the next one.
    transactions_ = transactions;
    // The report's screen hears of its "transactions" and computes again.
    if (report_)
        report_->setTransactions(transactions_);
}

QImage ZVInlineReportController::icon(bool on) const
{
    // The image name is the type's name with a suffix: a type named "Bar" gives "BarOn" or
    // "BarOff". Without a report or a type the image is null.
    return report_ && report_->type() ? ZVApplicationImageNamed(report_->type()->name() + (on ? QStringLiteral("On") : QStringLiteral("Off"))) : QImage();
}

QString ZVInlineReportController::title() const
{
    return report_ && report_->type() ? report_->type()->description() : QString();
}

void ZVInlineReportController::updateGraphController()
{
    // With no report or type the existing graph screen is kept, and below it is given the current
    // report, which may be null.
    if (report_ && report_->type())
        setGraphController(ZVReportsDataSource::makeGraphController(report_->type()));
    if (graphController_) {
        graphController_->setDatabaseManager(databaseManager());
        graphController_->setReport(report_);
    }
    if (titleLabel_)
        titleLabel_->setText(title());
}

void ZVInlineReportController::setGraphController(std::unique_ptr<ZVReportGraphController> controller)
{
    // Two separately owned controllers cannot be equal, so this stops only when both are null.
    if (controller == graphController_)
        return;
    graphController_ = std::move(controller);
    // Before loadView there is no container yet; loadView adds the view itself.
    if (graphController_ && graphSuperview_)
        graphSuperview_->layout()->addWidget(graphController_->view());
}

void ZVInlineReportController::edit(QWidget* sender)
{
    // Does nothing until both a handler and a report are set.
    if (editHandler_ && report_)
        editHandler_(report_, sender);
}

void ZVInlineReportController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("inlineReport"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* top = new QHBoxLayout;
    titleLabel_ = new QLabel(root);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    top->addWidget(titleLabel_, 1);
    editButton_ = new QPushButton(QBLocalizedString(QStringLiteral("EditReport")), root);
    editButton_->setObjectName(QStringLiteral("edit:"));
    connect(editButton_, &QPushButton::clicked, this, [this] { edit(editButton_); });
    top->addWidget(editButton_);
    layout->addLayout(top);
    graphSuperview_ = new QWidget(root);
    graphSuperview_->setObjectName(QStringLiteral("graphSuperview"));
    // Installed on the container, which is how setGraphController reaches it later through
    // layout().
    auto* graphLayout = new QVBoxLayout(graphSuperview_);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(graphSuperview_, 1);
    setView(root);
    if (graphController_)
        graphLayout->addWidget(graphController_->view());
    // The report may have been set before the label existed, when updateGraphController had
    // nothing to write to.
    titleLabel_->setText(title());
}
