#pragma once

#include "document/QBLibraryCell.h"
#include "platform/QBKeyValueObserving.h"

#include <QPointer>

class QBBadgeView;

// A row of the budgets tree: the budget's name and two badges, what is left
// to spend (or overspent) and what is left to earn (or earned in extra),
// redrawn once per burst of changes of the totals or the currency.
class ZVBudgetCell : public QBLibraryCell {
    Q_OBJECT
public:
    explicit ZVBudgetCell(QWidget* parent = nullptr);
    ~ZVBudgetCell() override;

    QBBadgeView* expenseView() const { return expenseView_; }
    QBBadgeView* incomeView() const { return incomeView_; }
    // The gap between the badges: 2 when both show text, else 0.
    int badgesSpacing() const { return spacing_; }

    void setObjectValue(QBRuntimeObject* object) override;
    QList<QWidget*> badges() const override;
    double rowHeight() const;
    void updateBadges();

signals:
    // The totals changed the badges: the list that draws the cell draws it again.
    void badgesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBadges();

    QPointer<QBBadgeView> expenseView_;
    QPointer<QBBadgeView> incomeView_;
    int spacing_ = 0;
    // Each badge's sentence and its amount alone, shown when the sentences leave the name no room.
    QStringList sentences_ = {QString(), QString()};
    QStringList amounts_ = {QString(), QString()};
    QBObservation observation_;
};
