/*
 * Feeds a flat table of currencies from the library behind the current database manager, and
 * treats the first currency as special: its row is bold, and the list can't be emptied. Setting a
 * manager points the observer at that library's "currencies" list; when the observer ends its
 * updates, the rows are reloaded so that viewForItem chooses their fonts again.
 */
#include "ZVCurrenciesDataSource.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "window/QBStandardTableCellView.h"

#include <QLineEdit>

QB_DEFINE_RUNTIME_CLASS(ZVCurrenciesDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVCurrenciesDataSource>& c) {
                            c.property("canRemove", &ZVCurrenciesDataSource::canRemove)
                                .dependsOn({"canEdit", "selectedNodes"});
                        })

ZVCurrenciesDataSource::ZVCurrenciesDataSource()
    : QBStandardTreeNodesDataSource(QStringLiteral("Currencies"))
    , cellsOwner_(std::make_unique<QWidget>())
{
    setObjectsClass(&ZVCurrency::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setCanBeOrdered(true);
    setObserver(std::make_unique<QBObserver>(QStringLiteral("currencies"), QString(), QString()));
}

ZVCurrenciesDataSource::~ZVCurrenciesDataSource() = default;

void ZVCurrenciesDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBStandardTreeNodesDataSource::setDatabaseManager(manager);
    // The observer made in the constructor has no object until this call; a change of manager
    // moves it to the new manager's library.
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
}

bool ZVCurrenciesDataSource::canRemove() const
{
    // With three currencies, two selected can be removed (2 < 3) but three can't, so one remains.
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    return QBStandardTreeNodesDataSource::canRemove() && library
        && selectedNodes().size() < library->currencies().size();
}

bool ZVCurrenciesDataSource::isFirstCurrency(const QBRuntimeObject* object) const
{
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    return library && object && library->firstCurrency() == object;
}

QFont ZVCurrenciesDataSource::fontForFirstCurrency(bool first)
{
    QFont font;
    font.setPointSize(FontSize);
    font.setBold(first);
    return font;
}

QWidget* ZVCurrenciesDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (!node)
        return nullptr;
    // Column identifiers are the shown key paths; the node column shows the title.
    const bool nodeColumn = columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode";
    QBStandardTableCellView* cell = cells_.value(columnIdentifier, nullptr);
    if (!cell) {
        // One cell serves all rows of its column, so its font is set again at each request;
        // otherwise the bold of the first currency would stay on for the next row. The hidden
        // owner widget deletes the cells.
        cell = new QBStandardTableCellView(cellsOwner_.get());
        cell->setValueKeyPath(nodeColumn ? QStringLiteral("title") : columnIdentifier);
        cells_.insert(columnIdentifier, cell);
    }
    cell->textField()->setFont(fontForFirstCurrency(isFirstCurrency(node->representedObject())));
    return cell;
}

void ZVCurrenciesDataSource::observerDidEndUpdates(QBObserver* observer)
{
    QBStandardTreeNodesDataSource::observerDidEndUpdates(observer);
    // A new first currency changes the marker of rows that did not move.
    reloadData();
}
