#pragma once

#include "window/QBViewController.h"

#include <QPointer>
#include <QSet>

#include <functional>

#include <memory>

class QPagedPaintDevice;
class QProgressBar;
class ZVReport;
class ZVReportComputation;
class ZVStatistics;
class ZVTransaction;

// The base of every report screen: one report, its statistics recomputed in the
// background while the screen's view is shown (ZVReportComputation), and a
// bottom bar whose indicator runs while computing. Subclasses build the content
// and show each result in setStatistics. Main thread only.
class ZVReportGraphController : public QBViewController {
    Q_OBJECT
public:
    explicit ZVReportGraphController(QObject* parent = nullptr);
    ~ZVReportGraphController() override;

    ZVReport* report() const;
    virtual void setReport(ZVReport* report);
    void setDatabaseManager(QBDatabaseManager* manager) override;
    ZVReportComputation* computation() const { return computation_.get(); }
    // The last result; none while computing or hidden.
    const std::shared_ptr<ZVStatistics>& statistics() const;

    // The bar the window places under the screen.
    QWidget* barView();
    QProgressBar* activityIndicator() const;

    // Where a double-clicked part's transactions go.
    virtual void setShowTransactions(std::function<void(const QSet<ZVTransaction*>&)>) {}
    // Prints what the screen shows; false when it prints nothing.
    virtual bool print(QPagedPaintDevice* device);

    // From the root view: computing only while it is shown.
    void viewVisibilityDidChange(bool visible);

protected:
    void loadView() override;
    // The screen's content, under the root view; called once.
    virtual QWidget* makeContentView() = 0;
    // Shows a result, or none (cleared while computing).
    virtual void setStatistics(const std::shared_ptr<ZVStatistics>& statistics) = 0;

private:
    std::unique_ptr<ZVReportComputation> computation_;
    QPointer<QWidget> barView_;
    QPointer<QProgressBar> activityIndicator_;
};
