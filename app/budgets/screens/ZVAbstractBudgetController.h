#pragma once

#include "platform/QBKeyValueObserving.h"
#include "window/QBViewController.h"

#include <QString>

class QBAttachedWindow;
class QFormLayout;
class QLineEdit;
class ZVAbstractBudget;

// The editor sheet of a budget group: its name and comment, each edit one
// undo step. Budgets get the larger editor (ZVBudgetController).
class ZVAbstractBudgetController : public QBViewController {
    Q_OBJECT
public:
    static inline const QString BudgetFrameAutosaveName = QStringLiteral("Budget");
    static inline const QString AbstractBudgetFrameAutosaveName = QStringLiteral("Abstract Budget");

    ZVAbstractBudgetController();
    ~ZVAbstractBudgetController() override;

    ZVAbstractBudget* budget() const { return budget_; }
    virtual void setBudget(ZVAbstractBudget* budget);
    QLineEdit* nameField() const { return nameField_; }

    // Opens the node's sheet on the window: the budget editor for a budget,
    // this one for a group. The sheet closes by itself when the node is deleted.
    static QBAttachedWindow* editNode(ZVAbstractBudget* node, QWidget* window);
    static QBAttachedWindow* editBudget(std::unique_ptr<ZVAbstractBudgetController> controller,
                                        ZVAbstractBudget* budget, QWidget* window, const QString& frameAutosaveName);

protected:
    void loadView() override;
    QFormLayout* form() const { return form_; }
    // Runs the change as one undo step of that name.
    void change(const QString& actionKey, const std::function<void()>& apply) const;
    // Subclasses add their rows here, before the buttons.
    virtual void addRows() {}
    virtual void refresh();

private:
    ZVAbstractBudget* budget_ = nullptr;
    QFormLayout* form_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* commentField_ = nullptr;
    // Ends the sheet, writing nothing, once the node is deleted.
    QBObservation deletion_;
};
