/*
 * Feeds the tree of clients and groups: it observes the library's clients, supplies cells, row
 * heights and printing, and carries out drops, searches, additions and removals. The base class
 * does the general tree work, and the overrides here add to it or step in for special cases.
 * Changes to the tree go through the holder that ZVLibraryInvoicing finds, either a group or the
 * library's top level. New clients come from address cards or from imported rows, and each of
 * these ways bundles its changes into one undo group.
 */
#include "ZVClientsDataSource.h"

#include "ZVClientCurrencyCell.h"
#include "ZVClientCardsSource.h"
#include "ZVClientNameCell.h"
#include "ZVInvoiceAmountCell.h"
#include "ZVInvoiceProgressCell.h"
#include "ZVInvoicingPrinting.h"
#include "ZVInvoicingRowHeights.h"

#include "accounts/ZVCurrency.h"
#include "controls/QBPeoplePickerController.h"
#include "controls/QBPopover.h"
#include "editors/QBCSVImportController.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVClientsGroup.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "platform/QBWeakPointer.h"
#include "library/ZVLibrary.h"
#include "foundation/QBAddressBookPerson.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "controls/QBVCardReader.h"
#include "store/QBDatabaseManager.h"
#include "window/QBOutlineView.h"
#include "window/QBSectionsController.h"

#include <QFileDialog>
#include <QHash>
#include <QPushButton>
#include <QImage>

QB_DEFINE_RUNTIME_CLASS(ZVClientsDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVClientsDataSource>&) {})

namespace {

// Makes texts comparable without accents and case: "É" is decomposed into "E" and an accent, the
// accent is dropped, and "e" remains. Both sides of a comparison must go through this.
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

// The needle must already be folded. A group matches through a client somewhere below it; its own
// name is not tested, so an empty group does not match. The depth limit ends the descent in very
// deep trees.
bool holdsMatch(const ZVAbstractClient* node, const QString& needle, int depth = 0)
{
    if (!node || depth > 64)
        return false;
    if (dynamic_cast<const QBZVClient*>(node))
        return folded(node->name()).contains(needle);
    for (const ZVAbstractClient* child : node->clients())
        if (holdsMatch(child, needle, depth + 1))
            return true;
    return false;
}

} // namespace

ZVClientsDataSource::ZVClientsDataSource()
    : QBStandardTreeNodesDataSource(Name),
      rowHeights_(std::make_unique<ZVInvoicingRowHeights>(this, QStringList{QStringLiteral("address")}, 8))
{
    setObjectsClass(&QBZVClient::staticClass());
    setGroupsClass(&ZVClientsGroup::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("clients"), QStringLiteral("clients"),
                                                 QStringLiteral("leaf"));
    observer->setUpdateKeyPaths({QStringLiteral("name"), QStringLiteral("mail"), QStringLiteral("address")});
    observer->setDelegateKeyPaths({QStringLiteral("address")});
    // Rows are ordered by name, so a position asked for on insertion has no effect; insertObjects
    // ignores it.
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
}

void ZVClientsDataSource::setController(QBSectionsControllerProtocol* controller)
{
    QBStandardTreeNodesDataSource::setController(controller);
    // The cast gives null for a controller of another kind, and attach is then called with null.
    rowHeights_->attach(dynamic_cast<QBSectionsController*>(controller));
}

double ZVClientsDataSource::heightOfRowByItem(QBTreeNode* node) const
{
    const double base = QBStandardTreeNodesDataSource::heightOfRowByItem(node);
    // Groups keep the standard height.
    const auto* client = dynamic_cast<const QBZVClient*>(objectForItem(node));
    if (!client)
        return base;
    // The helper was set up with "address" as its one column, so the text callback can ignore the
    // key it is given.
    return rowHeights_->height(base, [client](const QString&) { return client->address(); });
}

void ZVClientsDataSource::observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                                  const QVariant& associated, const QString& keyPath)
{
    QBStandardTreeNodesDataSource::observerRepresentedObjectDidChangeValue(observer, object, associated, keyPath);
    // The prefix test also takes in longer key paths that begin with "address". Only the address
    // affects the row height, so changes to the name or mail need no new heights.
    if (keyPath.startsWith(QStringLiteral("address")))
        rowHeights_->noteChanged();
}

QRectF ZVClientsDataSource::drawObject(QPainter* painter, QBRuntimeObject* object, const QRectF& rect,
                                       const QBTableColumn* column) const
{
    const auto* row = dynamic_cast<const ZVAbstractClient*>(object);
    if (!row || !column)
        return QBStandardTreeNodesDataSource::drawObject(painter, object, rect, column);
    const QString identifier = column->identifier();
    // Only the name column carries the icon; the others pass a null image.
    const QImage icon = identifier == QStringLiteral("name") ? row->roundedIcon() : QImage();
    return ZVInvoicingPrinting::draw(
        painter, icon, ZVInvoicingPrinting::text(valueForObject(object, column), identifier, row->currency()), column, rect);
}

ZVClientsDataSource::~ZVClientsDataSource()
{
    // The cells are drawn from, never shown: no view owns them.
    for (const QPointer<QWidget>& cell : std::as_const(cells_))
        delete cell.data();
}

QWidget* ZVClientsDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    static const QStringList amounts{QStringLiteral("amount"), QStringLiteral("amountWithoutTaxes"),
                                     QStringLiteral("paidAmount"), QStringLiteral("paidAmountWithoutTaxes"),
                                     QStringLiteral("remainingAmount"), QStringLiteral("remainingAmountWithoutTaxes")};
    // Only the part before the first point counts, so "currency" and "currency.code" both get the
    // currency cell.
    const bool currency = columnIdentifier.section(QLatin1Char('.'), 0, 0) == QStringLiteral("currency");
    const bool progress = columnIdentifier == QStringLiteral("progress");
    const bool name = columnIdentifier == QStringLiteral("name");
    if (!node || (!currency && !progress && !name && !amounts.contains(columnIdentifier)))
        return QBStandardTreeNodesDataSource::viewForItem(node, columnIdentifier);
    // One cell per column is kept and handed out for every row. It is a reference into the cache,
    // so the assignments below store the new cell there. The QPointer turns null if the widget is
    // destroyed elsewhere, and the cell is then made anew.
    QPointer<QWidget>& cell = cells_[columnIdentifier];
    if (!cell) {
        if (name)
            cell = new ZVClientNameCell;
        else if (currency)
            cell = new ZVClientCurrencyCell;
        else if (progress)
            cell = new ZVInvoiceProgressCell;
        else
            cell = new ZVInvoiceAmountCell(columnIdentifier);
    }
    return cell;
}

Qt::DropAction ZVClientsDataSource::validateDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index) const
{
    // An index below 0 means a drop onto the row itself and not between rows.
    const bool ontoRow = node && index < 0 && dynamic_cast<ZVAbstractClient*>(node->representedObject());
    // Rows dragged within the tree keep the framework's handling.
    if (ontoRow && draggedItems(info).isEmpty() && !ZVClientNameCell::imageFrom(info.data).isNull())
        return Qt::CopyAction;
    return QBStandardTreeNodesDataSource::validateDrop(info, node, index);
}

bool ZVClientsDataSource::acceptDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index)
{
    // The base class may answer CopyAction as well, so the image is read again here; without one
    // the drop goes to the base class.
    if (validateDrop(info, node, index) == Qt::CopyAction && index < 0 && node)
        if (const QImage image = ZVClientNameCell::imageFrom(info.data); !image.isNull())
            return ZVClientNameCell::putImage(node->representedObject(), image);
    return QBStandardTreeNodesDataSource::acceptDrop(info, node, index);
}

void ZVClientsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    QBStandardTreeNodesDataSource::setSelectedNodes(nodes);
    // Called after the base class has taken the nodes, so that selectedObjects() gives the new
    // selection.
    if (selectionHandler_)
        selectionHandler_(selectedObjects());
}

void ZVClientsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBStandardTreeNodesDataSource::setDatabaseManager(manager);
    // The observer follows the manager: its "clients" key is read from the library of the new
    // manager.
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
}

void ZVClientsDataSource::updateFilterPredicate()
{
    const QString search = searchString();
    // An empty search removes the filter and returns before the selection below is touched.
    if (search.isEmpty()) {
        observer()->setFilterPredicate({});
        return;
    }
    // Folded once here and captured by value, because the predicate is run after this method has
    // returned.
    const QString needle = folded(search);
    observer()->setFilterPredicate(QBObserverFilter([needle](const QBRuntimeObject* object) {
        return holdsMatch(dynamic_cast<const ZVAbstractClient*>(object), needle);
    }));
    if (libraryController_) {
        QBTreeNodesDataSource* row = libraryController_->dataSourceNamed(Name);
        // A search brings this list to the front when another source is selected; if it is
        // selected already, the selection stays as it is.
        if (row && libraryController_->selectedDataSource() != row)
            row->selectAllNodes();
    }
}

void ZVClientsDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                        const std::optional<QList<qint64>>& indexes)
{
    Q_UNUSED(indexes);
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    // A parent that is a group takes the clients itself; with no parent, or one that cannot hold
    // clients, they go to the top level of the library.
    ZVAbstractClientParent* holder = ZVLibraryInvoicing::holderOf(dynamic_cast<QBDatabaseObject*>(parent));
    if (!holder)
        holder = &ZVLibraryInvoicing::of(library);
    QList<ZVAbstractClient*> clients = qbObjectsOfType<ZVAbstractClient>(objects);
    if (!clients.isEmpty())
        holder->addClients(clients);
}

// Works in two passes: first every client leaves its holder, then the clients are deleted. A move
// stops after the first pass, since the same objects are to be inserted elsewhere.
void ZVClientsDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    QList<ZVAbstractClient*> clients;
    for (QBRuntimeObject* object : objects)
        if (auto* client = dynamic_cast<ZVAbstractClient*>(object)) {
            clients << client;
            // The holder is looked up for each client, because the objects may come from different
            // groups.
            if (ZVAbstractClientParent* holder = ZVLibraryInvoicing::holderOf(client->parent()))
                holder->removeClients({client});
        }
    if (forMoving || !deleteObjectsOnRemove())
        return;
    for (ZVAbstractClient* client : std::as_const(clients))
        client->deleteObject();
}

namespace {

const QString AddFromAddressBook = QStringLiteral("addFromAddressBook:");
const QString Import = QStringLiteral("import:");

} // namespace

bool ZVClientsDataSource::respondsToAction(const QString& action) const
{
    // Names just the two actions that performAction handles here; the base class is not asked.
    return action == AddFromAddressBook || action == Import;
}

bool ZVClientsDataSource::validateMenuItem(const QString& action) const
{
    if (action == AddFromAddressBook || action == Import)
        return canAdd();
    return QBStandardTreeNodesDataSource::validateMenuItem(action);
}

void ZVClientsDataSource::performAction(const QString& action)
{
    auto* sections = dynamic_cast<QBSectionsController*>(controller());
    // Null without a sections controller. Adding from cards then does nothing, while an import can
    // still start, without a parent window.
    QWidget* anchor = sections ? sections->treeView() : nullptr;
    if (action == AddFromAddressBook)
        addFromAddressBook(anchor);
    else if (action == Import)
        import();
}

QBPeoplePickerController* ZVClientsDataSource::addFromAddressBook(QWidget* anchor)
{
    if (!canAdd() || !anchor)
        return nullptr;
    auto source = std::make_shared<ZVClientCardsSource>();
    // The picker may call back after this data source is gone, so the callback holds a weak
    // pointer and tests it. A null card means that nothing was picked.
    QBWeakPointer<ZVClientsDataSource> guarded(this);
    auto picker = std::make_unique<QBPeoplePickerController>(
        source, [guarded](QBPeoplePickerController*, const QBAddressBookPerson* card) {
            if (card && guarded)
                guarded->addClientFromCard(*card);
        });
    // Without a contacts folder the cards come from a file chosen here.
    picker->setFolderChooser([](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QBLocalizedString(QStringLiteral("ChooseContactsFile")), QString(),
                                            ZVClientCardsSource::fileFilter());
    });
    // Taken before the picker is moved into the popover, which owns it from then on. The returned
    // pointer is for use while the popover lives and must not be deleted by the caller.
    QBPeoplePickerController* shown = picker.get();
    if (QPushButton* choose = shown->view() ? shown->chooseFolderButton() : nullptr)
        choose->setText(QBLocalizedString(QStringLiteral("ChooseContactsFile")));
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(picker));
    shown->setPopover(popover);
    // The anchor's rectangle is drawn in by 6 on each side.
    popover->showRelativeToRect(anchor->rect().adjusted(6, 6, -6, -6), anchor, QBPopover::MinYEdge, {});
    return shown;
}

QBZVClient* ZVClientsDataSource::addClientFromCard(const QBAddressBookPerson& card)
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return nullptr;
    QBUndoManager* undo = manager->undoManager();
    // Creating, filling and adding the client fall into one group, so that a single undo takes all
    // of it back. Every path after this must reach endUndoGrouping; if no client could be made,
    // the group is still closed and null is returned.
    if (undo)
        undo->beginUndoGrouping();
    auto* client = dynamic_cast<QBZVClient*>(newObject());
    if (client) {
        client->initializeFromRecord(card);
        addNewObject(client);
    }
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("NewClient")));
        undo->endUndoGrouping();
    }
    return client;
}

void ZVClientsDataSource::import()
{
    // One import at a time: the controller stays set until its callback has run.
    if (importController_ || !databaseManager())
        return;
    auto* sections = dynamic_cast<QBSectionsController*>(controller());
    QWidget* window = sections && sections->treeView() ? sections->treeView()->window() : nullptr;
    importController_ = std::make_unique<QBCSVImportController>(
        [this](QBCSVImportController* controller, const QVariantList* rows, const QVariantMap* mapping,
               const QBDateFormatter*, const QBNumberFormatter*) {
            // Null rows or a null mapping mean that there is nothing to import; the controller is
            // still let go below.
            if (rows && mapping)
                importRows(*rows, *mapping);
            // This runs inside a call made by the controller itself, so it must not be destroyed
            // at once. It is released from the unique_ptr and deleted later from the event loop,
            // which also lets a new import start.
            if (importController_.get() == controller)
                importController_.release()->deleteLater();
        });
    importController_->setKeyPaths({QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("phone"),
                                    QStringLiteral("mail"), QStringLiteral("currency")});
    importController_->setAutosaveName(QStringLiteral("Clients"));
    importController_->showOpenPanelInWindow(window);
}

// Makes one client per row and returns those made. Nothing happens without a library, without
// rows, or when no column is assigned to the name, the one field that must be mapped.
QList<QBZVClient*> ZVClientsDataSource::importRows(const QVariantList& rows, const QVariantMap& mapping)
{
    QList<QBZVClient*> clients;
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library || mapping.value(QStringLiteral("name")).toString().isEmpty() || rows.isEmpty())
        return clients;
    // Currencies by code; if two share a code, the later one is used.
    QHash<QString, ZVCurrency*> currencies;
    for (ZVCurrency* currency : library->currencies())
        currencies.insert(currency->code(), currency);
    // Goes from field to column to text: with "name" mapped to "Firm" and a row holding " Baker "
    // under "Firm", the result is "Baker". A field without a column gives an empty string.
    const auto cell = [&](const QVariantMap& row, const char* field) {
        const QString column = mapping.value(QString::fromLatin1(field)).toString();
        return column.isEmpty() ? QString() : row.value(column).toString().trimmed();
    };
    QBUndoManager* undo = databaseManager()->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        auto* client = dynamic_cast<QBZVClient*>(newObject());
        // A row for which no client could be created is skipped, and the import goes on with the
        // next.
        if (!client)
            continue;
        client->setName(cell(row, "name"));
        client->setAddress(cell(row, "address"));
        client->setPhone(cell(row, "phone"));
        client->setMail(cell(row, "mail"));
        // The code must match exactly, including case; one that is not in the table passes null.
        client->setCurrency(currencies.value(cell(row, "currency")));
        clients << client;
    }
    // The clients are added together once all of them are filled in. This happens before the undo
    // group closes, so one undo takes back the whole import.
    if (!clients.isEmpty())
        addObjects(QList<QBRuntimeObject*>(clients.cbegin(), clients.cend()));
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("ImportClientsAction")));
        undo->endUndoGrouping();
    }
    return clients;
}
