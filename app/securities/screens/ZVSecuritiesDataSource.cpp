/*
 * Feeds the securities list from one observer on the library's securities and passes each new
 * selection on to the quotes list and the graph. The constructor fixes the observer's key paths
 * and sort order, and setDatabaseManager later gives it the library to observe. The filter is
 * rebuilt from the search string and the hidden-items default, and a change of that default
 * triggers the rebuild by itself. Adding and removing go through ZVLibrarySecurities, so the rows
 * follow the library rather than being edited directly.
 */
#include "ZVSecuritiesDataSource.h"

#include "ZVSecurityAmountCell.h"
#include "ZVSecurityCurrencyCell.h"

#include "ZVQuotesDataSource.h"
#include "ZVSecuritiesGraphView.h"

#include "library/ZVLibrary.h"
#include "platform/QBUserDefaults.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "window/QBTableColumn.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBSingleDataSourceSectionsController.h"

QB_DEFINE_RUNTIME_CLASS(ZVSecuritiesDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVSecuritiesDataSource>&) {})

namespace {

// Case- and diacritic-insensitive: both sides decomposed, marks dropped, case folded.
QString folded(const QString& text)
{
    // Form D splits an accented letter into its base and a combining mark, which the loop then
    // drops: "É" becomes "E" plus an acute, and ends as "e".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toCaseFolded();
}

} // namespace

ZVSecuritiesDataSource::ZVSecuritiesDataSource(QBUserDefaults* defaults)
    : QBStandardTreeNodesDataSource(Name)
    , defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults())
    , quotesController_(std::make_unique<QBSingleDataSourceSectionsController>())
    , cellsOwner_(std::make_unique<QWidget>())
{
    setObjectsClass(&ZVSecurity::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    // The observer has to be installed before updateFilterPredicate() runs below, since that
    // method writes its predicate into observer().
    auto observer = std::make_unique<QBObserver>(QStringLiteral("securities"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("name"), QStringLiteral("symbol"), QStringLiteral("hidden"),
                                 QStringLiteral("lastQuote.date"), QStringLiteral("lastQuote.value")});
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
    quotesController_->setDataSource(std::make_unique<ZVQuotesDataSource>());
    updateFilterPredicate();
    defaultsToken_ = defaults_->addObserver(ShowsHiddenItemsKey, [this](const QVariant&) { updateFilterPredicate(); });
}

ZVSecuritiesDataSource::~ZVSecuritiesDataSource()
{
    // The callback captures this, so it must be gone before the object is; a later change of the
    // default would otherwise call into freed memory.
    defaults_->removeObserver(defaultsToken_);
}

ZVQuotesDataSource* ZVSecuritiesDataSource::quotesDataSource() const
{
    // The cast is unchecked and rests on the constructor having put a ZVQuotesDataSource into the
    // controller. Giving quotesController_ a data source of another type would break it.
    return static_cast<ZVQuotesDataSource*>(quotesController_->dataSource());
}

void ZVSecuritiesDataSource::setQuotesButton(QBMainViewControllerButton* button)
{
    quotesButton_ = button;
    if (button)
        button->setView(quotesController_->view());
}

void ZVSecuritiesDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBStandardTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
    quotesController_->setDatabaseManager(manager);
    // Before its sections load the controller has not reached the list yet.
    if (quotesDataSource()->databaseManager() != manager)
        quotesDataSource()->setDatabaseManager(manager);
}

void ZVSecuritiesDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    QBStandardTreeNodesDataSource::setSelectedNodes(nodes);
    QList<QBRuntimeObject*> objects = selectedObjects();
    QList<ZVSecurity*> securities = qbObjectsOfType<ZVSecurity>(objects);
    // The quotes list observes all selected objects, while the graph gets just those that are of
    // type ZVSecurity.
    quotesDataSource()->observer()->setObservedObjects(objects);
    quotesDataSource()->observedObjectsDidChange();
    if (graphView_)
        graphView_->setSecurities(securities);
}

// Static, so the result depends on the arguments alone and the filter closure needs no pointer to
// the data source. The cheap tests come first; text is folded only when there is a search.
bool ZVSecuritiesDataSource::matches(const QBRuntimeObject* object, const QString& search, bool showsHidden)
{
    const auto* security = dynamic_cast<const ZVSecurity*>(object);
    if (!security)
        return false;
    if (!showsHidden && security->isHidden())
        return false;
    if (search.isEmpty())
        return true;
    const QString needle = folded(search);
    return folded(security->name()).contains(needle) || folded(security->symbol()).contains(needle);
}

void ZVSecuritiesDataSource::updateFilterPredicate()
{
    const QString search = searchString();
    const bool showsHidden = defaults_->boolForKey(ShowsHiddenItemsKey);
    // With no search and hidden items shown there is nothing to filter out, so the predicate is
    // cleared instead of being run on each object.
    if (search.isEmpty() && showsHidden)
        observer()->setFilterPredicate({});
    else
        observer()->setFilterPredicate(QBObserverFilter([search, showsHidden](const QBRuntimeObject* object) {
            // Search and setting are captured by value: the predicate keeps judging by the state
            // it was built with, and a change counts only once this method runs again.
            return matches(object, search, showsHidden);
        }));
    // A search typed elsewhere brings this screen forward.
    if (!search.isEmpty() && libraryController_) {
        QBTreeNodesDataSource* row = libraryController_->dataSourceNamed(Name);
        // Once the row is selected, typing further characters does not select it again.
        if (row && libraryController_->selectedDataSource() != row)
            row->selectAllNodes();
    }
}

void ZVSecuritiesDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                           const std::optional<QList<qint64>>& indexes)
{
    // The observer sorts by name, so a requested position would not show in the rows.
    Q_UNUSED(parent);
    Q_UNUSED(indexes);
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    QList<ZVSecurity*> securities = qbObjectsOfType<ZVSecurity>(objects);
    if (library && !securities.isEmpty())
        ZVLibrarySecurities::of(library).addSecurities(securities);
}

void ZVSecuritiesDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    QList<ZVSecurity*> securities = qbObjectsOfType<ZVSecurity>(objects);
    // The securities leave the library before any is deleted. A move stops after this step,
    // because the objects live on elsewhere.
    ZVLibrarySecurities::of(library).removeSecurities(securities);
    if (forMoving || !deleteObjectsOnRemove())
        return;
    // A security goes with its quotes.
    for (ZVSecurity* security : std::as_const(securities))
        security->deleteObject();
}

QWidget* ZVSecuritiesDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    const bool currency = columnIdentifier == u"currency.code";
    if (!node || (!currency && columnIdentifier != u"lastQuote.value"))
        return QBStandardTreeNodesDataSource::viewForItem(node, columnIdentifier);
    // A reference into the hash: a new column gets a null entry here, which the assignments below
    // fill. Nothing may insert into cells_ while the reference is in use. There is one cell per
    // column, shared by its rows and owned by cellsOwner_.
    QWidget*& cell = cells_[columnIdentifier];
    if (!cell) {
        if (currency) {
            cell = new ZVSecurityCurrencyCell(cellsOwner_.get());
        } else {
            auto* amount = new ZVSecurityAmountCell(cellsOwner_.get());
            // Only "lastQuote.value" reaches this branch, so the column identifier doubles as the
            // key path of the value.
            amount->setValueKeyPath(columnIdentifier);
            cell = amount;
        }
    }
    return cell;
}

std::optional<QString> ZVSecuritiesDataSource::displayTextForObject(const QBRuntimeObject* object,
                                                                  const QBTableColumn* column) const
{
    const auto* security = dynamic_cast<const ZVSecurity*>(object);
    // nullopt means no text is offered for this column, unlike the empty string below, which is
    // the actual text of a security that is not hidden.
    if (!security || !column || column->identifier() != u"hidden")
        return std::nullopt;
    return security->isHidden() ? QStringLiteral("\u2713") : QString();
}
