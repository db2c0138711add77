/*
 * Feeds the items table with the lines of the invoices being shown, and drives the item editor
 * from the table's selection. The observer holds the invoices and watches their "items", so
 * invoices() reads them back from it instead of keeping a second list. Edits go through the
 * invoice: lines are inserted, removed and sorted by its own methods. Titles used earlier in the
 * document are cached in sorted and folded form, and serve a menu from which a line can be copied.
 */
#include "ZVInvoiceItemsDataSource.h"

#include "ZVInvoiceAmountCell.h"
#include "ZVInvoiceItemCategoryCell.h"
#include "ZVInvoiceItemTaxCell.h"

#include "ZVInvoiceItemController.h"
#include "ZVInvoicingRightPane.h"
#include "ZVInvoicingRowHeights.h"

#include "accounts/ZVCategory.h"
#include "foundation/QBCountedSet.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "window/QBSectionsController.h"
#include "window/QBTableColumn.h"

#include <QMenu>

QB_DEFINE_RUNTIME_CLASS(ZVInvoiceItemsDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVInvoiceItemsDataSource>&) {})

namespace {

// Makes text comparable without accents or case: "Café" decomposes to "Cafe" plus a combining
// accent, the accent is dropped, and "cafe" remains. Both sides of a comparison must pass through
// here.
QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toCaseFolded();
}

} // namespace

ZVInvoiceItemsDataSource::ZVInvoiceItemsDataSource()
    : QBStandardTreeNodesDataSource(Name),
      itemController_(std::make_unique<ZVInvoiceItemController>()),
      rowHeights_(std::make_unique<ZVInvoicingRowHeights>(
          this, QStringList{QStringLiteral("title"), QStringLiteral("details")}, 6))
{
    setObjectsClass(&ZVInvoiceItem::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setCanBeOrdered(true);
    // removeObjects reads this flag to decide whether removed lines are also deleted.
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("items"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("title"), QStringLiteral("details"), QStringLiteral("amount"),
                                 QStringLiteral("quantity"), QStringLiteral("taxesName"), QStringLiteral("taxesRate"),
                                 QStringLiteral("free"), QStringLiteral("category")});
    // These are the two texts that can alter a row's height;
    // observerRepresentedObjectDidChangeValue reacts to them.
    observer->setDelegateKeyPaths({QStringLiteral("title"), QStringLiteral("details")});
    setObserver(std::move(observer));
}

ZVInvoiceItemsDataSource::~ZVInvoiceItemsDataSource()
{
    // The observer registered in cacheTitles captures this object, so it must be taken off the set
    // before the object goes.
    forgetTitles();
    // The cells are drawn from, never shown: no view owns them.
    for (const QPointer<QWidget>& cell : std::as_const(cells_))
        delete cell.data();
}

void ZVInvoiceItemsDataSource::forgetTitles() const
{
    // The set is touched only while its lifetime token is alive; after that the stored pointer
    // dangles and is merely dropped.
    if (observedSet_ && !setLifetime_.expired())
        const_cast<QBCountedSet*>(static_cast<const QBCountedSet*>(observedSet_))->removeChangeObserver(setObserver_);
    observedSet_ = nullptr;
    titlesCached_ = false;
    titles_.clear();
    foldedTitles_.clear();
}

// Brings the title cache up to date, or leaves it empty when there is no manager or set. It is
// called before each search and does nothing while the cache is valid.
void ZVInvoiceItemsDataSource::cacheTitles() const
{
    QBDatabaseManager* manager = databaseManager();
    QBCountedSet* set = manager ? manager->completionsSet(ZVInvoiceItem::TitleCompletionsKey) : nullptr;
    // The address alone is not enough, since a new set could be allocated where a destroyed one
    // was; the expired token reveals that case. On the first call this only resets empty state.
    if (set != observedSet_ || setLifetime_.expired())
        forgetTitles();
    if (titlesCached_ || !set)
        return;
    // Registers once per set. When the set merely changes, the observer stays and only the lists
    // are rebuilt.
    if (!observedSet_) {
        observedSet_ = set;
        setLifetime_ = set->lifetime();
        // Only clears the flag, so many changes in a row cost one rebuild, at the next search.
        setObserver_ = set->addChangeObserver([this] {
            titlesCached_ = false;
        });
    }
    titles_ = set->sortedObjects();
    foldedTitles_.clear();
    foldedTitles_.reserve(titles_.size());
    // Entry i here is the folded form of titles_[i]; earlierTitles relies on the two lists running
    // in parallel.
    for (const QString& title : std::as_const(titles_))
        foldedTitles_ << folded(title);
    titlesCached_ = true;
}

void ZVInvoiceItemsDataSource::setItemControllerButton(QBMainViewControllerButton* button)
{
    itemControllerButton_ = button;
    if (button)
        button->setView(itemController_->view());
}

QList<ZVInvoice*> ZVInvoiceItemsDataSource::invoices() const
{
    QList<ZVInvoice*> list;
    for (QBRuntimeObject* object : observer()->observedObjects())
        if (auto* invoice = dynamic_cast<ZVInvoice*>(object))
            list << invoice;
    return list;
}

void ZVInvoiceItemsDataSource::setInvoices(const QList<ZVInvoice*>& invoices)
{
    QList<QBRuntimeObject*> objects(invoices.cbegin(), invoices.cend());
    // Compares pointers in order, so the same invoices in another order count as a change, while
    // an identical list causes no reload.
    if (objects == observer()->observedObjects())
        return;
    observer()->setObservedObjects(objects);
    observedObjectsDidChange();
}

// Gives the amount, tax and category columns a cell of their own, one per column identifier and
// shared by all its rows. Other columns, and a null node, are left to the base class.
QWidget* ZVInvoiceItemsDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    const bool amount = columnIdentifier == QStringLiteral("amount") || columnIdentifier == QStringLiteral("total") ||
                        columnIdentifier == QStringLiteral("totalWithoutTaxes");
    const bool tax = columnIdentifier == QStringLiteral("taxesTitle");
    // Takes the part before the first dot, so "category.fullName" is handled like "category".
    const bool category = columnIdentifier.section(QLatin1Char('.'), 0, 0) == QStringLiteral("category");
    if (!node || (!amount && !tax && !category))
        return QBStandardTreeNodesDataSource::viewForItem(node, columnIdentifier);
    // The guarded pointer turns null if the cell is destroyed elsewhere, and the next request then
    // creates a new one.
    QPointer<QWidget>& cell = cells_[columnIdentifier];
    if (!cell) {
        if (tax)
            cell = new ZVInvoiceItemTaxCell;
        else if (category)
            cell = new ZVInvoiceItemCategoryCell;
        else
            cell = new ZVInvoiceAmountCell(columnIdentifier);
    }
    return cell;
}

void ZVInvoiceItemsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBStandardTreeNodesDataSource::setDatabaseManager(manager);
    // The editor finds its taxes and categories through its own manager, so it must be given the
    // same one.
    itemController_->setDatabaseManager(manager);
}

void ZVInvoiceItemsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    // Compared before the base class call, which replaces the selection.
    const bool same = nodes == selectedNodes();
    QBStandardTreeNodesDataSource::setSelectedNodes(nodes);
    if (same)
        return;
    const QList<QBRuntimeObject*> selected = selectedObjects();
    // An empty selection is passed on too, so the editor lets go of the lines it had; only showing
    // the pane depends on having a selection.
    itemController_->setItems(selected);
    // Selecting a line replaces the invoice editor by the item editor.
    if (!selected.isEmpty())
        ZVInvoicingRightPane::show(databaseManager(), itemControllerButton_);
}

void ZVInvoiceItemsDataSource::setController(QBSectionsControllerProtocol* controller)
{
    QBStandardTreeNodesDataSource::setController(controller);
    // The cast gives null for any other kind of controller, and attach receives that null.
    rowHeights_->attach(dynamic_cast<QBSectionsController*>(controller));
}

double ZVInvoiceItemsDataSource::heightOfRowByItem(QBTreeNode* node) const
{
    const double base = QBStandardTreeNodesDataSource::heightOfRowByItem(node);
    const auto* item = dynamic_cast<const ZVInvoiceItem*>(objectForItem(node));
    if (!item)
        return base;
    // The constructor names only "title" and "details" as height columns, so whatever is not the
    // title is the details. A further column there needs its own case here.
    return rowHeights_->height(base, [item](const QString& column) {
        return column == QStringLiteral("title") ? item->title() : item->details();
    });
}

void ZVInvoiceItemsDataSource::observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                                       const QVariant& associated, const QString& keyPath)
{
    QBStandardTreeNodesDataSource::observerRepresentedObjectDidChangeValue(observer, object, associated, keyPath);
    // The prefix test also accepts longer key paths that begin with these names.
    if (keyPath.startsWith(QStringLiteral("title")) || keyPath.startsWith(QStringLiteral("details")))
        rowHeights_->noteChanged();
}

void ZVInvoiceItemsDataSource::updateFilterPredicate()
{
    const QString search = searchString();
    if (search.isEmpty()) {
        observer()->setFilterPredicate({});
        return;
    }
    // Folded once and captured by value, so the filter does not depend on the search string after
    // this call. A line passes when its title or its details contain the text.
    const QString needle = folded(search);
    observer()->setFilterPredicate(QBObserverFilter([needle](const QBRuntimeObject* object) {
        const auto* item = dynamic_cast<const ZVInvoiceItem*>(object);
        return item && (folded(item->title()).contains(needle) || folded(item->details()).contains(needle));
    }));
}

bool ZVInvoiceItemsDataSource::canAdd() const
{
    // With several invoices shown it would be unclear which of them a new line belongs to.
    return canEdit() && invoices().size() == 1;
}

void ZVInvoiceItemsDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                             const std::optional<QList<qint64>>& indexes)
{
    auto* invoice = dynamic_cast<ZVInvoice*>(parent);
    // Without an invoice as parent the lines go to the first one shown, and with none shown
    // nothing is inserted.
    if (!invoice)
        invoice = invoices().value(0, nullptr);
    if (!invoice)
        return;
    QList<ZVInvoiceItem*> items = qbObjectsOfType<ZVInvoiceItem>(objects);
    if (items.isEmpty())
        return;
    // Positions count only when there is one for each line left after the type filter. Three lines
    // with two positions go through addItems instead.
    if (indexes && indexes->size() == items.size())
        invoice->insertItems(items, QList<qsizetype>(indexes->cbegin(), indexes->cend()));
    else
        invoice->addItems(items);
}

void ZVInvoiceItemsDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    QList<ZVInvoiceItem*> items;
    // Lines that belong to no invoice are skipped, so they are neither removed nor deleted below.
    for (QBRuntimeObject* object : objects)
        if (auto* item = dynamic_cast<ZVInvoiceItem*>(object); item && item->invoice())
            items << item;
    for (ZVInvoiceItem* item : std::as_const(items))
        item->invoice()->removeItems({item});
    // When moving, the same objects are to be inserted elsewhere, so they are detached from their
    // invoice but not deleted.
    if (forMoving || !deleteObjectsOnRemove())
        return;
    for (ZVInvoiceItem* item : std::as_const(items))
        item->deleteObject();
}

QVariant ZVInvoiceItemsDataSource::valueForObject(QBRuntimeObject* object, const QBTableColumn* column) const
{
    const auto* item = dynamic_cast<const ZVInvoiceItem*>(object);
    const QString identifier = column ? column->identifier() : QString();
    // The tax and category columns return the same text as their cells show, under either spelling
    // of the identifier.
    if (item && (identifier == QStringLiteral("taxes") || identifier == QStringLiteral("taxesTitle")))
        return item->taxesTitle();
    if (item && (identifier == QStringLiteral("category") || identifier == QStringLiteral("category.fullName")))
        return item->category() ? item->category()->fullName() : QString();
    return QBStandardTreeNodesDataSource::valueForObject(object, column);
}

QString ZVInvoiceItemsDataSource::fileNameForExporting() const
{
    return QBLocalizedString(QStringLiteral("InvoiceItems"));
}

QStringList ZVInvoiceItemsDataSource::earlierTitles(const QString& search) const
{
    QStringList titles;
    // Sorted and folded once per change of the titles; a keystroke only filters.
    cacheTitles();
    const QString needle = folded(search);
    for (qsizetype i = 0; i < titles_.size(); ++i) {
        // An empty search matches everything, so the result is then simply the first
        // EarlierItemsCount titles in sorted order.
        if (!needle.isEmpty() && !foldedTitles_[i].contains(needle))
            continue;
        titles << titles_[i];
        if (titles.size() == EarlierItemsCount)
            break;
    }
    return titles;
}

void ZVInvoiceItemsDataSource::updateItemsMenu(QMenu* menu, const QString& search)
{
    if (!menu)
        return;
    const QList<QAction*> actions = menu->actions();
    // Starts at 1 to keep the menu's first action. The list is a copy, so removing actions does
    // not shift the indexes, and removeAction does not delete, which is why delete follows.
    for (qsizetype i = 1; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        delete actions[i];
    }
    for (const QString& title : earlierTitles(search)) {
        QAction* action = menu->addAction(title);
        QObject::connect(action, &QAction::triggered, menu, [this, title] { copyEarlierItem(title); });
    }
}

// Adds a new line filled from an earlier one with the given title, and returns it. The result is
// null when there is no manager or completions set, no invoice is shown, no line has that title,
// or no new object could be made.
ZVInvoiceItem* ZVInvoiceItemsDataSource::copyEarlierItem(const QString& title)
{
    QBDatabaseManager* manager = databaseManager();
    QBCountedSet* set = manager ? manager->completionsSet(ZVInvoiceItem::TitleCompletionsKey) : nullptr;
    if (!set || invoices().isEmpty())
        return nullptr;
    const ZVInvoiceItem* source = nullptr;
    // Several lines can share a title; the first one that is an invoice item serves as the source.
    for (QBRuntimeObject* object : set->representedObjects(title))
        if ((source = dynamic_cast<const ZVInvoiceItem*>(object)))
            break;
    if (!source)
        return nullptr;
    // The early returns all come before this point, so each group that is opened is also closed,
    // even when newObject gives nothing.
    QBUndoManager* undo = manager->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    auto* item = dynamic_cast<ZVInvoiceItem*>(newObject());
    if (item) {
        item->setTitle(source->title());
        item->setDetails(source->details());
        item->setAmount(source->amount());
        // Without the flag an amount that includes taxes would be taxed again.
        item->setAmountIncludesTaxes(source->amountIncludesTaxes());
        item->setQuantity(source->quantity());
        // The tax is copied as name and rate, so one that is no longer in the document's list
        // survives the copy.
        item->setTaxesName(source->taxesName());
        item->setTaxesRate(source->taxesRate());
        item->setTaxesCategory(source->taxesCategory());
        item->setFree(source->isFree());
        item->setCategory(source->category());
        // Added only once its fields are filled, so it enters the invoice as a complete line.
        addNewObject(item);
    }
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("NewInvoiceItemAction")));
        undo->endUndoGrouping();
    }
    return item;
}

void ZVInvoiceItemsDataSource::sortAlphabetically()
{
    // Each invoice sorts its own lines; none moves from one invoice to another.
    for (ZVInvoice* invoice : invoices())
        invoice->sortItemsAlphabetically();
}
