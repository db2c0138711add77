/*
 * Draws a budget row with its name on the left and up to two badges at the right edge. A change of
 * the observed totals or currency is buffered, then updateBadges works out the wording, amounts
 * and colours and hands over to layoutBadges. That step fits the texts to the row's width and runs
 * again on a resize, working from the stored sentences and amounts without reading the budget.
 */
#include "ZVBudgetCell.h"

#include "accounts/ZVCurrency.h"
#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVBudgetsSupport.h"
#include "controls/QBBadgeView.h"
#include "controls/QBColorExtensions.h"
#include "foundation/QBBufferedCaller.h"
#include "foundation/QBCurrencyFormatter.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "transactions/ZVAmountArithmetic.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// Pixels kept for the name before the badges have to give up their sentences.
constexpr int MinimumNameWidth = 48;

QString badgeText(const QString& key, const QBDecimal& amount, const ZVCurrency* currency)
{
    return ZVModelSupport::fillFormat(QBLocalizedString(key), {QBCurrencyFormatter::formatValue(amount, currency)});
}

} // namespace

ZVBudgetCell::ZVBudgetCell(QWidget* parent)
    : QBLibraryCell(parent)
    , expenseView_(new QBBadgeView(this))
    , incomeView_(new QBBadgeView(this))
{
    expenseView_->setObjectName(QStringLiteral("expenseView"));
    incomeView_->setObjectName(QStringLiteral("incomeView"));
    setValueKeyPath(QStringLiteral("name"));
    setImageKeyPath(QStringLiteral("icon"));
    userInterfaceSizeDidChange();
    resize(width(), int(rowHeight()));
    // rowHeight() has just left its sample amounts in the badges; a cell without a budget must
    // show none.
    expenseView_->setText(QString());
    incomeView_->setText(QString());
}

ZVBudgetCell::~ZVBudgetCell()
{
    // A buffered updateBadges still waiting would otherwise run on a destroyed cell.
    QBBufferedCaller::clearInvocationsForTarget(this);
}

void ZVBudgetCell::setObjectValue(QBRuntimeObject* object)
{
    // Dropped before the new object is set, so that the previous budget no longer updates this
    // cell.
    observation_ = {};
    QBLibraryCell::setObjectValue(object);
    if (auto* budget = dynamic_cast<ZVAbstractBudget*>(object))
        observation_ = budget->observeKeyPaths(
            {QStringLiteral("budgetedExpense"), QStringLiteral("budgetedIncome"), QStringLiteral("currency.symbol"),
             QStringLiteral("currency.fractionDigits")},
            [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                // Calls under the same name are merged, so a recalculation that touches several
                // totals redraws the badges once.
                QBBufferedCaller::forTarget(this).send(QStringLiteral("updateBadges"), [this] {
                    updateBadges();
                    emit badgesChanged();
                });
            });
    updateBadges();
}

QList<QWidget*> ZVBudgetCell::badges() const
{
    QList<QWidget*> list;
    for (QBBadgeView* badge : {expenseView_.data(), incomeView_.data()})
        if (badge)
            list.append(badge);
    return list;
}

// Measures with a sample amount, as an empty badge would not give its usual height. The sample
// stays in both badges: whoever calls this must set the texts again, as the constructor does.
double ZVBudgetCell::rowHeight() const
{
    expenseView_->setText(QStringLiteral("0,00"));
    incomeView_->setText(QStringLiteral("0,00"));
    const int badges = std::max(expenseView_->sizeHint().height(), incomeView_->sizeHint().height());
    return std::max({badges + 4, textField()->sizeHint().height(), imageView()->height() + 2});
}

// Badges need a currency and a budget that has started. Once it has ended they stay only while
// balances are propagated; otherwise both are emptied.
void ZVBudgetCell::updateBadges()
{
    auto* budget = dynamic_cast<ZVAbstractBudget*>(objectValue());
    const ZVCurrency* currency = budget ? budget->currency() : nullptr;
    const bool ended = budget && budget->hasEnded();
    const bool shown = currency && budget->hasStarted()
                       && (!ended || ZVBudgetsSupport::propagatesBalances());
    sentences_ = {QString(), QString()};
    amounts_ = {QString(), QString()};
    if (!shown) {
        expenseView_->setText(QString());
        incomeView_->setText(QString());
    } else {
        // Zero is on plan: "Credit" on both badges.
        const QBDecimal spent
            = ZVAmountArithmetic::subtract(budget->expense(), budget->budgetedExpense(), currency);
        // Expenses are negative. With 100 budgeted and 80 spent, -80 - (-100) = 20 is left to
        // spend; with 120 spent the result is -20, shown as 20 overspent.
        const bool overspent = spent < QBDecimal::zero();
        expenseView_->setText(badgeText(overspent ? QStringLiteral("BudgetOverspent")
                                        : ended   ? QStringLiteral("BudgetSaved")
                                                  : QStringLiteral("BudgetRemainingToSpend"),
                                        overspent ? -spent : spent, currency));
        amounts_[0] = QBCurrencyFormatter::formatValue(overspent ? -spent : spent, currency);
        expenseView_->setBadgeColor(QB::libraryColorNamed(overspent ? QStringLiteral("Debit") : QStringLiteral("Credit"), this));
        // Subtracted the other way round, since income is positive. Budgeted 1000 with 900
        // received gives 100 still to earn, in the Debit colour; 1100 received gives -100, shown
        // as 100 in extra, in the Credit colour.
        const QBDecimal earned
            = ZVAmountArithmetic::subtract(budget->budgetedIncome(), budget->income(), currency);
        const bool extra = earned < QBDecimal::zero();
        incomeView_->setText(badgeText(extra   ? QStringLiteral("BudgetEarnedInExtra")
                                       : ended ? QStringLiteral("BudgetNotEarned")
                                               : QStringLiteral("BudgetRemainingToEarn"),
                                       extra ? -earned : earned, currency));
        amounts_[1] = QBCurrencyFormatter::formatValue(extra ? -earned : earned, currency);
        const bool missing = earned > QBDecimal::zero();
        incomeView_->setBadgeColor(QB::libraryColorNamed(missing ? QStringLiteral("Debit") : QStringLiteral("Credit"), this));
    }
    // Kept apart from the badges because layoutBadges may replace their texts by the bare amounts.
    sentences_ = {expenseView_->text(), incomeView_->text()};
    spacing_ = !expenseView_->text().isEmpty() && !incomeView_->text().isEmpty() ? 2 : 0;
    layoutBadges();
}

void ZVBudgetCell::resizeEvent(QResizeEvent* event)
{
    // The base class handles the new size first; layoutBadges then reads the text field's left
    // edge and sets its right one.
    QBLibraryCell::resizeEvent(event);
    layoutBadges();
}

void ZVBudgetCell::layoutBadges()
{
    // In a narrow sidebar the sentences would cover the name: the amounts alone then, the
    // sentences in their tool tips.
    const QList<QBBadgeView*> views = {expenseView_.data(), incomeView_.data()};
    // Starts again from the full sentences, so a row that is widened gets back what a narrow one
    // had lost.
    for (int i = 0; i < 2; ++i) {
        views[i]->setText(sentences_[i]);
        views[i]->setToolTip(QString());
    }
    // A row 300 wide whose name starts at 24 leaves 300 - 2 - 24 - 48 = 226 for the badges.
    const int room = width() - 2 - textField()->geometry().left() - MinimumNameWidth;
    // An empty badge counts for nothing: its width is multiplied by false. The lambda reads the
    // current texts, so it measures anew after each shortening.
    const auto needed = [&] {
        const bool both = !views[0]->text().isEmpty() && !views[1]->text().isEmpty();
        return views[0]->sizeHint().width() * !views[0]->text().isEmpty()
               + views[1]->sizeHint().width() * !views[1]->text().isEmpty() + (both ? spacing_ : 0);
    };
    if (needed() > room)
        for (int i = 0; i < 2; ++i) {
            views[i]->setText(amounts_[i]);
            views[i]->setToolTip(sentences_[i]);
        }
    // Narrower still, the spending badge alone, its tool tip telling both.
    if (needed() > room && !sentences_[0].isEmpty() && !sentences_[1].isEmpty()) {
        // The texts alone decide what is visible below, so emptying this one hides the income
        // badge.
        views[1]->setText(QString());
        views[0]->setToolTip(sentences_[0] + QLatin1Char('\n') + sentences_[1]);
    }
    // Placed from the right edge inwards, income last in the row. At width 300, with badges of 60
    // (income) and 70 and a gap of 2, income starts at 238 and expense at 166; the name then ends
    // at 160.
    int right = width() - 2;
    for (QBBadgeView* badge : {incomeView_.data(), expenseView_.data()}) {
        const QSize size = badge->text().isEmpty() ? QSize(0, 0) : badge->sizeHint();
        badge->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
        badge->setVisible(!badge->text().isEmpty());
        right -= size.width() + (size.width() ? spacing_ : 0);
    }
    QRect text = textField()->geometry();
    // The right edge is set outright, not moved, so repeated layouts do not shrink the name
    // further. It never passes the left edge.
    text.setRight(std::max(text.left(), right - 4));
    textField()->setGeometry(text);
}
