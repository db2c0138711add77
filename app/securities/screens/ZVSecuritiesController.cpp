/*
 * Builds the securities screen: the list above its graph, a separate bottom bar, and the list of
 * quotes. The widgets are made in loadView, and the data source ties them together: it receives
 * the graph view and the quotes button, and supplies the controller that the quotes list is set up
 * on. The import button leads through the quotes data source to the CSV panel.
 */
#include "ZVSecuritiesController.h"

#include "ZVQuotesDataSource.h"
#include "ZVSecuritiesDataSource.h"
#include "ZVSecuritiesGraphView.h"

#include "controls/QBBottomBar.h"
#include "platform/QBLocalizedString.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBOutlineView.h"
#include "window/QBTableColumn.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

ZVSecuritiesController::ZVSecuritiesController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    setDataSource(std::make_unique<ZVSecuritiesDataSource>());
}

ZVSecuritiesController::~ZVSecuritiesController()
{
    // The bar is created without a parent. Once it has been placed in a window its parent deletes
    // it, so it is deleted here only if that never happened.
    if (barView_ && !barView_->parentWidget())
        delete barView_.data();
}

ZVSecuritiesDataSource* ZVSecuritiesController::securitiesDataSource() const
{
    // The unchecked cast relies on the constructor having set a ZVSecuritiesDataSource; a data
    // source of another type must not take its place.
    return static_cast<ZVSecuritiesDataSource*>(dataSource());
}

ZVSecuritiesGraphView* ZVSecuritiesController::graphView()
{
    // The pointer is set in loadView, so the view has to be asked for first. The bar and the
    // quotes button are reached the same way.
    view();
    return graphView_;
}

QWidget* ZVSecuritiesController::barView()
{
    view();
    return barView_;
}

QBMainViewControllerButton* ZVSecuritiesController::quotesButton()
{
    view();
    return quotesButton_;
}

bool ZVSecuritiesController::print(QPagedPaintDevice* device)
{
    // Calling graphView() also loads the view, after which the field can be used directly. False
    // means that nothing was printed.
    if (graphView() && graphView_->canPrint())
        return graphView_->print(device);
    return false;
}

void ZVSecuritiesController::importQuotes()
{
    // The import panel is a sheet, so it is given the top-level window and not the splitter.
    securitiesDataSource()->quotesDataSource()->import(view()->window());
}

namespace {

// Only the security's or quote's own fields are edited in place: a column through
// another object (the currency's code, the last quote) would edit that object.
constexpr int NameColumnWidth = 220;

std::shared_ptr<QBTableColumn> column(const QString& identifier, const QString& titleKey, bool editable = true)
{
    auto made = std::make_shared<QBTableColumn>(identifier, QBLocalizedString(titleKey));
    made->setEditable(editable);
    return made;
}

} // namespace

void ZVSecuritiesController::loadView()
{
    ZVSecuritiesDataSource* list = securitiesDataSource();
    auto* splitter = new QSplitter(Qt::Vertical);
    auto* outline = new QBOutlineView(splitter);
    outline->setObjectName(QStringLiteral("ZVSecuritiesList"));
    auto* graphPane = new QWidget(splitter);
    auto* graphLayout = new QVBoxLayout(graphPane);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(graphPane);
    area->setFrameShape(QFrame::NoFrame);
    graphView_ = new ZVSecuritiesGraphView;
    graphView_->setObjectName(QStringLiteral("ZVSecuritiesGraphView"));
    // The scroll area takes ownership of the graph view, which in turn is told about the area that
    // scrolls it.
    area->setWidget(graphView_);
    graphView_->setScrollView(area);
    // The filters sit in the layout above the scroll area, not inside it, so they stay in place
    // while the graph scrolls.
    graphLayout->addWidget(graphView_->filtersView());
    graphLayout->addWidget(area, 1);
    // The order fixes the indexes used for the stretch factors: 0 is the list, 1 the graph, which
    // takes the larger share when the splitter grows.
    splitter->addWidget(outline);
    splitter->addWidget(graphPane);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);

    // Not part of the splitter: barView() hands the bar out to be placed elsewhere, and the
    // destructor covers the case that nobody does.
    barView_ = new QBBottomBar;
    barView_->setObjectName(QStringLiteral("ZVSecuritiesBar"));
    auto* barLayout = new QHBoxLayout(barView_);
    barLayout->setContentsMargins(4, 0, 4, 0);
    barLayout->addStretch(1);
    auto* import = new QPushButton(QBLocalizedString(QStringLiteral("ImportQuotes")), barView_);
    import->setObjectName(QStringLiteral("importQuotes:"));
    connect(import, &QPushButton::clicked, this, &ZVSecuritiesController::importQuotes);
    barLayout->addWidget(import);
    quotesButton_ = new QBMainViewControllerButton(barView_);
    quotesButton_->setObjectName(QStringLiteral("quotesButton"));
    quotesButton_->setTag(QBMainViewControllerButton::BottomPaneTag);
    quotesButton_->setTitle(QBLocalizedString(QStringLiteral("Quotes")));
    quotesButton_->setAutosaveName(QStringLiteral("Quotes"));
    barLayout->addWidget(quotesButton_);

    setTreeView(outline);
    setView(splitter);
    setTableColumns({column(QStringLiteral("name"), QStringLiteral("SecurityName")),
                     column(QStringLiteral("symbol"), QStringLiteral("SecuritySymbol")),
                     column(QStringLiteral("currency.code"), QStringLiteral("Currency")),
                     column(QStringLiteral("lastQuote.value"), QStringLiteral("LastQuote"), false),
                     column(QStringLiteral("hidden"), QStringLiteral("Hidden"), false)});
    list->setGraphView(graphView_);
    // Securities' names take the room they need; the other columns keep the default.
    outline->setColumnWidth(0, NameColumnWidth);
    loadSections();
    list->setController(this);

    // The quotes controller comes from the data source; only its view and columns are supplied
    // here.
    QBSingleDataSourceSectionsController* quotes = list->quotesController();
    auto* quotesOutline = new QBOutlineView;
    quotesOutline->setObjectName(QStringLiteral("ZVQuotesList"));
    quotes->setTreeView(quotesOutline);
    quotes->setView(quotesOutline);
    // The first column must carry NameColumn as its identifier, because updateNameColumn searches
    // for it to hide or show the column.
    quotes->setTableColumns({column(ZVQuotesDataSource::NameColumn, QStringLiteral("SecurityName"), false),
                             column(QStringLiteral("date"), QStringLiteral("Date")),
                             column(QStringLiteral("value"), QStringLiteral("Value"))});
    quotes->loadSections();
    list->quotesDataSource()->setController(quotes);
    // Called by hand to give the name column its first state: hidden for fewer than two
    // securities. It has to follow setTableColumns and setController, since updateNameColumn
    // reaches the columns through the controller and returns early without one.
    list->quotesDataSource()->observedObjectsDidChange();
    list->setQuotesButton(quotesButton_);
}
