/*
 * Lists the quotes of the observed securities and carries additions, removals and imports back to
 * those securities. The observer delivers the quotes, while securities() reads the observed
 * objects themselves; the name column, the export's file name and the target of new quotes follow
 * from that list. A CSV import goes through a panel that is held until its callback has run, and
 * the callback hands the rows to ZVQuotesImport and reports what was left out.
 */
#include "ZVQuotesDataSource.h"

#include "ZVQuoteValueCell.h"

#include <QProgressDialog>

#include "foundation/QBDateFormatter.h"

#include "ZVQuotesImport.h"

#include "controls/QBAlert.h"
#include "editors/QBCSVImportController.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManager.h"
#include "window/QBOutlineView.h"
#include "window/QBSectionsController.h"
#include "window/QBTableColumn.h"

#include <QPointer>
#include <QTimer>

QB_DEFINE_RUNTIME_CLASS(ZVQuotesDataSource, QBStandardTreeNodesDataSource, [](QBClassBuilder<ZVQuotesDataSource>&) {})

namespace {

// Imports of more rows than this show their progress.
constexpr qsizetype ProgressThreshold = 2000;

void showMessage(QWidget* window, const QString& message)
{
    auto* alert = new QBAlert(QString(), message, QBFrameworkLocalizedString(QStringLiteral("OK")), {}, window);
    alert->setObjectName(QStringLiteral("ZVQuotesImportAlert"));
    // The alert deletes itself when closed, so nobody has to keep its pointer.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // A sheet on the list's window: the import's caller does not wait for the answer.
    if (window)
        alert->showInWindow(window, {});
    else
        alert->showUsingBlock({});
}

} // namespace

ZVQuotesDataSource::ZVQuotesDataSource()
    : QBStandardTreeNodesDataSource(QStringLiteral("Quotes")), cellsOwner_(std::make_unique<QWidget>())
{
    setObjectsClass(&ZVQuote::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("quotes"), QString(), QString());
    // The rows are sorted by date, so an edited date can change a quote's place and has to count
    // as an update.
    observer->setUpdateKeyPaths({QStringLiteral("date")});
    observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("date"), false)});
    observer->setProvidesIncrementalUpdates(false);
    setObserver(std::move(observer));
}

// Defined here because the header only forward-declares QBCSVImportController, and its unique_ptr
// needs the complete type to delete it.
ZVQuotesDataSource::~ZVQuotesDataSource() = default;

QList<ZVSecurity*> ZVQuotesDataSource::securities() const
{
    // Objects of other types are passed over and the observed order is kept, so "the first
    // security" elsewhere means the first one observed.
    QList<ZVSecurity*> list;
    for (QBRuntimeObject* object : observer()->observedObjects())
        if (auto* security = dynamic_cast<ZVSecurity*>(object))
            list << security;
    return list;
}

void ZVQuotesDataSource::observedObjectsDidChange()
{
    QBStandardTreeNodesDataSource::observedObjectsDidChange();
    updateNameColumn();
}

void ZVQuotesDataSource::updateNameColumn()
{
    // The flag is set before the controller is looked up, so showsNameColumn() is right even while
    // there is no controller. The column itself then has to wait for the next call.
    showsNameColumn_ = securities().size() >= 2;
    auto* sections = dynamic_cast<QBSectionsController*>(controller());
    if (!sections)
        return;
    const QBTableColumnList& columns = sections->tableColumns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i)->identifier() != NameColumn)
            continue;
        // The column and the view each hold a hidden state, and both are set. The view is
        // addressed by the column's place in tableColumns(), so the two must number their columns
        // alike.
        columns.at(i)->setHidden(!showsNameColumn_);
        if (QBOutlineView* view = sections->treeView())
            view->setColumnHidden(int(i), !showsNameColumn_);
    }
}

QVariant ZVQuotesDataSource::valueForObject(QBRuntimeObject* object, const QBTableColumn* column) const
{
    if (column && column->identifier() == NameColumn) {
        auto* quote = dynamic_cast<ZVQuote*>(object);
        return quote && quote->security() ? QVariant(quote->security()->name()) : QVariant();
    }
    return QBStandardTreeNodesDataSource::valueForObject(object, column);
}

QString ZVQuotesDataSource::fileNameForExporting() const
{
    QStringList names;
    for (ZVSecurity* security : securities())
        names << security->name();
    return names.join(QStringLiteral(", "));
}

bool ZVQuotesDataSource::canAdd() const
{
    // With several securities selected the quote goes into the first.
    return canEdit() && !securities().isEmpty();
}

void ZVQuotesDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                       const std::optional<QList<qint64>>& indexes)
{
    // The requested positions are ignored, as the list is ordered by date.
    Q_UNUSED(indexes);
    auto* security = dynamic_cast<ZVSecurity*>(parent);
    // A parent that is null or not a security sends the quotes to the first observed security.
    // Without one, nothing is inserted.
    if (!security)
        security = securities().value(0, nullptr);
    if (!security)
        return;
    QList<ZVQuote*> quotes = qbObjectsOfType<ZVQuote>(objects);
    if (!quotes.isEmpty())
        security->addQuotes(quotes);
}

void ZVQuotesDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    // Grouping gives each security a single removeQuotes call with all its quotes. Quotes without
    // a security are not collected, so they are not deleted below either.
    QHash<ZVSecurity*, QList<ZVQuote*>> bySecurity;
    for (QBRuntimeObject* object : objects)
        if (auto* quote = dynamic_cast<ZVQuote*>(object); quote && quote->security())
            bySecurity[quote->security()].append(quote);
    for (auto it = bySecurity.cbegin(); it != bySecurity.cend(); ++it)
        it.key()->removeQuotes(it.value());
    // Quotes being moved must outlive their removal. Otherwise they are deleted only after all
    // securities have let go of them, and the hash still knows them by then.
    if (forMoving || !deleteObjectsOnRemove())
        return;
    for (const QList<ZVQuote*>& quotes : std::as_const(bySecurity))
        for (ZVQuote* quote : quotes)
            quote->deleteObject();
}

void ZVQuotesDataSource::import(QWidget* window)
{
    // One panel at a time: a call while a panel is held does nothing. The callback gives the panel
    // up at its end, and that makes the next import possible.
    if (importController_)
        return;
    // The window may be destroyed while the panel is open. The pointer then reads null, and
    // messages appear as free-standing alerts.
    QPointer<QWidget> sheetWindow(window);
    importController_ = std::make_unique<QBCSVImportController>(
        [this, sheetWindow](QBCSVImportController* controller, const QVariantList* rows, const QVariantMap* mapping,
                            const QBDateFormatter* dateFormatter, const QBNumberFormatter* numberFormatter) {
            // Without all four arguments nothing is imported, and the callback only lets go of the
            // panel.
            if (rows && mapping && dateFormatter && numberFormatter) {
                ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
                const QList<ZVSecurity*> all = library ? ZVLibrarySecurities::of(library).securities() : QList<ZVSecurity*>();
                // A long import shows its progress over the list's window.
                std::unique_ptr<QProgressDialog> shown;
                ZVQuotesImport::Progress progress;
                // Exactly 2000 rows import without a dialog, 2001 with one. Below that, `progress`
                // stays empty, which importRows checks before calling it.
                if (rows->size() > ProgressThreshold) {
                    shown = std::make_unique<QProgressDialog>(QBLocalizedString(QStringLiteral("ImportingQuotes")), QString(),
                                                              0, int(rows->size()), sheetWindow);
                    shown->setObjectName(QStringLiteral("ZVQuotesImportProgress"));
                    shown->setWindowModality(Qt::WindowModal);
                    // Shows the dialog without the delay QProgressDialog has by default.
                    shown->setMinimumDuration(0);
                    progress = [dialog = shown.get()](qsizetype done, qsizetype) { dialog->setValue(int(done)); };
                }
                // The fallback is looked up when the callback runs, so the selection at that
                // moment counts, not the one when the panel was opened. The progress callback uses
                // the dialog's raw pointer, so the dialog must last until this call returns.
                const ZVQuotesImport::Result result = ZVQuotesImport::importRows(
                    all, securities().value(0, nullptr), *rows, *mapping, *dateFormatter, *numberFormatter, progress);
                // Takes the window-modal dialog away before a message is shown on the same window.
                shown.reset();
                if (result.missingMapping)
                    showMessage(sheetWindow, QBLocalizedString(QStringLiteral("QuotesImportNeedsDateAndValue")));
                else if (result.skipped > 0)
                    showMessage(sheetWindow,
                                QBLocalizedString(QStringLiteral("QuotesImportSkippedRows")).arg(result.skipped));
            }
            // The panel is done with: it goes once its own call has returned.
            if (importController_.get() == controller)
                importController_.release()->deleteLater();
        });
    importController_->setHasDates(true);
    importController_->setHasNumbers(true);
    // The panel offers the same field names that importRows later looks up in the mapping.
    importController_->setKeyPaths(ZVQuotesImport::fields());
    importController_->setAutosaveName(QStringLiteral("Quotes"));
    importController_->showOpenPanelInWindow(window);
}

QWidget* ZVQuotesDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (!node || columnIdentifier != u"value")
        return QBStandardTreeNodesDataSource::viewForItem(node, columnIdentifier);
    // One cell serves all rows and is made on first use. Its parent is cellsOwner_, which destroys
    // it together with the data source.
    if (!valueCell_) {
        auto* cell = new ZVQuoteValueCell(cellsOwner_.get());
        cell->setValueKeyPath(columnIdentifier);
        valueCell_ = cell;
    }
    return valueCell_;
}

std::optional<QString> ZVQuotesDataSource::displayTextForObject(const QBRuntimeObject* object, const QBTableColumn* column) const
{
    const auto* quote = dynamic_cast<const ZVQuote*>(object);
    if (!quote || !column || column->identifier() != u"date")
        return std::nullopt;
    return QBDateFormatter::formatDate(quote->date(), QBDateFormatter::ShortStyle);
}
