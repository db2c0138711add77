/*
 * Ties a report's computation to the life of its screen. Results go from the computation to the
 * subclass's setStatistics, its computing state drives the indicator in the bar, and the root
 * view's visibility switches it on and off. The bar is built on first request, and both the bar
 * and the root view are destroyed with the controller.
 */
#include "ZVReportGraphController.h"

#include "ZVReportGraphControllerView.h"
#include "reports/ZVReportComputation.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

ZVReportGraphController::ZVReportGraphController(QObject* parent)
    : QBViewController(parent)
    , computation_(std::make_unique<ZVReportComputation>())
{
    connect(computation_.get(), &ZVReportComputation::statisticsChanged, this,
            [this] { setStatistics(computation_->statistics()); });
    connect(computation_.get(), &ZVReportComputation::computingChanged, this, [this](bool computing) {
        // There may be no indicator yet, because the bar is built on demand; barView reads the
        // current state itself when it creates one.
        if (activityIndicator_)
            activityIndicator_->setVisible(computing);
    });
}

ZVReportGraphController::~ZVReportGraphController()
{
    // The subclass part is already gone at this point and setStatistics is pure virtual in this
    // class, so a late signal must no longer reach the lambdas.
    computation_->disconnect(this);
    // The root view goes with its screen, even when the window holds it.
    if (isViewLoaded()) {
        // Detached before the deletion, so no show or hide event can call back into a controller
        // that is being destroyed.
        static_cast<ZVReportGraphControllerView*>(view())->detachController();
        delete view();
    }
    // If a parent widget has already destroyed the bar, the QPointer is null and the delete does
    // nothing.
    delete barView_.data();
}

ZVReport* ZVReportGraphController::report() const
{
    return computation_->report();
}

void ZVReportGraphController::setReport(ZVReport* report)
{
    computation_->setReport(report);
}

void ZVReportGraphController::setDatabaseManager(QBDatabaseManager* manager)
{
    QBViewController::setDatabaseManager(manager);
    computation_->setDatabaseManager(manager);
}

const std::shared_ptr<ZVStatistics>& ZVReportGraphController::statistics() const
{
    return computation_->statistics();
}

void ZVReportGraphController::loadView()
{
    auto* root = new ZVReportGraphControllerView(this);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeContentView());
    setView(root);
}

QWidget* ZVReportGraphController::barView()
{
    if (!barView_) {
        barView_ = new QWidget;
        auto* layout = new QHBoxLayout(barView_);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->addStretch();
        activityIndicator_ = new QProgressBar(barView_);
        activityIndicator_->setObjectName(QStringLiteral("activityIndicator"));
        // An empty range makes QProgressBar show a busy animation instead of a percentage.
        activityIndicator_->setRange(0, 0);
        activityIndicator_->setMaximumWidth(80);
        // The computation may have started before the bar existed, and that signal found no
        // indicator to show.
        activityIndicator_->setVisible(computation_->isComputing());
        layout->addWidget(activityIndicator_);
    }
    return barView_;
}

void ZVReportGraphController::viewVisibilityDidChange(bool visible)
{
    computation_->setActive(visible);
}

QProgressBar* ZVReportGraphController::activityIndicator() const
{
    return activityIndicator_;
}

bool ZVReportGraphController::print(QPagedPaintDevice*)
{
    return false;
}
