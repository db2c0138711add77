#include "budgets/tests/ZVBudgetComputationsTestSupport.h"

#include "budgets/screens/ZVAbstractBudgetController.h"
#include "budgets/screens/ZVBudgetController.h"
#include "window/QBAttachedWindow.h"

#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

class ZVBudgetEditorTest : public ZVBudgetComputationsTest {};

// A budget deleted while its sheet is open: the sheet ends, writing nothing more.
TEST_F(ZVBudgetEditorTest, SheetEndsWhenItsBudgetIsDeleted)
{
    ZVBudget* budget = addBudget(QStringLiteral("Home"), {account});
    QWidget window;
    window.show();
    QPointer<QBAttachedWindow> sheet = ZVAbstractBudgetController::editNode(budget, &window);
    ASSERT_TRUE(sheet);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dynamic_cast<ZVBudgetController*>(sheet->rootViewController()));
    EXPECT_TRUE(sheet->isVisible());
    budget->deleteObject(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
}

} // namespace
