#pragma once

#include "window/QBFiltersBar.h"
#include "window/QBGroupsController.h"

#include <QPointer>

#include <memory>

class ZVLibraryController;
class ZVListCommands;
class ZVSchedulerDataSource;

// The scheduler screen: the schedules grouped by the list's first sort key, the
// planned occurrences of the selected ones beside them, and a bar under the list.
class ZVSchedulerController : public QBGroupsController {
    Q_OBJECT
public:
    explicit ZVSchedulerController(QObject* parent = nullptr);
    ~ZVSchedulerController() override;

    // The planned list's amount column, drawn by ZVTransactionAmountCell.
    static inline const QString AmountColumn = QStringLiteral("amount");

    ZVSchedulerDataSource* masterDataSource() const;
    QWidget* barView();
    void setBarView(QWidget* bar) { barView_ = bar; }
    QBFiltersBar* filtersBar() const { return filtersBar_; }
    // The bar's and context menu's commands (a new schedule), with the view.
    ZVListCommands* commands();

    void loadSections() override;

protected:
    void loadView() override;

private:
    QPointer<QWidget> barView_;
    QPointer<QBFiltersBar> filtersBar_;
    std::unique_ptr<ZVListCommands> commands_;
};
