#pragma once

#include "ZVAbstractReportController.h"

#include "controls/QBDateField.h"
#include "controls/QBDurationField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QToolButton>

#include <memory>

class QBConditionsController;
class QBPopover;
class ZVListCommands;
class ZVReport;

// The report editor: type, currency, the transactions and splits conditions, the
// ordered grouping levels (added from a menu of the unused ones, reordered by drag,
// removed with Delete or −), start date, period, value dates, and the options by
// type: comparison value for comparative reports, total and average periods for
// all but taxes reports and bar charts, grouping by parent for charts.
class ZVReportController : public ZVAbstractReportController {
    Q_OBJECT
public:
    explicit ZVReportController(QObject* parent = nullptr);
    ~ZVReportController() override;

    // The popover variant of the transactions screen's report pane: no condition editors.
    static QBPopover* editInlineReport(ZVReport* report, QWidget* sender);
    void setShowsConditions(bool shows) { showsConditions_ = shows; }

    ZVReport* editedReport() const;
    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setReport(ZVAbstractReport* report) override;

    QBConditionsController* transactionsConditionController() const { return transactionsConditions_.get(); }
    QBConditionsController* splitsConditionController() const { return splitsConditions_.get(); }
    QComboBox* typeButton() { view(); return typeButton_; }
    QComboBox* currencyButton() { view(); return currencyButton_; }
    QComboBox* comparisonKeyPathButton() { view(); return comparisonButton_; }
    QToolButton* addGroupingKeyPathButton() { view(); return addGroupingButton_; }
    QListWidget* groupingKeyPathsView() { view(); return groupingView_; }
    QBDateField* startDateField() { view(); return startDateField_; }
    QBDurationField* periodField() { view(); return periodField_; }
    QCheckBox* usesValueDateButton() { view(); return usesValueDateButton_; }
    QCheckBox* addTotalPeriodButton() { view(); return addTotalButton_; }
    QCheckBox* addAveragePeriodButton() { view(); return addAverageButton_; }
    QCheckBox* groupsByParentButton() { view(); return groupsByParentButton_; }

    // The grouping levels the add menu offers: those the report does not use yet.
    QStringList addableGroupingKeyPaths() const;
    void addGroupingKeyPath(const QString& name);
    // The selected levels out of the list.
    void removeSelectedGroupingKeyPaths();

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateControls() override;
    QStringList observedKeyPaths() const override;

private:
    void updateViews();
    void updateAddMenu();
    void groupingOrderDidChange();
    QWidget* conditionsPane(QBConditionsController* conditions, std::unique_ptr<ZVListCommands>& commands);

    std::unique_ptr<QBConditionsController> transactionsConditions_;
    std::unique_ptr<QBConditionsController> splitsConditions_;
    std::unique_ptr<ZVListCommands> transactionsCommands_;
    std::unique_ptr<ZVListCommands> splitsCommands_;
    QPointer<QComboBox> typeButton_;
    QPointer<QComboBox> currencyButton_;
    QPointer<QComboBox> comparisonButton_;
    QPointer<QToolButton> addGroupingButton_;
    QPointer<QToolButton> removeGroupingButton_;
    QPointer<QListWidget> groupingView_;
    QPointer<QBDateField> startDateField_;
    QPointer<QBDurationField> periodField_;
    QPointer<QCheckBox> usesValueDateButton_;
    QPointer<QCheckBox> addTotalButton_;
    QPointer<QCheckBox> addAverageButton_;
    QPointer<QCheckBox> groupsByParentButton_;
    QPointer<QLabel> optionsLabel_;
    QPointer<QLabel> comparisonLabel_;
    bool refreshing_ = false;
    bool showsConditions_ = true;
};
