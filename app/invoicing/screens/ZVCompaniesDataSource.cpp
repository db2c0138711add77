/*
 * Backs the companies list: hands out cells and row heights, and passes inserts and removals on to
 * the library. Setting the database manager points the observer at that manager's library, while
 * the edit methods look the library up again on each call. Selection changes go through the base
 * class first and then to the handler.
 */
#include "ZVCompaniesDataSource.h"

#include "ZVInvoiceAmountCell.h"
#include "ZVInvoiceProgressCell.h"

#include "invoicing/ZVCompany.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"

#include <QApplication>
#include <QFontMetrics>

QB_DEFINE_RUNTIME_CLASS(ZVCompaniesDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVCompaniesDataSource>&) {})

ZVCompaniesDataSource::ZVCompaniesDataSource() : QBStandardTreeNodesDataSource(Name)
{
    setObjectsClass(&ZVCompany::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setCanBeOrdered(true);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("companies"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("currency"),
                                 QStringLiteral("amountWithoutTaxes")});
    // The observer has no object to watch yet. It must be in place before setDatabaseManager runs,
    // which uses observer() without a check.
    setObserver(std::move(observer));
}

ZVCompaniesDataSource::~ZVCompaniesDataSource()
{
    // The cells are drawn from, never shown: no view owns them.
    for (const QPointer<QWidget>& cell : std::as_const(cells_))
        delete cell.data();
}

QWidget* ZVCompaniesDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    const bool progress = columnIdentifier == QStringLiteral("progress");
    // Calls without a node and the columns not named here keep the base class's view.
    if (!node || (!progress && columnIdentifier != QStringLiteral("amountWithoutTaxes") &&
                  columnIdentifier != QStringLiteral("amount")))
        return QBStandardTreeNodesDataSource::viewForItem(node, columnIdentifier);
    // The reference is into the hash, so the assignments below store the new cell. One cell serves
    // all rows of a column, and the QPointer turns null if the widget is deleted elsewhere, so the
    // next call makes a new one.
    QPointer<QWidget>& cell = cells_[columnIdentifier];
    if (!cell && progress)
        cell = new ZVInvoiceProgressCell;
    else if (!cell)
        cell = new ZVInvoiceAmountCell(columnIdentifier);
    return cell;
}

void ZVCompaniesDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    // The base must take the nodes first, or selectedObjects() would still give the handler the
    // former selection.
    QBStandardTreeNodesDataSource::setSelectedNodes(nodes);
    if (selectionHandler_)
        selectionHandler_(selectedObjects());
}

void ZVCompaniesDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBStandardTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
}

double ZVCompaniesDataSource::heightOfRowByItem(QBTreeNode* node) const
{
    const double height = QBStandardTreeNodesDataSource::heightOfRowByItem(node);
    const auto* company = dynamic_cast<const ZVCompany*>(objectForItem(node));
    if (!company || company->address().isEmpty())
        return height;
    // Line breaks plus one: "A\nB\nC" holds two breaks and counts as three lines. With a line
    // spacing of 16 that asks for 3 * 16 + 6 = 54, and the base height wins when it is larger.
    const int lines = int(company->address().count(QLatin1Char('\n'))) + 1;
    return std::max(height, double(lines * QFontMetrics(QApplication::font()).lineSpacing() + 6));
}

void ZVCompaniesDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                          const std::optional<QList<qint64>>& indexes)
{
    Q_UNUSED(parent);
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    QList<ZVCompany*> companies = qbObjectsOfType<ZVCompany>(objects);
    if (!library || companies.isEmpty())
        return;
    // Indexes are used only when they pair up with the companies one to one. Three objects with
    // three indexes, one object not being a company, leave two companies, which are then added
    // without positions.
    if (indexes && indexes->size() == companies.size())
        ZVLibraryInvoicing::of(library).insertCompanies(companies, QList<qsizetype>(indexes->cbegin(), indexes->cend()));
    else
        ZVLibraryInvoicing::of(library).addCompanies(companies);
}

void ZVCompaniesDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    QList<ZVCompany*> companies = qbObjectsOfType<ZVCompany>(objects);
    // Companies leave the library before they are deleted, so it does not go on listing deleted
    // objects.
    ZVLibraryInvoicing::of(library).removeCompanies(companies);
    // A move only takes the companies out; they have to stay alive to be inserted again.
    if (forMoving || !deleteObjectsOnRemove())
        return;
    for (ZVCompany* company : std::as_const(companies))
        company->deleteObject();
}
