// The budgets screen's sheet leaving the screen: the transactions behind a
// tile, the CSV export and the printed table.
#include "ZVBudgetPeriodsController.h"

#include "ZVBudgetAllPeriodsTotals.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "controls/QBPrintOperation.h"
#include "controls/QBTablePrintView.h"
#include "foundation/QBCSVWriter.h"
#include "foundation/QBCurrencyFormatter.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "window/QBGraphicsDrawing.h"
#include "window/QBTablePrintViewColumns.h"
#include "window/QBTreeNodesDataSource.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <cmath>

// Reduces periods to the distinct transactions behind them. The set matters because one
// transaction can have several splits: one with two splits in the periods is still returned once.
// Null entries, deleted periods, deleted splits and deleted transactions are passed over, so a
// stale list of periods gives a smaller set.
QSet<ZVTransaction*> ZVBudgetPeriodsController::transactionsOfPeriods(const QList<ZVBudgetItemPeriod*>& periods)
{
    QSet<ZVTransaction*> transactions;
    for (const ZVBudgetItemPeriod* period : periods) {
        if (!period || period->isDeleted())
            continue;
        // The cast drops splits whose owner is not a ZVTransaction, since the set can hold no
        // other type.
        for (const ZVTransactionSplit* split : period->splits())
            if (auto* transaction = split && !split->isDeleted() ? dynamic_cast<ZVTransaction*>(split->transaction())
                                                                 : nullptr;
                transaction && !transaction->isDeleted())
                transactions.insert(transaction);
    }
    return transactions;
}

void ZVBudgetPeriodsController::showTransactionsOfItem(ZVBudgetItem* item) const
{
    // An unset std::function throws when it is called, so the callback is tested along with the
    // item.
    if (item && !item->isDeleted() && showTransactions_)
        showTransactions_(transactionsOfPeriods(item->displayedPeriods()));
}

// Gathers the periods of all the items first and calls the receiver once with the union. Calling
// showTransactionsOfItem per item would hand over one set after another instead. An empty list
// still reaches the receiver, as an empty set.
void ZVBudgetPeriodsController::showTransactionsOfItems(const QList<ZVBudgetItem*>& items) const
{
    QList<ZVBudgetItemPeriod*> periods;
    for (const ZVBudgetItem* item : items)
        if (item && !item->isDeleted())
            periods += item->displayedPeriods();
    if (showTransactions_)
        showTransactions_(transactionsOfPeriods(periods));
}

// Joins the names in the order of budgets_, for example "Home, Travel". Without a live budget the
// result is empty, which print() tests for when it picks a job title.
QString ZVBudgetPeriodsController::sheetName() const
{
    QStringList names;
    for (const ZVAbstractBudget* budget : budgets_)
        if (budget && !budget->isDeleted())
            names.append(budget->name());
    return names.join(QStringLiteral(", "));
}

namespace {

QString periodsTitle(const ZVBudgetItem* item)
{
    QStringList titles;
    for (const ZVBudgetItemPeriod* period : item->displayedPeriods())
        titles.append(period->title());
    return titles.join(QStringLiteral(", "));
}

QString categoryName(const ZVBudgetItem* item)
{
    // An item without a category is listed under its own title.
    return item->category() ? item->category()->fullName() : item->title();
}

const ZVCurrency* currencyOf(const ZVBudgetItem* item)
{
    return item->budget() ? item->budget()->currency() : nullptr;
}

QString amountText(const QBDecimal& value, const ZVCurrency* currency, bool reversed)
{
    // A figure that is not a number prints as zero, whereas CSVData leaves the field empty. The
    // sign is reversed after this replacement: a stored -50 is shown as 50 when reversed is true.
    const QBDecimal shown = value.isNaN() ? QBDecimal::zero() : value;
    return QBCurrencyFormatter::formatValue(reversed ? shown.oppositeDecimalNumber() : shown, currency);
}

// One item as five texts, in the column order of the titles line in printedLines(). The drawing
// code in print() reads texts[0] to texts[4] by position, so the number and order of texts must
// stay in step with it.
QStringList itemLine(ZVBudgetItem* item, bool reversed)
{
    const ZVCurrency* currency = currencyOf(item);
    return {categoryName(item), periodsTitle(item), amountText(item->displayedBalance(), currency, reversed),
            amountText(item->displayedPlannedBalance(), currency, reversed),
            amountText(item->displayedBudgetedBalance(), currency, reversed)};
}

QStringList totalLine(const QString& titleKey, const QList<ZVBudgetItem*>& items, bool reversed,
                      const QBDatabaseManager* manager)
{
    const ZVCurrency* currency = ZVBudgetAllPeriodsTotals::totalsCurrency(items);
    // No items: zero in the document's first currency.
    if (const ZVLibrary* library = currency || !manager ? nullptr : ZVLibrary::libraryOf(manager))
        currency = library->firstCurrency();
    // The currency has to be settled before this call, because the totals are computed in it and
    // then formatted with it.
    const ZVBudgetAllPeriodsTotals totals = ZVBudgetAllPeriodsTotals::compute(items, currency);
    // A total has no periods of its own. The empty second text keeps the line at five texts, so
    // the amounts stay in columns 2 to 4.
    return {QBLocalizedString(titleKey), QString(), amountText(totals.balance, currency, reversed),
            amountText(totals.plannedBalance, currency, reversed),
            amountText(totals.budgetedBalance, currency, reversed)};
}

} // namespace

QString ZVBudgetPeriodsController::CSVData(const QString& separator) const
{
    QVariantList titles;
    for (const char* key : {"Columns.BudgetItems.Category", "Columns.BudgetItems.Periods", "Columns.BudgetItems.Balance",
                            "Columns.BudgetItems.PlannedBalance", "Columns.BudgetItems.BudgetedBalance"})
        titles.append(QBLocalizedString(QString::fromLatin1(key)));
    QString text = QB::CSVLineWithSeparator(titles, separator);
    // A value that is not a number becomes an empty field, so it can be told from a real zero.
    const auto number = [](const QBDecimal& value) { return value.isNaN() ? QString() : value.toString(); };
    // Incomes come before expenses as in the printed table, but expenses keep their stored sign
    // here: -50 is exported as -50, though it prints as 50.
    for (ZVBudgetItem* item : incomeItems() + expenseItems())
        text += QB::CSVLineWithSeparator({categoryName(item), periodsTitle(item), number(item->displayedBalance()),
                                          number(item->displayedPlannedBalance()),
                                          number(item->displayedBudgetedBalance())},
                                         separator);
    return text;
}

QString ZVBudgetPeriodsController::writeCSVFile(const QString& folder) const
{
    // Budget names are the user's: the framework's safe naming keeps them one plain component.
    const QString base = QBTreeNodesDataSource::safeExportFileName(sheetName());
    const QDir dir(folder);
    QString fileName = base + QStringLiteral(".csv");
    // Counts up from 2 until a name is free: with "Home.csv" and "Home 2.csv" in the folder, the
    // result is "Home 3.csv".
    for (int n = 2; QFileInfo::exists(dir.filePath(fileName)); ++n)
        fileName = QStringLiteral("%1 %2.csv").arg(base).arg(n);
    QSaveFile file(dir.filePath(fileName));
    // Encoded before writing, so that the size compared below is in bytes; an accented letter
    // takes more than one.
    const QByteArray bytes = CSVData(QStringLiteral(";")).toUtf8();
    // QSaveFile writes to a temporary file and puts it in place only on commit(). The tests run in
    // this order so that a failed open or a short write never reaches the commit, and no partial
    // CSV appears under the name.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {};
    return fileName;
}

void ZVBudgetPeriodsController::exportCSV()
{
    const QString suggested = QBTreeNodesDataSource::safeExportFileName(sheetName()) + QStringLiteral(".csv");
    const QString path = QFileDialog::getSaveFileName(view_, QString(), QDir::home().filePath(suggested),
                                                      QStringLiteral("CSV (*.csv)"));
    // The path is empty when the user cancels the dialog.
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray bytes = CSVData(QStringLiteral(";")).toUtf8();
    // Same order as in writeCSVFile: a file the user chose to replace keeps its old content unless
    // every byte was accepted and committed. A failure goes to the log.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qWarning("The budget's CSV could not be written: %s", qPrintable(file.errorString()));
}

QList<QStringList> ZVBudgetPeriodsController::printedLines() const
{
    const QList<ZVBudgetItem*> incomes = incomeItems();
    const QList<ZVBudgetItem*> expenses = expenseItems();
    QList<QStringList> lines;
    lines.append({QBLocalizedString(QStringLiteral("Category")), QBLocalizedString(QStringLiteral("Periods")),
                  QBLocalizedString(QStringLiteral("BudgetPeriodBalance3")),
                  QBLocalizedString(QStringLiteral("BudgetPeriodPlannedBalance3")),
                  QBLocalizedString(QStringLiteral("BudgetPeriodBudgetedBalance3"))});
    // Five empty texts rather than an empty list, because the drawing code indexes all five on
    // each line.
    lines.append(QStringList(5));
    lines.append(totalLine(QStringLiteral("Income"), incomes, false, manager_));
    for (ZVBudgetItem* item : incomes)
        lines.append(itemLine(item, false));
    lines.append(QStringList(5));
    // Expenses are stored negative: they print as positive amounts.
    lines.append(totalLine(QStringLiteral("Expense"), expenses, true, manager_));
    for (ZVBudgetItem* item : expenses)
        lines.append(itemLine(item, true));
    return lines;
}

// Draws the result of printedLines() as a table. Icons are kept apart from the texts and matched
// to them by line number, so a line added to or removed from printedLines() requires the same
// shift in iconOfLine.
bool ZVBudgetPeriodsController::print(QPagedPaintDevice* device) const
{
    const QList<QStringList> lines = printedLines();
    QList<QImage> icons;
    for (ZVBudgetItem* item : incomeItems())
        icons.append(item->category() ? item->category()->icon() : QImage());
    // Must be read before the expense icons are appended: it marks where they begin in the shared
    // list.
    const qsizetype incomeCount = icons.size();
    for (ZVBudgetItem* item : expenseItems())
        icons.append(item->category() ? item->category()->icon() : QImage());
    // The item lines: 3 .. 2 + n, then 5 + n .. 4 + n + m.
    const auto iconOfLine = [icons, incomeCount](qsizetype line) -> std::optional<QImage> {
        if (line >= 3 && line < 3 + incomeCount)
            return icons[line - 3];
        if (line >= 5 + incomeCount && line < 5 + icons.size())
            return icons[line - 5];
        // No value means a title, empty or total line, which is drawn bold. An item without a
        // category has a null image instead, so it still counts as an item line and keeps the
        // regular font.
        return std::nullopt;
    };
    auto draw = [lines, iconOfLine](QBPrintView* printView, QPainter* painter, const QRectF& dirty) {
        // The cast holds because this function is handed only to the QBTablePrintView built below.
        auto* view = static_cast<QBTablePrintView*>(printView);
        QB::beginTablePrintViewDrawing(view);
        const quint64 perPage = view->numberOfLinesPerPage();
        // Guards the remainder taken with perPage further down against division by zero.
        if (perPage == 0)
            return;
        QFont font;
        font.setPointSizeF(9);
        QFont bold = font;
        bold.setBold(true);
        // The three amount columns take 100 each, and the two text columns share the rest equally,
        // rounded down: 515 available gives 107 for each.
        const double textWidth = std::floor((view->availableWidthForNumberOfColumns(5) - 300) * 0.5);
        for (qsizetype line = 0; line < lines.size(); ++line) {
            QRectF rect = view->rectForLine(quint64(line));
            if (!rect.intersects(dirty))
                continue;
            const std::optional<QImage> icon = iconOfLine(line);
            const QFont& lineFont = icon ? font : bold;
            if (icon && quint64(line) % perPage != 0)
                view->drawSeparatorForLine(painter, quint64(line), Qt::lightGray);
            const QStringList& texts = lines[line];
            // Each drawing call returns the rect for the next column, so the columns must be drawn
            // from left to right.
            rect = icon ? QBGraphicsDrawImageAndText(painter, *icon, texts[0], lineFont, Qt::black, QBTextAlignment::Left,
                                                     QSizeF(12, 12), textWidth, rect)
                        : QBGraphicsDrawText(painter, texts[0], lineFont, Qt::black, QBTextAlignment::Left, textWidth, rect);
            rect = QBGraphicsDrawText(painter, texts[1], lineFont, Qt::black, QBTextAlignment::Left, textWidth, rect);
            for (int column = 2; column < 5; ++column)
                rect = QBGraphicsDrawText(painter, texts[column], lineFont, Qt::black, QBTextAlignment::Right, 100, rect);
        }
    };
    // Declared before the operation, which holds a pointer to it, and so destroyed after it.
    QBTablePrintView view(sheetName(), quint64(lines.size()), 0, [](QBTablePrintView*) -> quint64 { return 1; }, draw);
    QBPrintOperation operation(&view, device);
    operation.setJobTitle(sheetName().isEmpty() ? QBLocalizedString(QStringLiteral("Budgets")) : sheetName());
    return operation.run(nullptr);
}
