/*
 * Backs the invoices list: it observes the library's invoices, filters, sorts and draws them, and
 * carries out the commands on the selected ones. A search or a change in the filters bar becomes
 * one predicate on the observer, which the totals line applies again to the library's own
 * invoices. A selection change goes on to the invoice editor and to the items list below.
 * Printing, mailing and saving as HTML ask for a template first and finish in callbacks, so they
 * hold invoices, templates and the document through weak pointers and test them again when the
 * answer comes. Changes to the data run inside undo groups, one group for a whole command. The
 * database manager must be set before the commands, the filter menus or the totals have a library
 * to work on.
 */
#include "ZVInvoicesDataSource.h"

#include "library/screens/ZVTransactionsPreviews.h"

#include "ZVInvoiceAmountCell.h"
#include "ZVInvoiceClientCell.h"
#include "ZVInvoiceCompanyCell.h"
#include "ZVInvoiceCurrencyCell.h"
#include "ZVInvoiceTypeCell.h"
#include "ZVInvoiceProgressCell.h"

#include "ZVInvoiceController.h"
#include "ZVInvoiceFiles.h"
#include "ZVInvoiceItemsDataSource.h"
#include "ZVInvoicePDFProgress.h"
#include "ZVInvoicesImport.h"
#include "ZVInvoiceTemplateEditor.h"
#include "ZVInvoiceTemplatesDataSource.h"
#include "ZVInvoicingListController.h"
#include "ZVInvoicingPrinting.h"
#include "ZVInvoicingRightPane.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "controls/QBAlert.h"
#include "controls/QBObserverPopUpButton.h"
#include "controls/QBHTMLPrinter.h"
#include "document/QBDocument.h"
#include "editors/QBCSVImportController.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBMasterObject.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "invoicing/ZVInvoiceType.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "invoicing/ZVTemplateEngine.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBApplicationExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "window/QBFilter.h"
#include "window/QBFiltersBar.h"
#include "window/QBOutlineView.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTableColumn.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QSaveFile>
#include <QSet>

QB_DEFINE_RUNTIME_CLASS(ZVInvoicesDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVInvoicesDataSource>&) {})

namespace {

// Gives null both for an unknown filter name and for a filter without a widget, and callers rely
// on qobject_cast passing that null through. The bar itself is dereferenced unchecked, so it has
// to be tested first.
QWidget* widgetOfFilter(const QBFiltersBar* bar, const QString& name)
{
    const QBFilter* filter = bar->filterNamed(name);
    return filter ? filter->widget() : nullptr;
}

// Case- and diacritic-insensitive: both sides decomposed, marks dropped, case folded.
QString folded(const QString& text)
{
    // Form D splits an accented letter into its base letter and a combining mark, which is what
    // lets the loop drop the mark alone. "Élan" becomes E, acute mark, l, a, n; the mark is
    // skipped and the rest folds to "elan", the same result as for "ELAN".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    return out.toCaseFolded();
}

// The needle must already be folded: just the text is folded here, so a search over many fields
// folds the needle once. Passing raw input such as "Élan" would never match, because the folded
// text holds no capitals or combining marks.
bool containsFolded(const QString& text, const QString& needle)
{
    return !text.isEmpty() && folded(text).contains(needle);
}

// Runs the change as one undo step named after the key.
template <class Apply>
void undoable(QBDatabaseManager* manager, const QString& actionKey, Apply apply)
{
    // Without a manager or an undo manager the change still runs, merely ungrouped. The action
    // name is set while the group is still open, and the group is closed last. The change takes no
    // arguments and returns nothing, so callers get results out through captured references.
    QBUndoManager* undo = manager ? manager->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    apply();
    if (undo) {
        undo->setActionName(QBLocalizedString(actionKey));
        undo->endUndoGrouping();
    }
}

QString withoutEllipsis(QString title)
{
    // Menu titles end in an ellipsis that would look wrong as an alert's title. The single
    // character U+2026 counts as one to chop and three typed dots as three, so "Mail…" and
    // "Mail..." both give "Mail".
    if (title.endsWith(QChar(0x2026)))
        title.chop(1);
    else if (title.endsWith(QStringLiteral("...")))
        title.chop(3);
    return title;
}

// Converts through the two change rates: the amount is multiplied by the source rate over the
// target rate. With a source rate of 1.2 and a target rate of 0.8 the ratio is 1.5, so 100 becomes
// 150.
QBDecimal converted(const QBDecimal& amount, const ZVCurrency* from, const ZVCurrency* to)
{
    if (from == to || !from || !to)
        return amount;
    const QBDecimal fromRate = from->changeRate();
    const QBDecimal toRate = to->changeRate();
    // Where no ratio can be formed the amount comes back unchanged rather than as a NaN that would
    // spoil the whole total. A zero target rate would divide by zero; a zero source rate is let
    // through and gives zero.
    if (fromRate.isNaN() || toRate.isNaN() || toRate.isZero())
        return amount;
    const QBDecimal ratio = fromRate.decimalNumberByDividingBy(toRate);
    return amount.decimalNumberByMultiplyingBy(ratio).decimalNumberByAdding(std::optional<QBDecimal>(), to);
}

} // namespace

// Builds the list together with what it drives: the invoice editor, the templates list with its
// editor, the items list and the two observers behind the Company and Client menus. No database is
// involved yet; setDatabaseManager connects all of them to a library later.
ZVInvoicesDataSource::ZVInvoicesDataSource()
    : QBStandardTreeNodesDataSource(Name),
      invoiceController_(std::make_unique<ZVInvoiceController>()),
      templatesController_(std::make_unique<ZVInvoicingListController>(
          std::make_unique<ZVInvoiceTemplatesDataSource>(), std::make_unique<ZVInvoiceTemplateEditor>(),
          QList<ZVInvoicingListController::Column>{{QStringLiteral("name"), QStringLiteral("TemplateName")}})),
      itemsController_(std::make_unique<QBSingleDataSourceSectionsController>()),
      companiesMenuObserver_(std::make_unique<QBObserver>(QStringLiteral("companies"), QString(), QString())),
      clientsMenuObserver_(std::make_unique<QBObserver>(QStringLiteral("clients"), QStringLiteral("clients"),
                                                        QStringLiteral("leaf")))
{
    setObjectsClass(&ZVInvoice::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    // removeObjects reads this flag: with it set, an invoice removed other than for a move is
    // deleted as well as taken out of the library.
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("invoices"), QString(), QString());
    // A change at one of these paths updates the invoice's row, so a newly shown value needs its
    // path here to stay current. The list also covers what the search and the filters test, such
    // as the title, the comment, the client's name and the lateness.
    observer->setUpdateKeyPaths({QStringLiteral("company"), QStringLiteral("type"), QStringLiteral("number"),
                                 QStringLiteral("date"), QStringLiteral("dueDate"), QStringLiteral("title"),
                                 QStringLiteral("comment"), QStringLiteral("client.name"),
                                 QStringLiteral("currency.code"), QStringLiteral("discount"), QStringLiteral("amount"),
                                 QStringLiteral("late"), QStringLiteral("items"), QStringLiteral("itemsData")});
    // Changes at these paths are reported to observerRepresentedObjectDidChangeValue, which
    // recomputes the totals line. The currency's rate and fraction digits are included because a
    // new rate alters converted totals even when no amount was touched.
    observer->setDelegateKeyPaths({QStringLiteral("currency"), QStringLiteral("currency.symbol"),
                                   QStringLiteral("currency.fractionDigits"), QStringLiteral("currency.changeRate"),
                                   QStringLiteral("amount")});
    observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("date"), false),
                                  QBSortDescriptor(QStringLiteral("number"), false)});
    setObserver(std::move(observer));
    // The cast yields null when the clicked object is not an invoice, and showPayments ignores
    // null, so no test is needed here.
    setDoubleClickHandler([this](QBTreeNodesDataSource*, QBTreeNode*, QBRuntimeObject* object) {
        showPayments(dynamic_cast<ZVInvoice*>(object));
    });
    // The right pane is narrow: the template's text goes under the list.
    templatesController_->setOrientation(Qt::Vertical);
    // The cast is valid because the initializer list above gave this controller a
    // ZVInvoiceTemplatesDataSource. Replacing that data source by another type means changing this
    // line too.
    auto* templates = static_cast<ZVInvoiceTemplatesDataSource*>(templatesController_->dataSource());
    ZVInvoicingEditor* templateEditor = templatesController_->editor();
    templates->setSelectionHandler(
        [templateEditor](const QList<QBRuntimeObject*>& selected) { templateEditor->setObjects(selected); });
    // A double click goes to the template's text.
    templates->setDoubleClickHandler([templateEditor](QBTreeNodesDataSource*, QBTreeNode*, QBRuntimeObject*) {
        if (QWidget* text = templateEditor->field(QStringLiteral("content")))
            text->setFocus(Qt::OtherFocusReason);
    });
    clientsMenuObserver_->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    // The controller takes ownership of the items list, and the same object is then registered as
    // the details list. itemsDataSource() casts the controller's data source back to this type, so
    // nothing else may be installed there.
    itemsController_->setDataSource(std::make_unique<ZVInvoiceItemsDataSource>());
    setDetailsDataSource(itemsController_->dataSource());
    // The mail PDFs of earlier sessions go at start, this session's at quit.
    ZVInvoiceFiles::removeOldMailFiles();
    // The invoice controller is the connection's context object, so the connection ends with it
    // when this list is destroyed. The lambda captures nothing and therefore cannot reach a list
    // that is gone. There may be no application object, hence the test.
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, invoiceController_.get(),
                         [] { ZVInvoiceFiles::removeOldMailFiles(); });
}

// The body runs before the members are destroyed, so the pop-ups let go of the two menu observers
// while these still exist. The cells are held through QPointer: one already deleted elsewhere
// reads as null, and deleting null does nothing.
ZVInvoicesDataSource::~ZVInvoicesDataSource()
{
    // The bar may outlive this list: its menus must not keep the observers.
    if (QBFiltersBar* bar = filtersBar())
        for (const QString& name : {QStringLiteral("Company"), QStringLiteral("Client")})
            if (auto* popUp = qobject_cast<QBObserverPopUpButton*>(widgetOfFilter(bar, name)))
                popUp->setObserver(nullptr);
    // The cells are drawn from, never shown: no view owns them.
    for (const QPointer<QWidget>& cell : std::as_const(cells_))
        delete cell.data();
}

ZVInvoiceItemsDataSource* ZVInvoicesDataSource::itemsDataSource() const
{
    return static_cast<ZVInvoiceItemsDataSource*>(itemsController_->dataSource());
}

// The label is filled at once, as no change of selection or data may follow for a while. A null
// label is accepted and switches the totals off, since updateInfoLabel returns before computing
// anything.
void ZVInvoicesDataSource::setInfoLabel(QLabel* label)
{
    infoLabel_ = label;
    updateInfoLabel();
}

// The button is remembered as well as given its view, because setSelectedNodes uses it to bring
// the invoice editor back to the right pane.
void ZVInvoicesDataSource::setInvoiceControllerButton(QBMainViewControllerButton* button)
{
    invoiceControllerButton_ = button;
    if (button)
        button->setView(invoiceController_->view());
}

void ZVInvoicesDataSource::setTemplatesButton(QBMainViewControllerButton* button)
{
    templatesButton_ = button;
    if (button)
        button->setView(templatesController_->view());
}

QWidget* ZVInvoicesDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    // Columns named by the related object or by its shown key path alike.
    const QString column = columnIdentifier.section(QLatin1Char('.'), 0, 0);
    // A new kind of cell needs an entry here and a branch in the chain below. With the entry alone
    // the column would get the amount cell, which is the fallback for "date" and "amount"; with
    // the branch alone the base class would answer first.
    static const QStringList identifiers{QStringLiteral("date"), QStringLiteral("amount"), QStringLiteral("progress"),
                                         QStringLiteral("company"), QStringLiteral("type"), QStringLiteral("currency"),
                                         QStringLiteral("client")};
    if (!node || !identifiers.contains(column))
        return QBStandardTreeNodesDataSource::viewForItem(node, columnIdentifier);
    // One cell serves all the rows of a column. The key is the full identifier, so "client" and
    // "client.name" get a cell each although both choose the client branch. The reference points
    // into the map: assigning to it below stores the new cell, and a cell deleted meanwhile reads
    // as null and is made again.
    QPointer<QWidget>& cell = cells_[columnIdentifier];
    if (cell)
        return cell;
    if (column == QStringLiteral("progress"))
        cell = new ZVInvoiceProgressCell;
    else if (column == QStringLiteral("company"))
        cell = new ZVInvoiceCompanyCell;
    else if (column == QStringLiteral("type"))
        cell = new ZVInvoiceTypeCell;
    else if (column == QStringLiteral("currency"))
        cell = new ZVInvoiceCurrencyCell;
    else if (column == QStringLiteral("client"))
        cell = new ZVInvoiceClientCell;
    else
        cell = new ZVInvoiceAmountCell(columnIdentifier);
    return cell;
}

void ZVInvoicesDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    // The base class must have the manager first: updateFilterMenus and updateInfoLabel, called at
    // the end, ask databaseManager() for the library and would otherwise work on the previous one.
    QBStandardTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
    invoiceController_->setDatabaseManager(manager);
    // The cast gives both entries of the braced list the same pointer type, which the loop needs
    // to deduce its element type.
    for (QBSingleDataSourceSectionsController* controller :
         {static_cast<QBSingleDataSourceSectionsController*>(templatesController_.get()), itemsController_.get()}) {
        controller->setDatabaseManager(manager);
        // Before its sections load the controller has not reached its list yet.
        if (controller->dataSource()->databaseManager() != manager)
            controller->dataSource()->setDatabaseManager(manager);
    }
    updateFilterMenus();
    updateInfoLabel();
}

void ZVInvoicesDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    // Compared before the base class stores the new selection; afterwards the two would be equal
    // and the editor would never be updated.
    const bool same = nodes == selectedNodes();
    QBStandardTreeNodesDataSource::setSelectedNodes(nodes);
    updateInfoLabel();
    const QList<QBRuntimeObject*> objects = selectedObjects();
    // Several invoices are edited through one proxy.
    if (!same) {
        // Done just for a real change, so setting the same selection again neither reloads the
        // editor nor takes the right pane away from the item editor the user is working in. An
        // empty selection still reaches the editor, but does not bring it forward.
        invoiceController_->setInvoices(objects);
        // Selecting an invoice brings its editor back in place of the item editor.
        if (!objects.isEmpty())
            ZVInvoicingRightPane::show(databaseManager(), invoiceControllerButton_);
    }
    // Runs for an unchanged selection too, unlike the editor above, so the items list is set to
    // the selected invoices on each call.
    itemsDataSource()->setInvoices(selectedInvoices());
}

// Tells whether an invoice answers a search: the text must occur in its number, title, comment or
// client name, or in the title or details of one of its items. A null invoice never matches, and
// an empty search matches any other. It uses no state of the list, so the observer's filter can
// call it without holding a pointer to the list.
bool ZVInvoicesDataSource::matches(const ZVInvoice* invoice, const QString& search)
{
    if (!invoice)
        return false;
    if (search.isEmpty())
        return true;
    // Folded once here for all the comparisons below, since containsFolded folds the text and not
    // the needle. The invoice's own fields come first, so the walk through the items is skipped
    // when one of them already matches.
    const QString needle = folded(search);
    if (containsFolded(invoice->number(), needle) || containsFolded(invoice->title(), needle) ||
        containsFolded(invoice->comment(), needle) || (invoice->client() && containsFolded(invoice->client()->name(), needle)))
        return true;
    for (const ZVInvoiceItem* item : invoice->items())
        if (containsFolded(item->title(), needle) || containsFolded(item->details(), needle))
            return true;
    return false;
}

QBFilterList ZVInvoicesDataSource::invoiceFilters()
{
    // Makes a button filter that compares a key path with a constant. The last argument is the
    // tag: the three payment states share 1 and the three invoice types share 2.
    const auto fixed = [](const QString& name, const QString& keyPath, QBPredicate::PredicateOperatorType type,
                          const QVariant& value, qint64 tag) {
        return std::make_shared<QBFilter>(name, QBFilterTypeButton,
                                          QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath(keyPath),
                                                                           QBExpression::expressionForConstantValue(value),
                                                                           QBPredicate::DirectPredicateModifier, type),
                                          tag);
    };
    // Makes a filter whose value comes from the user, out of a predicate template for the key path
    // and operator. The template is dereferenced straight away, so both texts must form a valid
    // one.
    const auto valued = [](const QString& name, qint32 type, const QString& keyPath, const QString& operatorText,
                           bool hidden = false) {
        return std::make_shared<QBFilter>(name, type, *QBFilter::predicateTemplate(keyPath, operatorText), 0, true, hidden);
    };
    const QVariant zero = QVariant::fromValue(QBDecimal::zero());
    // Pending and Cleared split on the remaining amount: 40 left is pending and exactly 0 is
    // cleared. An invoice with -20 remaining passes neither. Late is a separate test, so it may
    // hold together with Pending.
    QBFilterList filters{
        fixed(QStringLiteral("Pending"), QStringLiteral("remainingAmount"), QBPredicate::GreaterThanPredicateOperatorType,
              zero, 1),
        fixed(QStringLiteral("Late"), QStringLiteral("late"), QBPredicate::EqualToPredicateOperatorType, true, 1),
        fixed(QStringLiteral("Cleared"), QStringLiteral("remainingAmount"), QBPredicate::EqualToPredicateOperatorType,
              zero, 1)};
    // The type goes into the variant as a pointer to QBConstant, its base, and not as a
    // ZVInvoiceType pointer. QVariant records the exact type it was given, so dropping the
    // explicit template argument would store a different kind of value.
    for (const ZVInvoiceType* type : {ZVInvoiceType::estimate(), ZVInvoiceType::invoice(), ZVInvoiceType::creditNote()})
        filters << fixed(type->name(), QStringLiteral("type"), QBPredicate::EqualToPredicateOperatorType,
                         QVariant::fromValue<const QBConstant*>(type), 2);
    filters << valued(QStringLiteral("MinAmountWithoutTaxes"), QBFilterTypeNumber, QStringLiteral("amountWithoutTaxes"),
                      QStringLiteral(">="))
            << valued(QStringLiteral("MaxAmountWithoutTaxes"), QBFilterTypeNumber, QStringLiteral("amountWithoutTaxes"),
                      QStringLiteral("<="))
            << valued(QStringLiteral("MinAmount"), QBFilterTypeNumber, QStringLiteral("amount"), QStringLiteral(">="), true)
            << valued(QStringLiteral("MaxAmount"), QBFilterTypeNumber, QStringLiteral("amount"), QStringLiteral("<="), true)
            << valued(QStringLiteral("StartDate"), QBFilterTypeDate, QStringLiteral("date"), QStringLiteral(">="))
            << valued(QStringLiteral("EndDate"), QBFilterTypeDate, QStringLiteral("date"), QStringLiteral("<="))
            << valued(QStringLiteral("Company"), QBFilterTypePopUp, QStringLiteral("company"), QStringLiteral("="))
            << valued(QStringLiteral("Client"), QBFilterTypePopUp, QStringLiteral("client"), QStringLiteral("="));
    // This entry, which finds invoices without a client, goes to whichever filter is last in the
    // list. Client must therefore stay last: a filter appended after it would receive the entry
    // instead.
    filters.last()->setNoObjectEntry(
        QBLocalizedString(QStringLiteral("NoClient")),
        QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath(QStringLiteral("client")),
                                         QBExpression::expressionForConstantValue(QVariant()),
                                         QBPredicate::DirectPredicateModifier, QBPredicate::EqualToPredicateOperatorType));
    return filters;
}

// The order matters: the base class stores the bar, setFilters provides the filters, and only then
// can updateFilterMenus find the Company and Client pop-ups by name. A null bar stops after the
// first step, which leaves the list without a bar.
void ZVInvoicesDataSource::setFiltersBar(QBFiltersBar* bar)
{
    QBStandardTreeNodesDataSource::setFiltersBar(bar);
    if (!bar)
        return;
    bar->setDataSource(this);
    bar->setFilters(invoiceFilters());
    updateFilterMenus();
}

// Called when the library changes and when the bar does, whichever comes first. The observers
// follow the library even without a bar, and the pop-ups are joined to them once one exists. The
// pop-ups get plain pointers to observers this list owns, which is why the destructor takes them
// back.
void ZVInvoicesDataSource::updateFilterMenus()
{
    QBRuntimeObject* library = ZVLibrary::libraryOf(databaseManager());
    companiesMenuObserver_->setObservedObject(library);
    clientsMenuObserver_->setObservedObject(library);
    QBFiltersBar* bar = filtersBar();
    if (!bar)
        return;
    if (auto* companies = qobject_cast<QBObserverPopUpButton*>(widgetOfFilter(bar, QStringLiteral("Company")))) {
        companies->setTitleKeyPath(QStringLiteral("name"));
        companies->setObserver(companiesMenuObserver_.get());
    }
    if (auto* clients = qobject_cast<QBObserverPopUpButton*>(widgetOfFilter(bar, QStringLiteral("Client")))) {
        clients->setTitleKeyPath(QStringLiteral("name"));
        clients->setImageKeyPath(QStringLiteral("roundedIcon"));
        clients->setObserver(clientsMenuObserver_.get());
    }
}

// Rebuilds the observer's filter from the search text and the bar. With neither of them set an
// empty filter is installed, which spares a test per invoice.
void ZVInvoicesDataSource::updateFilterPredicate()
{
    const QString search = searchString();
    std::optional<QBPredicate> bar = filtersBar() ? filtersBar()->predicate() : std::nullopt;
    // The lambda holds copies of the text and the predicate as they are now, so it keeps filtering
    // by these until this method runs again. An invoice has to pass both: with the search "rent"
    // and the Late filter on, a late invoice without "rent" is left out.
    if (search.isEmpty() && !bar)
        observer()->setFilterPredicate({});
    else
        observer()->setFilterPredicate(QBObserverFilter([search, bar](const QBRuntimeObject* object) {
            return matches(dynamic_cast<const ZVInvoice*>(object), search) && (!bar || bar->evaluateWithObject(object));
        }));
    itemsDataSource()->setSearchString(search);
    // A search typed elsewhere brings this screen forward.
    if (!search.isEmpty() && libraryController_) {
        // Tested against the current row so that typing further letters while this screen is in
        // front does not select it again at each one.
        QBTreeNodesDataSource* row = libraryController_->dataSourceNamed(Name);
        if (row && libraryController_->selectedDataSource() != row)
            row->selectAllNodes();
    }
}

void ZVInvoicesDataSource::observerDidEndUpdates(QBObserver* observer)
{
    QBStandardTreeNodesDataSource::observerDidEndUpdates(observer);
    updateInfoLabel();
}

void ZVInvoicesDataSource::observerRepresentedObjectDidChangeValue(QBObserver*, QBRuntimeObject*, const QVariant&,
                                                                   const QString&)
{
    // Only the amounts and the currency are delegate key paths.
    updateInfoLabel();
}

// The parent and the indexes are ignored: invoices are handed to the library as a flat list, and
// the order shown comes from the observer's sort descriptors. Without a library, or with no
// invoice among the objects, nothing happens.
void ZVInvoicesDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                         const std::optional<QList<qint64>>& indexes)
{
    Q_UNUSED(parent);
    Q_UNUSED(indexes);
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    QList<ZVInvoice*> invoices = qbObjectsOfType<ZVInvoice>(objects);
    if (library && !invoices.isEmpty())
        ZVLibraryInvoicing::of(library).addInvoices(invoices);
}

void ZVInvoicesDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    QList<ZVInvoice*> invoices = qbObjectsOfType<ZVInvoice>(objects);
    // The invoices leave the library before any is deleted. When the removal is part of a move the
    // method ends after this step, because the same objects are about to be inserted again.
    ZVLibraryInvoicing::of(library).removeInvoices(invoices);
    if (forMoving || !deleteObjectsOnRemove())
        return;
    for (ZVInvoice* invoice : std::as_const(invoices))
        invoice->deleteObject();
}

// Gives text for the columns that show a related object, accepting the short identifier and the
// dotted one, so "client" and "client.name" both give the client's name. A missing company,
// client, currency or type yields an empty string. Other columns go to the base class.
QVariant ZVInvoicesDataSource::valueForObject(QBRuntimeObject* object, const QBTableColumn* column) const
{
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    const QString identifier = column ? column->identifier() : QString();
    if (invoice && (identifier == QStringLiteral("company") || identifier == QStringLiteral("company.name")))
        return invoice->company() ? invoice->company()->name() : QString();
    if (invoice && (identifier == QStringLiteral("client") || identifier == QStringLiteral("client.name")))
        return invoice->client() ? invoice->client()->name() : QString();
    if (invoice && (identifier == QStringLiteral("currency") || identifier == QStringLiteral("currency.code")))
        return invoice->currency() ? invoice->currency()->code() : QString();
    if (invoice && identifier == QStringLiteral("type"))
        return invoice->type() ? invoice->type()->description() : QString();
    return QBStandardTreeNodesDataSource::valueForObject(object, column);
}

// Draws an invoice for paper from the same values as valueForObject, formatted with the invoice's
// own currency. Just the client column carries an icon, and a null image stands for none. Objects
// that are not invoices are left to the base class.
QRectF ZVInvoicesDataSource::drawObject(QPainter* painter, QBRuntimeObject* object, const QRectF& rect,
                                        const QBTableColumn* column) const
{
    const auto* invoice = dynamic_cast<const ZVInvoice*>(object);
    if (!invoice || !column)
        return QBStandardTreeNodesDataSource::drawObject(painter, object, rect, column);
    const QString identifier = column->identifier();
    const bool client = identifier.section(QLatin1Char('.'), 0, 0) == QStringLiteral("client");
    const QImage icon = client && invoice->client() ? invoice->client()->roundedIcon() : QImage();
    return ZVInvoicingPrinting::draw(
        painter, icon, ZVInvoicingPrinting::text(valueForObject(object, column), identifier, invoice->currency()), column,
        rect);
}

QString ZVInvoicesDataSource::fileNameForExporting() const
{
    return QBLocalizedString(QStringLiteral("Invoices"));
}

bool ZVInvoicesDataSource::validateMenuItem(const QString& action) const
{
    // Printing is allowed with nothing selected, when print() prints the list itself, and with one
    // invoice, which is printed through a template. Two or more are refused here because print()
    // takes just the first. The other three commands work on any selection that is not empty.
    const qsizetype selected = selectedNodes().size();
    if (action == QStringLiteral("print:"))
        return selected <= 1;
    if (action == QStringLiteral("mail:") || action == QStringLiteral("saveAsHTML:") ||
        action == QStringLiteral("createTransaction:"))
        return selected > 0;
    return QBStandardTreeNodesDataSource::validateMenuItem(action);
}

QList<ZVInvoice*> ZVInvoicesDataSource::selectedInvoices() const
{
    QList<ZVInvoice*> invoices;
    for (QBRuntimeObject* object : selectedObjects())
        if (auto* invoice = dynamic_cast<ZVInvoice*>(object))
            invoices << invoice;
    return invoices;
}

// Reads the library's invoices and applies the observer's filter to them instead of walking the
// tree nodes. Null and deleted invoices are skipped before the filter sees them.
QList<ZVInvoice*> ZVInvoicesDataSource::shownInvoices() const
{
    QList<ZVInvoice*> invoices;
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return invoices;
    const QBObserverFilter& filter = observer()->filterPredicate();
    for (ZVInvoice* invoice : ZVLibraryInvoicing::of(library).invoices())
        if (invoice && !invoice->isDeleted() && filter.evaluate(invoice))
            invoices << invoice;
    return invoices;
}

QString ZVInvoicesDataSource::infoForInvoices(const QList<ZVInvoice*>& invoices, bool selected) const
{
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    // The total keeps the invoices' currency when all share one; otherwise it falls back to the
    // library's first currency. An empty list ends there too and shows zeros. If the library has
    // no currency either, this stays null and converted() leaves the amounts as they are.
    ZVCurrency* currency = invoices.isEmpty() ? nullptr : invoices.first()->currency();
    for (const ZVInvoice* invoice : invoices)
        if (invoice->currency() != currency) {
            currency = nullptr;
            break;
        }
    if (!currency && library && !library->currencies().isEmpty())
        currency = library->currencies().first();
    QBDecimal total;
    QBDecimal paid;
    // Each invoice is converted before it is added. With a target rate of 1, an invoice of 100 at
    // rate 1.2 counts as 120 and one of 50 at rate 1 as 50, giving 170; if 20 at rate 1 was paid,
    // 150 remains.
    for (const ZVInvoice* invoice : invoices) {
        total = total.decimalNumberByAdding(
            std::optional<QBDecimal>(converted(invoice->amountWithoutTaxes(), invoice->currency(), currency)), currency);
        paid = paid.decimalNumberByAdding(
            std::optional<QBDecimal>(converted(invoice->paidAmountWithoutTaxes(), invoice->currency(), currency)),
            currency);
    }
    const QBDecimal remaining = total.decimalNumberBySubtracting(std::optional<QBDecimal>(paid), currency);
    // Zero invoices take the singular text, as several starts at two.
    const bool several = invoices.size() >= 2;
    const QString key = selected ? (several ? QStringLiteral("SelectedInvoicesInfo") : QStringLiteral("SelectedInvoiceInfo"))
                                 : (several ? QStringLiteral("InvoicesInfo") : QStringLiteral("InvoiceInfo"));
    QString text = ZVModelSupport::fillFormat(QBLocalizedString(key), {QString::number(invoices.size())});
    const auto part = [&](const QString& label, const QBDecimal& amount) {
        text += ZVModelSupport::fillFormat(QStringLiteral("   %@ : %@"),
                                           {QBLocalizedString(label), QBCurrencyFormatter::formatValue(amount, currency)});
    };
    part(QStringLiteral("TotalWithoutTaxes"), total);
    part(QStringLiteral("PaidAmountWithoutTaxes"), paid);
    part(QStringLiteral("RemainingAmountWithoutTaxes"), remaining);
    return text;
}

// Totals the selected invoices, or all the shown ones when none is selected. Leaving early without
// a label matters because this runs after updates, selection changes and edits of amounts, and it
// walks the whole library in the second case.
void ZVInvoicesDataSource::updateInfoLabel()
{
    if (!infoLabel_)
        return;
    const QList<ZVInvoice*> selected = selectedInvoices();
    infoLabel_->setText(selected.isEmpty() ? infoForInvoices(shownInvoices(), false) : infoForInvoices(selected, true));
}

// New invoice -------------------------------------------------------------------------------------

void ZVInvoicesDataSource::fillCompanyMenu(QMenu* menu)
{
    // Clearing first lets the same menu be filled again each time, without doubled entries.
    // Without a library it stays empty.
    menu->clear();
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    for (ZVCompany* company : ZVLibraryInvoicing::of(library).companies()) {
        // The company may be deleted while its entry is still in the menu, so the action holds it
        // weakly and does nothing once it is gone.
        QBWeakPointer<ZVCompany> guarded(company);
        QObject::connect(menu->addAction(company->name()), &QAction::triggered, menu, [this, guarded] {
            if (ZVCompany* company = guarded.get())
                addInvoiceForCompany(company);
        });
    }
}

ZVInvoice* ZVInvoicesDataSource::addInvoiceForCompany(ZVCompany* company)
{
    if (!company || !databaseManager())
        return nullptr;
    ZVInvoice* invoice = nullptr;
    // Creation, company, number and insertion form one undo step, so undoing takes back the whole
    // invoice. The company is set before generateNumber, so the invoice already belongs to it when
    // its number is made. If no object can be created the group closes empty and null is returned.
    undoable(databaseManager(), QStringLiteral("NewInvoiceAction"), [&] {
        invoice = dynamic_cast<ZVInvoice*>(newObject());
        if (!invoice)
            return;
        invoice->setCompany(company);
        invoice->generateNumber();
        addNewObject(invoice);
    });
    return invoice;
}

// Templates and rendering -------------------------------------------------------------------------

QWidget* ZVInvoicesDataSource::sheetWindow() const
{
    // Null when the controller is not a sections controller or has no tree view yet. Callers test
    // for it before using the document's activities, and otherwise pass the null on as the parent.
    auto* controller = dynamic_cast<QBSectionsController*>(this->controller());
    QWidget* view = controller && controller->treeView() ? controller->treeView() : nullptr;
    return view ? view->window() : nullptr;
}

void ZVInvoicesDataSource::showAlert(const QString& title, const QString& message)
{
    auto* alert = new QBAlert(title, message, QString(), {QBFrameworkLocalizedString(QStringLiteral("OK"))});
    alert->setObjectName(QStringLiteral("ZVInvoicesAlert"));
    auto* document = dynamic_cast<QBDocument*>(databaseManager() ? databaseManager()->document() : nullptr);
    if (document && sheetWindow())
        alert->showInWindow(sheetWindow(), document->activities(), [](QBAlert*, qint64) {});
    else
        alert->showInWindow(sheetWindow(), [](QBAlert*, qint64) {});
}

// Asks for one of the library's templates and calls back with it. The call returns while the alert
// is still open, so the callback has to guard whatever it captures. It is not called on cancel, on
// dismissal or when the template has been deleted meanwhile. With no templates an error alert
// appears instead and null is returned.
QBAlert* ZVInvoicesDataSource::showTemplateChooser(const QString& title,
                                                   std::function<void(ZVInvoiceTemplate*)> chosen)
{
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    QList<ZVInvoiceTemplate*> templates;
    if (library)
        for (QBDatabaseObject* object : ZVLibraryInvoicing::of(library).invoiceTemplates())
            if (auto* invoiceTemplate = dynamic_cast<ZVInvoiceTemplate*>(object))
                templates << invoiceTemplate;
    if (templates.isEmpty()) {
        showAlert(QBFrameworkLocalizedString(QStringLiteral("Error")),
                  QBLocalizedString(QStringLiteral("CreateInvoiceTemplateFirst")));
        return nullptr;
    }
    auto* alert = new QBAlert(title, QBLocalizedString(QStringLiteral("ChooseInvoiceTemplate")),
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))});
    alert->setObjectName(QStringLiteral("ZVInvoiceTemplateChooser"));
    auto* popUp = new QComboBox;
    popUp->setObjectName(QStringLiteral("templates"));
    // Kept in step with the pop-up's rows: both get one entry per template in the same order, so
    // choosing the second row gives index 1 and offered[1]. Skipping a template in one and not the
    // other would return the wrong one.
    QList<QBWeakPointer<ZVInvoiceTemplate>> offered;
    for (ZVInvoiceTemplate* invoiceTemplate : templates) {
        popUp->addItem(invoiceTemplate->name());
        offered << QBWeakPointer<ZVInvoiceTemplate>(invoiceTemplate);
    }
    alert->setAccessoryView(popUp);
    const auto answered = [popUp, offered, chosen = std::move(chosen)](QBAlert* shown, qint64 index) {
        if (index == shown->cancelButtonIndex() || index == QBAlert::DismissedIndex)
            return;
        // An empty QComboBox or one without a choice gives -1, hence the lower bound.
        const int row = popUp->currentIndex();
        if (row >= 0 && row < offered.size() && offered[row] && chosen)
            chosen(offered[row].get());
    };
    auto* document = dynamic_cast<QBDocument*>(databaseManager() ? databaseManager()->document() : nullptr);
    if (document && sheetWindow())
        alert->showInWindow(sheetWindow(), document->activities(), answered);
    else
        alert->showInWindow(sheetWindow(), answered);
    return alert;
}

// Renders one invoice and treats any template failure as a failure of the whole: the text is
// withheld and the first error reported. With a null template or invoice it returns before
// touching the error, so the caller's string keeps its value; callers start with an empty one and
// check for null themselves.
QString ZVInvoicesDataSource::renderInvoice(ZVInvoiceTemplate* invoiceTemplate, ZVInvoice* invoice, QString* error)
{
    if (!invoiceTemplate || !invoice)
        return {};
    QString firstError;
    const QString html = invoiceTemplate->contentForInvoice(invoice, [&](const ZVTemplateError& failure, bool) {
        if (firstError.isEmpty())
            firstError = failure.localizedDescription();
    });
    if (error)
        *error = firstError;
    return firstError.isEmpty() ? html : QString();
}

// Commands ----------------------------------------------------------------------------------------

bool ZVInvoicesDataSource::print(QPagedPaintDevice* device)
{
    // With nothing selected the base class prints the list. Otherwise the first selected invoice
    // is printed through a template, which needs a document and a real QPrinter. True then means
    // that the template question was asked, as the printing happens after this method has
    // returned.
    const QList<ZVInvoice*> invoices = selectedInvoices();
    if (invoices.isEmpty())
        return QBStandardTreeNodesDataSource::print(device);
    auto* document = dynamic_cast<QBDocument*>(databaseManager() ? databaseManager()->document() : nullptr);
    auto* printer = dynamic_cast<QPrinter*>(device);
    if (!document || !printer)
        return false;
    // The dialog's printer goes when print returns: its choice is kept for later.
    const bool toPDF = printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty();
    const QString path = printer->outputFileName();
    // Shared ownership keeps this copy alive through the template question and then through the
    // rendering. The output file name is not copied to it, since the PDF case uses the captured
    // path and does not need this printer.
    auto kept = std::make_shared<QPrinter>(QPrinter::HighResolution);
    kept->setPrinterName(printer->printerName());
    kept->setPageLayout(printer->pageLayout());
    kept->setCopyCount(printer->copyCount());
    kept->setDocName(printer->docName());
    QPointer<QBDocument> guardedDocument(document);
    QBWeakPointer<ZVInvoice> guardedInvoice(invoices.first());
    showTemplateChooser(QBFrameworkLocalizedString(QStringLiteral("Print")),
                        [this, guardedDocument, guardedInvoice, toPDF, path, kept](ZVInvoiceTemplate* invoiceTemplate) {
                            ZVInvoice* invoice = guardedInvoice.get();
                            QString error;
                            const QString html = renderInvoice(invoiceTemplate, invoice, &error);
                            // Tested after rendering, which is harmless because renderInvoice
                            // accepts a null invoice. From here on both the document and the
                            // invoice are known to exist.
                            if (!guardedDocument || !invoice)
                                return;
                            if (!error.isEmpty()) {
                                showAlert(QBFrameworkLocalizedString(QStringLiteral("Error")),
                                          ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("InvoiceTemplateError")), {error}));
                                return;
                            }
                            if (toPDF) {
                                QPointer<QBDocument> target = guardedDocument;
                                auto progress = std::make_shared<ZVInvoicePDFProgress>(sheetWindow(), 1);
                                // The callback holds the progress, so its window lasts as long as
                                // the export. It is finished before the failure is looked at, so
                                // it closes in both cases. The document is held weakly, as it may
                                // be closed before the export ends.
                                guardedDocument->exportHTMLStringToPDF(html, path, [target, progress](const QBError& failure) {
                                    progress->finishOne();
                                    if (!failure.isNull() && target)
                                        target->presentError(failure);
                                });
                                return;
                            }
                            QBHTMLPrinter* htmlPrinter = QBDocument::htmlPrinter();
                            // Without an HTML printer the document prints by its own means, and
                            // the settings kept above are not used.
                            if (!htmlPrinter) {
                                guardedDocument->printHTMLString(html);
                                return;
                            }
                            QPointer<QBDocument> target = guardedDocument;
                            // The completion captures the kept printer although it does not use
                            // it: that reference keeps the printer alive until the job is over.
                            htmlPrinter->print(html, guardedDocument->printableHTMLWidth(), kept.get(),
                                               [target, kept](const QBError& failure) {
                                                   if (!failure.isNull() && target)
                                                       target->presentError(failure);
                                               });
                        });
    return true;
}

// Makes one PDF and one mail per selected invoice. The template is asked for once; the exports are
// then started in a loop, and each opens its mail from its own completion.
void ZVInvoicesDataSource::mail()
{
    const QList<ZVInvoice*> invoices = selectedInvoices();
    auto* document = dynamic_cast<QBDocument*>(databaseManager() ? databaseManager()->document() : nullptr);
    if (invoices.isEmpty() || !document)
        return;
    QList<QBWeakPointer<ZVInvoice>> guarded;
    for (ZVInvoice* invoice : invoices)
        guarded << QBWeakPointer<ZVInvoice>(invoice);
    QPointer<QBDocument> guardedDocument(document);
    showTemplateChooser(
        withoutEllipsis(QBLocalizedString(QStringLiteral("MailInvoices"))),
        [this, guarded, guardedDocument](ZVInvoiceTemplate* invoiceTemplate) {
            // Shared by the renderings under way: the last one gone closes it in any case.
            auto progress = std::make_shared<ZVInvoicePDFProgress>(sheetWindow(), int(guarded.size()));
            for (const QBWeakPointer<ZVInvoice>& guardedInvoice : guarded) {
                ZVInvoice* invoice = guardedInvoice.get();
                if (!invoice || !guardedDocument) {
                    // An invoice deleted while the template was being chosen still counts as done,
                    // because the progress was created for the full number.
                    progress->finishOne();
                    continue;
                }
                QString error;
                const QString html = renderInvoice(invoiceTemplate, invoice, &error);
                if (!error.isEmpty()) {
                    // A template error ends the loop, but not what was started before it. If the
                    // second of three invoices fails, the first is still exported and mailed, and
                    // the third is not begun. The progress was told of fewer invoices than
                    // expected, so it goes when the last callback releases it.
                    showAlert(QBFrameworkLocalizedString(QStringLiteral("Error")),
                              ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("InvoiceTemplateError")), {error}));
                    return;
                }
                const QString path = ZVInvoiceFiles::newMailFilePath();
                const QString subject = invoice->title();
                const QString title = invoice->fullTitle().isEmpty() ? subject : invoice->fullTitle();
                QStringList recipients;
                // A client without a mail address leaves the recipients empty, and the mail is
                // composed all the same.
                if (invoice->client() && !invoice->client()->mail().trimmed().isEmpty())
                    recipients << invoice->client()->mail().trimmed();
                // The export may finish after this list is gone. The callback finishes its share
                // of the progress first, which does not need the list, and then stops if the list
                // no longer exists.
                QBWeakPointer<ZVInvoicesDataSource> guardedSelf(this);
                const auto composed = [guardedSelf, path, subject, title, recipients, progress](const QBError& failure) {
                    progress->finishOne();
                    ZVInvoicesDataSource* self = guardedSelf.get();
                    if (!self)
                        return;
                    // What a failed export left behind is removed. A file that was exported well
                    // is not removed after sendMail, since the mail may still need it; the
                    // clean-up at start and at quit takes it.
                    if (!failure.isNull() || path.isEmpty()) {
                        QFile::remove(path);
                        self->showAlert(QBFrameworkLocalizedString(QStringLiteral("Error")),
                                        ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("InvoicePDFFailed")),
                                                                   QStringList{title, failure.message()}));
                        return;
                    }
                    if (!QB::sendMail(subject, QString(), recipients, {path}))
                        self->showAlert(QBFrameworkLocalizedString(QStringLiteral("Error")),
                                        QBLocalizedString(QStringLiteral("InvoiceMailFailed")));
                };
                // No file could be reserved, so the completion is called directly with a write
                // error. That way the progress is counted and the alert shown just as for a failed
                // export.
                if (path.isEmpty()) {
                    composed(QBError(QBDocumentErrorDomain, QBDocumentErrorWriteFailed,
                                     ZVInvoiceFiles::mailFolder()));
                    continue;
                }
                guardedDocument->exportHTMLStringToPDF(html, path, composed);
            }
        });
}

// Writes one HTML file per invoice and goes on after a failure. Returned are the names that
// failed; if the second of three fails, the result holds just that name. The errors, when asked
// for, are appended in the same order, one per failed name.
QStringList ZVInvoicesDataSource::writeHTMLFiles(ZVInvoiceTemplate* invoiceTemplate, const QList<ZVInvoice*>& invoices,
                                                 const QString& folder, QStringList* errors) const
{
    QStringList titles;
    for (const ZVInvoice* invoice : invoices)
        titles << invoice->title();
    // Invoices may share a title, so the names are made unique together and not one by one. They
    // are used by index below, which needs one name per invoice in the same order.
    const QStringList names = ZVInvoiceFiles::uniqueFileNames(titles, QStringLiteral("html"));
    QStringList failed;
    for (qsizetype i = 0; i < invoices.size(); ++i) {
        QString error;
        const QString html = renderInvoice(invoiceTemplate, invoices[i], &error);
        // QSaveFile writes to a temporary file and replaces the target on commit. An existing file
        // therefore survives a template error or a failed write. Commit also reports an earlier
        // failed write, so the result of write needs no test of its own.
        QSaveFile file(QDir(folder).filePath(names[i]));
        if (error.isEmpty() && file.open(QIODevice::WriteOnly)) {
            file.write(html.toUtf8());
            if (file.commit())
                continue;
            error = file.errorString();
        } else if (error.isEmpty()) {
            error = file.errorString();
        }
        failed << names[i];
        if (errors)
            *errors << error;
    }
    return failed;
}

void ZVInvoicesDataSource::saveAsHTML()
{
    const QList<ZVInvoice*> invoices = selectedInvoices();
    if (invoices.isEmpty())
        return;
    QList<QBWeakPointer<ZVInvoice>> guarded;
    for (ZVInvoice* invoice : invoices)
        guarded << QBWeakPointer<ZVInvoice>(invoice);
    showTemplateChooser(
        withoutEllipsis(QBLocalizedString(QStringLiteral("SaveInvoicesAsHTML"))),
        [this, guarded](ZVInvoiceTemplate* invoiceTemplate) {
            // The folder panel stays open after this callback has returned, so the template is
            // held weakly from here on, like the invoices and the list.
            QBWeakPointer<ZVInvoiceTemplate> chosen(invoiceTemplate);
            auto* dialog = new QFileDialog(sheetWindow());
            dialog->setObjectName(QStringLiteral("ZVInvoicesFolderPanel"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            dialog->setLabelText(QFileDialog::Accept, QBFrameworkLocalizedString(QStringLiteral("Save")));
            dialog->setWindowModality(Qt::WindowModal);
            QBWeakPointer<ZVInvoicesDataSource> guardedSelf(this);
            // Connected with the dialog as context, so the connection ends when the dialog deletes
            // itself on closing. Invoices deleted meanwhile are left out, while a missing template
            // or list stops the whole save.
            QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [guardedSelf, guarded, chosen](const QString& folder) {
                ZVInvoicesDataSource* self = guardedSelf.get();
                if (!self || !chosen)
                    return;
                QList<ZVInvoice*> invoices;
                for (const QBWeakPointer<ZVInvoice>& invoice : guarded)
                    if (invoice)
                        invoices << invoice.get();
                const QStringList failed = self->writeHTMLFiles(chosen.get(), invoices, folder);
                if (!failed.isEmpty())
                    self->showAlert(QBFrameworkLocalizedString(QStringLiteral("Error")),
                                    QBLocalizedString(QStringLiteral("InvoicesNotSaved")) + QLatin1Char('\n') +
                                        failed.join(QLatin1Char('\n')));
            });
            // Opens the panel without blocking, so the work goes on in the connection above and
            // not after this line.
            dialog->open();
        });
}

// Creates a payment per invoice in the given account as one undo step. Invoices for which no
// transaction is created are missing from the result, so it can be shorter than the list passed
// in. A null account gives an empty list.
QList<ZVTransaction*> ZVInvoicesDataSource::createTransactions(const QList<ZVInvoice*>& invoices, ZVAccount* account)
{
    QList<ZVTransaction*> transactions;
    if (!account)
        return transactions;
    undoable(databaseManager(), QStringLiteral("CreateInvoicePaymentAction"), [&] {
        for (ZVInvoice* invoice : invoices)
            if (ZVTransaction* transaction = invoice->createTransactionInAccount(account))
                transactions << transaction;
    });
    // Shown after the undo group has closed, so nothing the presentation does falls into the step.
    // Without a handler, or with nothing created, no other screen is opened.
    if (presentTransactions_ && !transactions.isEmpty())
        presentTransactions_({account}, transactions);
    return transactions;
}

void ZVInvoicesDataSource::createTransaction()
{
    const QList<ZVInvoice*> invoices = selectedInvoices();
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (invoices.isEmpty() || !library)
        return;
    auto* alert = new QBAlert(withoutEllipsis(QBLocalizedString(QStringLiteral("CreateInvoicePayment"))),
                              QBLocalizedString(QStringLiteral("ChooseAccount")),
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))});
    alert->setObjectName(QStringLiteral("ZVInvoiceAccountChooser"));
    auto* popUp = new QComboBox;
    popUp->setObjectName(QStringLiteral("accounts"));
    // Matches the pop-up's rows by index, like the templates in showTemplateChooser. Nodes that
    // are not accounts are skipped in both: for a group followed by accounts A and B, row 0 is A
    // and row 1 is B.
    QList<QBWeakPointer<ZVAccount>> offered;
    // Only accounts take payments, not their groups or persons.
    for (ZVAbstractAccount* node : library->flatAccounts(false))
        if (auto* account = dynamic_cast<ZVAccount*>(node)) {
            popUp->addItem(account->name());
            offered << QBWeakPointer<ZVAccount>(account);
        }
    alert->setAccessoryView(popUp);
    QList<QBWeakPointer<ZVInvoice>> guarded;
    for (ZVInvoice* invoice : invoices)
        guarded << QBWeakPointer<ZVInvoice>(invoice);
    const auto answered = [this, popUp, offered, guarded](QBAlert* shown, qint64 index) {
        if (index == shown->cancelButtonIndex() || index == QBAlert::DismissedIndex)
            return;
        const int row = popUp->currentIndex();
        // Covers a pop-up without accounts, where the index is -1, and an account deleted while
        // the question was open.
        if (row < 0 || row >= offered.size() || !offered[row])
            return;
        QList<ZVInvoice*> kept;
        for (const QBWeakPointer<ZVInvoice>& invoice : guarded)
            if (invoice)
                kept << invoice.get();
        createTransactions(kept, offered[row].get());
    };
    auto* document = dynamic_cast<QBDocument*>(databaseManager() ? databaseManager()->document() : nullptr);
    if (document && sheetWindow())
        alert->showInWindow(sheetWindow(), document->activities(), answered);
    else
        alert->showInWindow(sheetWindow(), answered);
}

// Collects the live transactions behind the invoices' splits. A transaction paying two invoices,
// or one invoice by two splits, is listed once, at its first place. The set answers whether it was
// seen, and the list keeps the order, which a QSet would not.
QList<ZVTransaction*> ZVInvoicesDataSource::paymentsOf(const QList<ZVInvoice*>& invoices)
{
    QList<ZVTransaction*> transactions;
    QSet<ZVTransaction*> seen;
    for (const ZVInvoice* invoice : invoices) {
        if (!invoice)
            continue;
        for (ZVAbstractTransactionSplit* split : invoice->splits()) {
            auto* transaction = split ? dynamic_cast<ZVTransaction*>(split->transaction()) : nullptr;
            if (transaction && !transaction->isDeleted() && !seen.contains(transaction)) {
                seen.insert(transaction);
                transactions << transaction;
            }
        }
    }
    return transactions;
}

// Opens the payments of one invoice in their accounts, with each account named once however many
// payments it holds. If none of the payments lies in a ZVAccount, nothing is opened.
void ZVInvoicesDataSource::showPayments(ZVInvoice* invoice)
{
    if (!invoice || !presentTransactions_)
        return;
    QList<ZVAccount*> accounts;
    const QList<ZVTransaction*> transactions = paymentsOf({invoice});
    for (ZVTransaction* transaction : transactions)
        if (auto* account = dynamic_cast<ZVAccount*>(transaction->account()); account && !accounts.contains(account))
            accounts << account;
    if (!accounts.isEmpty())
        presentTransactions_(accounts, transactions);
}

QWidget* ZVInvoicesDataSource::previewViewControllerForObjects(const QList<QBRuntimeObject*>& objects) const
{
    // Objects that are not invoices are dropped before their payments are collected, and a
    // transaction shared by several of them shows once. Without a tree view the width passed on is
    // 0.
    const QList<ZVTransaction*> transactions = paymentsOf(qbObjectsOfType<ZVInvoice>(objects));
    auto* controller = dynamic_cast<QBSectionsController*>(this->controller());
    const int width = controller && controller->treeView() ? controller->treeView()->width() : 0;
    return ZVTransactionsPreviews::previewViewForTransactions(QSet<ZVTransaction*>(transactions.cbegin(), transactions.cend()),
                                                              databaseManager(), width);
}

void ZVInvoicesDataSource::import()
{
    // A controller that still exists means an import is under way, so a second command is ignored
    // until the first is finished or cancelled.
    if (importController_ || !databaseManager())
        return;
    importController_ = std::make_unique<QBCSVImportController>(
        [this](QBCSVImportController* controller, const QVariantList* rows, const QVariantMap* mapping,
               const QBDateFormatter* dates, const QBNumberFormatter* numbers) {
            // Null arguments mean there is nothing to import; the controller is still disposed of
            // below, which makes the command available again. It is released to deleteLater
            // because it is the caller of this very function.
            if (rows && mapping && dates && numbers)
                importRows(*rows, *mapping, *dates, *numbers);
            // The panel goes once its own call has returned.
            if (importController_.get() == controller)
                importController_.release()->deleteLater();
        });
    // All the settings come before the panel is opened, as the last call may lead on to the
    // callback above.
    importController_->setHasDates(true);
    importController_->setHasNumbers(true);
    importController_->setKeyPaths(ZVInvoicesImport::fields());
    importController_->setAutosaveName(QStringLiteral("Invoices"));
    importController_->showOpenPanelInWindow(sheetWindow());
}

// Builds invoices from parsed rows and adds them to the list. Creation and insertion share one
// undo step, so a single undo takes back the whole import. When no row yields an invoice nothing
// is added and the result is empty.
QList<ZVInvoice*> ZVInvoicesDataSource::importRows(const QVariantList& rows, const QVariantMap& mapping,
                                                   const QBDateFormatter& dates, const QBNumberFormatter& numbers)
{
    QList<ZVInvoice*> invoices;
    undoable(databaseManager(), QStringLiteral("ImportInvoicesAction"), [&] {
        invoices = ZVInvoicesImport::importRows(databaseManager(), rows, mapping, dates, numbers);
        if (!invoices.isEmpty())
            addObjects(QList<QBRuntimeObject*>(invoices.cbegin(), invoices.cend()));
    });
    return invoices;
}
