/*
 * Turns the quotes of the selected securities into sorted series and draws them as lines, chips
 * and selection text. A new selection, a new period or a change in the database leads to
 * reloadData(), which picks the graph currency, fills series_ and sets the axis ranges before the
 * base class reloads. The drawing methods then read series_ and currency_ without touching the
 * quotes again. Series keep values in the security's own currency; shown() converts them when they
 * are read. Printing builds a second view with the same period and securities.
 */
#include "ZVSecuritiesGraphView.h"

#include "accounts/ZVCurrency.h"
#include "controls/QBButton.h"
#include "controls/QBPrintOperation.h"
#include "controls/QBPrintView.h"
#include "foundation/QBClock.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBPercentageFormatter.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManager.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <numeric>

namespace {

constexpr double ChipPadding = 4;
// Used both for the gap between two chips and for the gap between name and value inside one.
constexpr double ChipSpacing = 8;

QFont legendFont(bool bold)
{
    // The application font stands in for the condensed bold and light faces.
    QFont font;
    font.setPointSizeF(12);
    if (bold) {
        font.setBold(true);
        font.setStretch(QFont::Condensed);
    } else {
        font.setWeight(QFont::Light);
    }
    return font;
}

// Rounded up to whole units so that a text is not given a rectangle narrower than its advance.
QSizeF singleLineSize(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    return {std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height())};
}

} // namespace

ZVSecuritiesGraphView::ZVSecuritiesGraphView(QWidget* parent) : QBGraphView(parent)
{
    filtersView_ = new QWidget(this);
    filtersView_->setObjectName(QStringLiteral("filtersView"));
    auto* layout = new QHBoxLayout(filtersView_);
    layout->setContentsMargins(0, 0, 0, 0);
    // The row sits at the trailing edge.
    layout->addStretch(1);
    for (const Filter& filter : filters())
        addFilterButton(filter);
}

ZVSecuritiesGraphView::~ZVSecuritiesGraphView() = default;

const QList<QColor>& ZVSecuritiesGraphView::colors()
{
    static const QList<QColor> table = {QColor::fromRgbF(0.42f, 0.70f, 1.0f), QColor::fromRgbF(0.83f, 0.51f, 0.95f),
                                        QColor::fromRgbF(1.0f, 0.72f, 0.36f), QColor::fromRgbF(0.99f, 0.93f, 0.28f)};
    return table;
}

const QList<ZVSecuritiesGraphView::Filter>& ZVSecuritiesGraphView::filters()
{
    // The order here is the order of the buttons, and the first entry is the one checked at the
    // start.
    static const QList<Filter> table = {
        {QStringLiteral("MaxFilter"), std::nullopt},
        {QStringLiteral("2YearsFilter"), QBDuration::durationWithYears(2)},
        {QStringLiteral("1YearFilter"), QBDuration::durationWithYears(1)},
        {QStringLiteral("6MonthsFilter"), QBDuration::durationWithMonths(6)},
        {QStringLiteral("3MonthsFilter"), QBDuration::durationWithMonths(3)},
        {QStringLiteral("1MonthFilter"), QBDuration::durationWithMonths(1)},
        {QStringLiteral("1WeekFilter"), QBDuration::durationWithWeeks(1)},
    };
    return table;
}

void ZVSecuritiesGraphView::addFilterButton(const Filter& filter)
{
    auto* button = new QBButton(filtersView_);
    button->setObjectName(filter.key);
    button->setCheckable(true);
    button->setFlat(true);
    QFont font;
    font.setBold(true);
    font.setPointSizeF(12);
    button->setFont(font);
    button->setTitle(QBLocalizedString(filter.key));
    // buttons_ is empty only for the first button, which is appended further down. That button has
    // no duration, which agrees with duration_ being empty in a new view, so no reload is needed.
    button->setChecked(buttons_.isEmpty());
    const std::optional<QBDuration> duration = filter.duration;
    button->setBlock([this, duration](QBButton* clicked) {
        // The buttons are made exclusive by hand. Clicking the checked one leaves it checked, and
        // setDuration() then returns early because the period is the same.
        for (QBButton* other : std::as_const(buttons_))
            other->setChecked(other == clicked);
        setDuration(duration);
    });
    buttons_.append(button);
    filtersView_->layout()->addWidget(button);
}

QBButton* ZVSecuritiesGraphView::filterButton(const QString& key) const
{
    for (QBButton* button : buttons_)
        if (button->objectName() == key)
            return button;
    return nullptr;
}

// The rates are divided, from over to: with rates 1.2 and 0.8 the ratio is 1.5, so 10 becomes 15.
QBDecimal ZVSecuritiesGraphView::convertedValue(const QBDecimal& value, const QBCurrencyProtocol* from,
                                                const QBCurrencyProtocol* to)
{
    if (!from || !to || from == to)
        return value;
    const QBDecimal fromRate = from->changeRate();
    const QBDecimal toRate = to->changeRate();
    // A zero target rate would mean dividing by zero, and a zero source rate would turn each value
    // into 0, so the value is returned unconverted.
    if (fromRate.isNaN() || toRate.isNaN() || fromRate.isZero() || toRate.isZero())
        return value;
    return value.decimalNumberByMultiplyingBy(std::optional<QBDecimal>(fromRate / toRate), to);
}

// The sign is written once, so amount and ratio are both absolute. From 80 to 60 the change is
// -20: the sign is "-", the amount 20 and the ratio |60/80 - 1| = 0.25. An unchanged price gets
// "+".
QString ZVSecuritiesGraphView::changeText(const QBDecimal& first, const QBDecimal& last,
                                          const QBCurrencyProtocol* currency)
{
    const QBDecimal change = last - first;
    const QString sign = change.isNegative() ? QStringLiteral("-") : QStringLiteral("+");
    const QString amount = QBCurrencyFormatter::formatValue(change.absoluteDecimalNumber(), currency);
    // A first price of 0 has no ratio: the change alone is shown.
    if (first.isZero() || first.isNaN())
        return QStringLiteral("%1 %2").arg(sign, amount);
    const QBDecimal ratio = (last / first - QBDecimal::one()).absoluteDecimalNumber();
    return QStringLiteral("%1 %2 (%3)").arg(sign, amount, QBPercentageFormatter::formatValue(ratio, 2));
}

void ZVSecuritiesGraphView::setSecurities(const QList<ZVSecurity*>& securities)
{
    // Compares pointers and their order, not contents. Changed quotes of the same securities
    // arrive through the notification below instead.
    if (securities == securities_)
        return;
    // The former registration is let go first, so an empty selection ends up without one.
    changesToken_ = {};
    securities_ = securities;
    // The first security's manager stands for the whole selection, which is therefore expected to
    // come from one document.
    QBDatabaseManager* manager = securities_.isEmpty() ? nullptr : securities_.first()->databaseManager();
    if (manager) {
        // The manager posts once per burst of changes: one reload per burst.
        changesToken_ = QBNotificationCenter::defaultCenter().addObserver(
            QBDatabaseManagerObjectsDidChangeNotification, manager, [this](const QBNotification&) { reloadData(); });
    }
    reloadData();
}

void ZVSecuritiesGraphView::setDuration(const std::optional<QBDuration>& duration)
{
    if (duration == duration_)
        return;
    duration_ = duration;
    reloadData();
}

std::optional<QDateTime> ZVSecuritiesGraphView::periodStart() const
{
    if (!duration_)
        return std::nullopt;
    // Counted back from midnight, so the first day of the period counts in full: at 15:00 on 10
    // March one week starts at 00:00 on 3 March.
    return duration_->addToDate(QB::startOfDay(QBClock::now()), -1);
}

QBDecimal ZVSecuritiesGraphView::shown(const Series& series, qsizetype index) const
{
    // The index must be within series.values. Y range, lines and selection text all read values
    // through here, which keeps them on the same scale.
    return convertedValue(series.values.at(index), series.security->currency(), currency_);
}

void ZVSecuritiesGraphView::reloadData()
{
    ++reloadCount_;
    series_.clear();
    currency_ = nullptr;
    // A security deleted since it was selected has left its library: it is dropped.
    QList<ZVSecurity*> live;
    for (ZVSecurity* security : std::as_const(securities_))
        if (security && !security->isDeleted())
            live.append(security);
    if (!live.isEmpty()) {
        // A currency common to all securities is used as it is. One that differs is enough to
        // switch to the library's first currency: EUR and EUR stay in EUR, EUR and USD do not
        // necessarily. Without a library the currency is null and convertedValue() leaves the
        // values alone.
        currency_ = live.first()->currency();
        for (ZVSecurity* security : std::as_const(live))
            if (security->currency() != currency_) {
                ZVLibrary* library = ZVLibrary::libraryOf(live.first()->databaseManager());
                currency_ = library ? library->firstCurrency() : nullptr;
                break;
            }
    }
    // Computed once, so that all securities are cut off at the same moment.
    const std::optional<QDateTime> start = periodStart();
    // Empty until the first quote is met. If no security has quotes in the period they stay empty,
    // and canPrint() is then false.
    Decimal xLow, xHigh, yLow, yHigh;
    for (ZVSecurity* security : std::as_const(live)) {
        QList<ZVQuote*> quotes;
        quotes.reserve(security->quotes().size());
        for (ZVQuote* quote : security->quotes())
            if (!start || quote->date() >= *start)
                quotes.append(quote);
        // The rest of the class relies on this order: the first and last entries give the x range
        // and the change in the chip, and selectionText() searches the dates by halves.
        std::sort(quotes.begin(), quotes.end(), [](ZVQuote* a, ZVQuote* b) { return a->date() < b->date(); });
        Series series{.security = security};
        series.dates.reserve(quotes.size());
        series.values.reserve(quotes.size());
        for (ZVQuote* quote : std::as_const(quotes)) {
            series.dates.append(quote->date());
            series.values.append(quote->value());
        }
        // A series without quotes is kept too. Lines and chips both take their colour from the
        // index in series_, so they must go through the same list.
        series_.append(std::move(series));
        const Series& added = series_.last();
        if (added.dates.isEmpty())
            continue;
        // The dates are sorted, so the two ends are enough for x; the values are not, so y needs
        // the whole loop.
        const QBDecimal first = QB::timeIntervalForGraph(added.dates.first());
        const QBDecimal last = QB::timeIntervalForGraph(added.dates.last());
        xLow = xLow ? xLow->minimum(first) : first;
        xHigh = xHigh ? xHigh->maximum(last) : last;
        for (qsizetype i = 0; i < added.values.size(); ++i) {
            // The range is taken from converted values because the lines are drawn from them; raw
            // values could fall outside the axis.
            const QBDecimal value = shown(added, i);
            yLow = yLow ? yLow->minimum(value) : value;
            yHigh = yHigh ? yHigh->maximum(value) : value;
        }
    }
    // The ranges are set before the base class reloads, so that it finds those of the new series.
    setXRealMin(xLow);
    setXRealMax(xHigh);
    setYRealMin(yLow);
    setYRealMax(yHigh);
    QBGraphView::reloadData();
}

QColor ZVSecuritiesGraphView::markColor() const
{
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    return dark ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor::fromRgbF(0.95f, 0.95f, 0.95f);
}

void ZVSecuritiesGraphView::drawGraph(QPainter* painter)
{
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    const QColor separator = dark ? QColor::fromRgbF(0.3f, 0.3f, 0.3f) : QColor::fromRgbF(0.95f, 0.95f, 0.95f);
    drawXDateSeparators(painter, separator, false);
    drawYSeparators(painter, true, std::nullopt, separator, false);
    const QRectF bounds = graphBounds();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Keeps lines and fill inside the plot area. The matching restore() lifts the clip again
    // before the axes are drawn.
    painter->setClipRect(bounds);
    for (qsizetype i = 0; i < series_.size(); ++i) {
        const Series& series = series_.at(i);
        // A series without quotes has no first and last point for the fill below, and without
        // ranges there is nothing to map to.
        if (series.dates.isEmpty() || !xMin() || !yMin())
            continue;
        // Colours repeat after the table's end: with four colours, the fifth series gets the first
        // one again.
        const QColor color = colors().at(i % colors().size());
        QPolygonF line;
        line.reserve(series.dates.size() + 2);
        // Painter coordinates grow downwards, hence the height is subtracted from the bottom edge,
        // while x is added to the left one.
        for (qsizetype q = 0; q < series.dates.size(); ++q)
            line.append(QPointF(bounds.left() + xToGraph(QB::timeIntervalForGraph(series.dates.at(q))),
                                bounds.bottom() - yToGraph(shown(series, q))));
        // The fill is for the screen: a printed graph shows the lines alone.
        if (usesCache()) {
            QPolygonF area = line;
            // Two points on the bottom edge, below the first and last quotes, close the line into
            // an area.
            area.prepend(QPointF(line.first().x(), bounds.bottom()));
            area.append(QPointF(line.last().x(), bounds.bottom()));
            QLinearGradient gradient(0, bounds.top(), 0, bounds.bottom());
            QColor top = color;
            top.setAlphaF(0.2f);
            gradient.setColorAt(0, top);
            gradient.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
            painter->setPen(Qt::NoPen);
            painter->setBrush(gradient);
            painter->drawPolygon(area);
        }
        // A cosmetic pen: one pixel wide whatever the scale, without the stroker's joins.
        QPen pen(color, 1);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(line);
    }
    painter->restore();
    drawAxes(painter);
}

// Lays the chips out from left to right in rows, and learns the legend's height only by doing so.
// The texts are collected again on each call.
void ZVSecuritiesGraphView::drawTopLegend(QPainter* painter)
{
    legendTexts_.clear();
    const QFont font = legendFont(true);
    const QRectF area = topLegendBounds();
    const double left = graphBounds().left() + ChipSpacing;
    double x = left;
    double y = borderInsets().top();
    double height = 0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setFont(font);
    for (qsizetype i = 0; i < series_.size(); ++i) {
        const Series& series = series_.at(i);
        if (series.values.isEmpty())
            continue;
        // Raw values, not shown(): the chip gives the change in the security's own currency even
        // when the axis uses another.
        const QBDecimal first = series.values.first();
        const QBDecimal last = series.values.last();
        const QString name = series.security->name();
        const QString text = changeText(first, last, series.security->currency());
        const QSizeF nameSize = singleLineSize(name, font);
        const QSizeF textSize = singleLineSize(text, font);
        // Name 60 and value 90 wide give 60 + 4 + 8 + 90 + 4 = 166, the same width the chip
        // rectangle gets below.
        const double width = nameSize.width() + ChipPadding + ChipSpacing + textSize.width() + ChipPadding;
        // A chip wraps only if something already stands in its row; otherwise a chip that is too
        // wide would leave an empty row above it.
        if (x + width > area.width() && x > left) {
            x = left;
            y += nameSize.height() + ChipSpacing;
        }
        // Still too wide at the start of a row: the chip is left out, takes no space and adds
        // nothing to legendTexts_.
        if (x + width > area.width())
            continue;
        const QRectF nameRect(x + ChipPadding, y + ChipPadding, nameSize.width(), nameSize.height());
        const QRectF valueRect(nameRect.right() + ChipSpacing, y + ChipPadding, textSize.width(), textSize.height());
        const QRectF chip = nameRect.united(valueRect).adjusted(-ChipPadding, 0, ChipPadding, 0);
        QPainterPath chipPath;
        chipPath.addRoundedRect(chip, 4, 4);
        // A painter shadow without blur stands in for the chip's shadow.
        painter->fillPath(chipPath.translated(0, 1), QColor::fromRgbF(0, 0, 0, 0.4f));
        painter->fillPath(chipPath, colors().at(i % colors().size()));
        painter->save();
        // The coloured rectangle reaches past the chip's rounded corners, so it is clipped to the
        // chip's path. The inner save and restore keep that clip from the texts and the next
        // chips.
        painter->setClipPath(chipPath);
        const bool down = (last - first).isNegative();
        painter->fillRect(valueRect.adjusted(-ChipPadding, -ChipPadding, ChipPadding, ChipPadding),
                          down ? QColor::fromRgbF(0.95f, 0.39f, 0.39f) : QColor::fromRgbF(0.46f, 0.84f, 0.38f));
        painter->restore();
        painter->setPen(Qt::white);
        // The middle of the gap, where the coloured part begins, less half a unit: a name ending
        // at 64 and a value starting at 72 put the line at 67.5.
        const double separatorX = valueRect.left() - ChipPadding - 0.5;
        painter->drawLine(QPointF(separatorX, chip.top()), QPointF(separatorX, chip.bottom()));
        painter->drawText(nameRect.translated(0, -1), Qt::AlignCenter, name);
        painter->drawText(valueRect.translated(0, -1), Qt::AlignCenter, text);
        legendTexts_.append(name + QLatin1Char(' ') + text);
        height = chip.bottom();
        x += chip.width() + ChipSpacing;
    }
    painter->restore();
    // Stays 0 when no chip was drawn. Comparing first means that a paint which lays out the same
    // rows leaves the height untouched.
    if (height != topLegendHeight())
        setTopLegendHeight(height);
    QBGraphView::drawTopLegend(painter);
}

void ZVSecuritiesGraphView::drawLeftLegend(QPainter* painter)
{
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    const QColor title = dark ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor(Qt::darkGray);
    const ZVCurrency* currency = currency_;
    // The titles are formatted in the graph currency, the one the y range was computed in.
    drawYTitles(painter, true, std::nullopt, markColor(),
                [currency](const QBDecimal& value) { return QBCurrencyFormatter::formatValue(value, currency); },
                legendFont(false), title);
    QBGraphView::drawLeftLegend(painter);
}

void ZVSecuritiesGraphView::drawBottomLegend(QPainter* painter)
{
    const bool dark = palette().color(QPalette::Window).lightnessF() < 0.5;
    const QColor title = dark ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor(Qt::darkGray);
    drawXDateTitles(painter, markColor(), QStringLiteral("MMM yy"), legendFont(false), title);
    QBGraphView::drawBottomLegend(painter);
}

QString ZVSecuritiesGraphView::selectionText(const QDateTime& date) const
{
    QString text = QBDateFormatter::formatDate(date, QBDateFormatter::MediumStyle);
    for (const Series& series : series_) {
        // The last quote not after the date: a binary search in the sorted dates.
        const auto after = std::upper_bound(series.dates.cbegin(), series.dates.cend(), date);
        // All quotes of this security in the period are later than the date, so it has no price to
        // show and is left out.
        if (after == series.dates.cbegin())
            continue;
        // With quotes on 1, 5 and 9 March, the 6th finds the 9th at position 2, less one is the
        // 5th. Asking for the 5th itself also gives the 5th, since upper_bound passes equal dates.
        const qsizetype index = std::distance(series.dates.cbegin(), after) - 1;
        text += QStringLiteral("   %1 : %2").arg(series.security->name(),
                                                 QBCurrencyFormatter::formatValue(shown(series, index), currency_));
    }
    return text;
}

void ZVSecuritiesGraphView::drawSelection(QPainter* painter)
{
    if (!xMin() || !xMax())
        return;
    // The reverse of the mapping in drawGraph(): the offset from the plot's left edge is turned
    // back into a date.
    const QDateTime date =
        QB::dateWithTimeIntervalForGraph(graphToX(targetPoint().x() - graphBounds().left()));
    QFont font;
    font.setBold(true);
    font.setPointSizeF(12);
    drawComment(painter, selectionText(date), font);
}

bool ZVSecuritiesGraphView::print(QPagedPaintDevice* device)
{
    // Also guards the dereferencing of xRealMin() and xRealMax() in the header below.
    if (!canPrint())
        return false;
    QStringList names;
    for (ZVSecurity* security : std::as_const(securities_))
        names << security->name();
    // The dates are those of the earliest and latest quotes plotted, which can span less than the
    // chosen period.
    const QString header =
        names.join(QStringLiteral(", "))
        + QStringLiteral(" : %1 - %2")
              .arg(QBDateFormatter::formatDate(QB::dateWithTimeIntervalForGraph(*xRealMin()), QBDateFormatter::LongStyle),
                   QBDateFormatter::formatDate(QB::dateWithTimeIntervalForGraph(*xRealMax()), QBDateFormatter::LongStyle));
    QBPrintView view(header, nullptr, [](QBPrintView*, QPainter*, const QRectF&) {});
    // A child of the print view on the stack, so it is destroyed together with it.
    auto* graph = new ZVSecuritiesGraphView(&view);
    // Besides caching, this switches off the fill under the lines, which drawGraph() draws only
    // when the cache is in use.
    graph->setUsesCache(false);
    graph->filtersView()->hide();
    // The period is set while the graph is still empty; the other way round, the quotes would be
    // gathered once for the full history and again for the period.
    graph->setDuration(duration_);
    graph->setSecurities(securities_);
    view.setComputeSizeBlock([graph](QBPrintView* printView) {
        const QSizeF page = printView->pageSizeInView();
        // Rounded down so that the graph does not exceed the page by a fraction.
        graph->setGeometry(0, 0, int(std::floor(page.width())), int(std::floor(page.height())));
        return QSizeF(graph->size());
    });
    QBPrintOperation operation(&view, device);
    operation.setJobTitle(names.join(QStringLiteral(", ")));
    return operation.run();
}
