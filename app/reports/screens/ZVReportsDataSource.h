#pragma once

#include "platform/QBKeyValueObserving.h"
#include "window/QBTreeNodesDataSource.h"

#include <QSet>

#include <functional>
#include <memory>

class QBAnalytics;
class ZVReportGraphController;
class ZVReportType;
class ZVTransaction;

// The sidebar's reports tree: the library's reports and groups (the inline
// report, without a parent, is not listed), searched by name, with the screen
// of the first selected report as graphController: a fresh one of the type's
// class on every selection and every type change of a listed report.
class ZVReportsDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVReportsDataSource)
public:
    ZVReportsDataSource();
    ~ZVReportsDataSource() override;

    ZVReportGraphController* graphController() const { return graphController_.get(); }
    void setGraphController(std::unique_ptr<ZVReportGraphController> controller);
    // Told after every change of graphController (the sidebar shows its view and bar).
    void setGraphControllerObserver(std::function<void()> observer) { graphControllerObserver_ = std::move(observer); }
    // Given to every screen: where a double-clicked row's transactions go.
    using ShowTransactions = std::function<void(const QSet<ZVTransaction*>& transactions)>;
    void setShowTransactions(ShowTransactions show) { showTransactions_ = std::move(show); }
    // Where the "View" events go (the shared instance by default).
    void setAnalytics(QBAnalytics* analytics) { analytics_ = analytics; }

    // The screen for a report type; none for an unknown type.
    static std::unique_ptr<ZVReportGraphController> makeGraphController(const ZVReportType* type);
    void updateGraphController();

    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void updateFilterPredicate() override;
    // Reports draw as the sidebar's other items: icon and name in the library's font.
    std::unique_ptr<QBTreeNode> createNodeWithRepresentedObject(QBRuntimeObject* object) override;
    // The top level is the observer's children list, not an observed object's.
    bool canAdd() const override;
    // A new group's step is named "New Reports Group".
    void addNewObject(QBRuntimeObject* object) override;
    void observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associatedObject, const QString& keyPath) override;
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;

    // addSplitsReport:, addComparativeReport:, addTaxesReport:, addPieChart:, addBarChart:.
    bool respondsToAction(const QString& action) const override;
    void performAction(const QString& action) override;
    void addReportOfType(const ZVReportType* type);

private:
    void updateTopLevel();

    std::unique_ptr<ZVReportGraphController> graphController_;
    QBObservation topLevelObservation_;
    ShowTransactions showTransactions_;
    std::function<void()> graphControllerObserver_;
    QBAnalytics* analytics_ = nullptr;
};
