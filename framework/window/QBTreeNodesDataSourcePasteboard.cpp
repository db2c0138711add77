// Pasteboard, drag and drop, CSV export and printing of QBTreeNodesDataSource.
#include "window/QBTreeNodesDataSource.h"

#include "controls/QBAlert.h"
#include "controls/QBPopover.h"
#include "controls/QBPrintOperation.h"
#include "controls/QBTablePrintView.h"
#include "foundation/QBCSVWriter.h"
#include "platform/QBClass.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "window/QBGraphicsDrawing.h"
#include "window/QBPasteboardType.h"
#include "window/QBSectionsControllerProtocol.h"
#include "window/QBSortDescriptorsController.h"
#include "window/QBOutlineView.h"
#include "window/QBTablePrintViewColumns.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

Q_LOGGING_CATEGORY(lcQBPasteboard, "qb.window.pasteboard")

namespace {

// Bounds of one clipboard value of archives (it comes from any program).
constexpr qint32 maximumArchivedObjects = 100000;
// Equals 268,435,456 bytes. A value of just that size is still read, since
// objectsFromArchivedData() turns away only larger ones.
constexpr qsizetype maximumArchivedBytes = 256 * 1024 * 1024;
// Leads the clipboard value, so foreign bytes are turned away before any archive is read. The JSON
// that drags carry under the same type fails this test too.
constexpr quint32 archivesMagic = 0x51424f31; // "QBO1"

// One presenter serves all lists: the static lives in the function, and the returned reference
// lets setErrorPresenter() replace it. The default alert has no owner here, so it has to delete
// itself on close.
QBTreeNodesDataSource::ErrorPresenter& errorPresenter()
{
    static QBTreeNodesDataSource::ErrorPresenter presenter = [](const QBError& error) {
        auto* alert = new QBAlert(error.message(), QString(), QBFrameworkLocalizedString(QStringLiteral("OK")), {});
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->showUsingBlock({});
    };
    return presenter;
}

// The private folder of the last drag's export file; it goes at the next drag or at quit.
std::unique_ptr<QTemporaryDir>& dragExportFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    // This initializer runs once, on the first call, so the quit handler is connected a single
    // time however many drags follow. Resetting at aboutToQuit removes the folder while the
    // application object still exists, not during static destruction.
    static const bool cleanedAtQuit = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { folder.reset(); });
        return true;
    }();
    Q_UNUSED(cleanedAtQuit);
    return folder;
}

// Keeps the order of the nodes but skips those without an object, so the result can be shorter
// than the input and positions in the two lists need not match.
QList<QBRuntimeObject*> objectsOfNodes(const QList<QBTreeNode*>& nodes)
{
    QList<QBRuntimeObject*> objects;
    for (QBTreeNode* node : nodes)
        if (node->representedObject())
            objects.append(node->representedObject());
    return objects;
}

// Climbs from the node through its parents, starting with the node itself, so a node counts as
// inside its own subtree. A null node gives false. validateDrop() uses this to keep a branch from
// being moved into itself.
bool isInSubtreeOf(const QBTreeNode* node, const QList<QBTreeNode*>& roots)
{
    for (const QBTreeNode* at = node; at; at = at->parentNode())
        if (roots.contains(const_cast<QBTreeNode*>(at)))
            return true;
    return false;
}

} // namespace

void QBTreeNodesDataSource::setErrorPresenter(ErrorPresenter presenter)
{
    errorPresenter() = std::move(presenter);
}

void QBTreeNodesDataSource::setDetailsDataSource(QBTreeNodesDataSource* dataSource)
{
    if (detailsDataSource_ == dataSource)
        return;
    // dragPasteboardTypes() includes the type of the details list, so a new details list means the
    // controller has to register its dragged types again.
    detailsDataSource_ = dataSource;
    if (controller_)
        controller_->registerDraggedTypes();
}

// Types ------------------------------------------------------------------------------------------

QString QBTreeNodesDataSource::objectsPasteboardType() const
{
    // An empty string stands for a list without an objects class; the copy, paste and drag methods
    // test for it before they use the type.
    return objectsClass_ ? QBPasteboardType::objectsType(objectsClass_->name()) : QString();
}

QStringList QBTreeNodesDataSource::copyPasteboardTypes() const
{
    QStringList types;
    if (const QString objects = objectsPasteboardType(); !objects.isEmpty())
        types << objects;
    // Text is offered next to the objects, not instead of them. A list may offer either, both or
    // neither, and with neither copyObjectsToPasteboard() leaves the clipboard as it was.
    if (canExportToCSV())
        types << QBPasteboardType::PlainText;
    return types;
}

QStringList QBTreeNodesDataSource::pastePasteboardTypes() const
{
    const QString objects = objectsPasteboardType();
    return objects.isEmpty() ? QStringList() : QStringList{objects};
}

QStringList QBTreeNodesDataSource::dragPasteboardTypes() const
{
    // A drop can bring this list's own objects or, onto a leaf, those of the details list; pasting
    // takes only the former.
    QStringList types = pastePasteboardTypes();
    if (detailsDataSource_)
        if (const QString details = detailsDataSource_->objectsPasteboardType(); !details.isEmpty())
            types << details;
    return types;
}

// CSV ----------------------------------------------------------------------------------------------

QBTableColumnList QBTreeNodesDataSource::tableColumnsForExporting() const
{
    return controller_ ? controller_->visibleTableColumns() : QBTableColumnList();
}

QString QBTreeNodesDataSource::keyPathForTableColumn(const QBTableColumn* column) const
{
    // The column's identifier doubles as the key path, which CSV rows and printed cells both read
    // through valueForObject().
    return column->identifier();
}

QVariant QBTreeNodesDataSource::valueForObject(QBRuntimeObject* object, const QBTableColumn* column) const
{
    return object ? object->valueForKeyPath(keyPathForTableColumn(column)) : QVariant();
}

QString QBTreeNodesDataSource::CSVDataForObjects(const QList<QBRuntimeObject*>& objects, const QString& separator) const
{
    // Fetched once, so that the title line and the rows share the same columns in the same order.
    // Without objects the text is the title line alone.
    const QBTableColumnList columns = tableColumnsForExporting();
    QVariantList titles;
    for (const auto& column : columns)
        titles.append(column->title());
    QString text = QB::CSVLineWithSeparator(titles, separator);
    for (QBRuntimeObject* object : objects) {
        QVariantList values;
        values.reserve(columns.size());
        for (const auto& column : columns) {
            const QVariant value = valueForObject(object, column.get());
            // An invalid value is replaced by an empty string, so the line still receives one
            // entry per column.
            values.append(value.isValid() ? value : QVariant(QString()));
        }
        text += QB::CSVLineWithSeparator(values, separator);
    }
    return text;
}

// Copy and paste -----------------------------------------------------------------------------------

QByteArray QBTreeNodesDataSource::archivedDataWithObjects(const QList<QBRuntimeObject*>& objects) const
{
    if (!databaseManager_)
        return {};
    // The manager's archives hold one stored object each: the clipboard value lists them.
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // objectsFromArchivedData() sets the same version. The two must change together, or the
    // encoding could differ between writer and reader.
    stream.setVersion(QDataStream::Qt_6_0);
    QList<QByteArray> archives;
    for (QBRuntimeObject* object : objects) {
        QBError error;
        const QByteArray archive = databaseManager_->archivedDataWithRootObject(object, &error);
        if (archive.isEmpty()) {
            qCWarning(lcQBPasteboard) << "List" << name_ << ": an object could not be archived:" << error.message();
            continue;
        }
        archives.append(archive);
    }
    // The archives are gathered before the header is written because the count must match what
    // follows: with three objects, one of which fails, it is 2. A count of 3 would send the reader
    // past the end, and it would refuse the whole value.
    stream << archivesMagic << qint32(archives.size());
    for (const QByteArray& archive : std::as_const(archives))
        stream << archive;
    return data;
}

QList<QBRuntimeObject*> QBTreeNodesDataSource::objectsFromArchivedData(const QByteArray& data) const
{
    if (!databaseManager_ || data.size() > maximumArchivedBytes)
        return {};
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint32 count = 0;
    stream >> magic >> count;
    // The count comes from the data and is signed, so both ends of its range are checked before it
    // drives the loop. Zero passes and gives an empty list, which pasteObjectsFromPasteboard()
    // ignores.
    if (stream.status() != QDataStream::Ok || magic != archivesMagic || count < 0 || count > maximumArchivedObjects) {
        qCWarning(lcQBPasteboard) << "List" << name_ << ": the pasted data is no archive of objects";
        return {};
    }
    // All archives are read out before the first one is decoded, so a value that was cut short
    // creates no objects and leaves nothing to undo.
    QList<QByteArray> archives;
    for (qint32 i = 0; i < count; ++i) {
        QByteArray archive;
        stream >> archive;
        if (stream.status() != QDataStream::Ok) {
            qCWarning(lcQBPasteboard) << "List" << name_ << ": the pasted archives are damaged";
            return {};
        }
        archives.append(archive);
    }
    const QList<const QBClass*> allowed = archivedClasses();
    QList<QBRuntimeObject*> objects;
    for (const QByteArray& archive : std::as_const(archives)) {
        QBError error;
        QBRuntimeObject* object = databaseManager_->unarchiveObjectWithData(archive, allowed, &error);
        // One refused archive ends the whole paste, unlike copying, where
        // archivedDataWithObjects() leaves out what it can't archive and goes on.
        if (!object) {
            qCWarning(lcQBPasteboard) << "List" << name_ << ": a pasted archive was refused:" << error.message();
            // All or nothing: what was decoded before the damage goes too.
            for (QBRuntimeObject* made : std::as_const(objects))
                if (auto* stored = dynamic_cast<QBDatabaseObject*>(made))
                    stored->deleteObject(false);
            return {};
        }
        objects.append(object);
    }
    return objects;
}

void QBTreeNodesDataSource::copyObjectsToPasteboard(const QList<QBRuntimeObject*>& objects)
{
    const QStringList types = copyPasteboardTypes();
    if (types.isEmpty())
        return;
    auto data = std::make_unique<QMimeData>();
    if (const QString type = objectsPasteboardType(); !type.isEmpty())
        data->setData(type, archivedDataWithObjects(objects));
    if (canExportToCSV())
        data->setText(CSVDataForObjects(objects, QStringLiteral("\t")));
    // The clipboard takes ownership of the mime data, hence release().
    QGuiApplication::clipboard()->setMimeData(data.release());
}

void QBTreeNodesDataSource::pasteObjectsFromPasteboard()
{
    const QString type = objectsPasteboardType();
    if (type.isEmpty())
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(type))
        return;
    const QList<QBRuntimeObject*> objects = objectsFromArchivedData(data->data(type));
    if (objects.isEmpty())
        return;
    // The order is add, update the observer, then select. A refused or empty value has already
    // returned above, so it leaves both list and selection untouched.
    addObjects(objects);
    if (observer_)
        observer_->makeUpdates();
    setSelectedObjects(objects, true);
}

// Drags ------------------------------------------------------------------------------------------

std::unique_ptr<QMimeData> QBTreeNodesDataSource::mimeDataForItems(const QList<QBTreeNode*>& nodes)
{
    const QString type = objectsPasteboardType();
    if (type.isEmpty() && !canExportToCSV())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    // A drag names its nodes by fullID while a copy archives the objects, though both use the same
    // type. With the IDs, draggedItems() gets back to the existing nodes, which a move needs in
    // order to take them out of their old list.
    if (!type.isEmpty()) {
        QJsonArray fullIDs;
        for (QBTreeNode* node : nodes)
            fullIDs.append(node->fullID());
        data->setData(type, QJsonDocument(fullIDs).toJson(QJsonDocument::Compact));
    }
    if (canExportToCSV()) {
        data->setText(CSVDataForObjects(objectsOfNodes(nodes), QStringLiteral("\t")));
        // No file promises here: the file is written now, into a private folder.
        auto& folder = dragExportFolder();
        // Assigning the new folder destroys the previous one with its file, so a URL from an
        // earlier drag stops working here. If the folder or the file can't be made, the drag still
        // carries its text and IDs, just no URL.
        folder = std::make_unique<QTemporaryDir>();
        if (folder->isValid()) {
            const QString name = writeExportFileForItems(folder->path(), nodes);
            if (!name.isEmpty())
                data->setUrls({QUrl::fromLocalFile(QDir(folder->path()).filePath(name))});
        }
    }
    return data;
}

QList<QBTreeNode*> QBTreeNodesDataSource::draggedItems(const QBDraggingInfo& info) const
{
    if (!info.data || !info.resolveFullID)
        return {};
    // This list's own type wins if the drag offers it; otherwise the type of the details list is
    // tried. Data that isn't a JSON array gives an empty result, and IDs that resolve to no node
    // are left out.
    QString type = objectsPasteboardType();
    if (type.isEmpty() || !info.data->hasFormat(type))
        type = detailsDataSource_ ? detailsDataSource_->objectsPasteboardType() : QString();
    if (type.isEmpty() || !info.data->hasFormat(type))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(info.data->data(type));
    QList<QBTreeNode*> nodes;
    for (const QJsonValue& value : document.array())
        if (value.isString())
            if (QBTreeNode* node = info.resolveFullID(value.toString()))
                nodes.append(node);
    return nodes;
}

Qt::DropAction QBTreeNodesDataSource::validateDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index) const
{
    Q_UNUSED(index);
    if (!info.data || !info.resolveFullID)
        return Qt::IgnoreAction; // fullIDs from another process resolve to nothing here
    const bool onLeaf = node && node->isLeaf();
    // This is the only case in which a leaf accepts a drop: its objects go to the details list.
    // For this list's own type, the onLeaf test further down refuses.
    if (detailsDataSource_ && onLeaf) {
        const QString details = detailsDataSource_->objectsPasteboardType();
        if (!details.isEmpty() && info.data->hasFormat(details))
            return info.preferredOperation();
    }
    const QString type = objectsPasteboardType();
    if (type.isEmpty() || !info.data->hasFormat(type) || onLeaf)
        return Qt::IgnoreAction;
    Qt::DropAction operation = info.preferredOperation();
    const QList<QBTreeNode*> dragged = draggedItems(info);
    if (dragged.isEmpty())
        return Qt::IgnoreAction;
    // A drag that permits moving and is local to the destination counts as reordering, so it needs
    // canOrder() and a target outside the dragged branches. A null node passes the second test.
    // Any other drag brings objects in and needs canAdd() instead.
    if ((info.sourceOperationMask & Qt::MoveAction) && info.isLocalToDestination()) {
        if (!canOrder() || (node && isInSubtreeOf(node, dragged)))
            return Qt::IgnoreAction;
    } else if (!canAdd()) {
        return Qt::IgnoreAction;
    }
    // Without ordering an exact position has no use, so the drop is redirected to the parent the
    // controller names. acceptDrop() learns of this through info.retargeted.
    if (operation != Qt::IgnoreAction && !canBeOrdered_ && controller_)
        info.retargetOnto(controller_->parentForDataSource(const_cast<QBTreeNodesDataSource*>(this)));
    return operation;
}

bool QBTreeNodesDataSource::acceptDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index)
{
    // Validation has to run before info.retargeted is read, because it is what may redirect the
    // drop. Node and index then fall back to null and -1, so the drop has no stated position.
    const Qt::DropAction operation = validateDrop(info, node, index);
    if (info.retargeted) {
        node = nullptr;
        index = -1;
    }
    const bool onLeaf = node && node->isLeaf();
    QBTreeNodesDataSource* targetList = onLeaf ? detailsDataSource_ : this;
    // The order of these tests matters: any operation but IgnoreAction proves that info.data isn't
    // null, and targetList must be checked before its type is asked for.
    if (operation == Qt::IgnoreAction || !targetList || !info.data->hasFormat(targetList->objectsPasteboardType()))
        return false;
    const QList<QBTreeNode*> dragged = targetList->draggedItems(info);
    // The one list that all dragged nodes share. Nodes from different lists leave it null, so
    // their objects are treated as coming from another document and are not removed from anywhere.
    QBTreeNodesDataSource* source = dragged.isEmpty() ? nullptr : dragged.first()->parentDataSource();
    for (QBTreeNode* draggedNode : dragged)
        if (draggedNode->parentDataSource() != source)
            source = nullptr;
    const QList<QBRuntimeObject*> originals = objectsOfNodes(dragged);
    if (originals.isEmpty())
        return false;
    const bool sameDocument = source && source->databaseManager() == databaseManager_;
    QList<QBRuntimeObject*> objects = originals;
    // A copy, or a move between documents, works with duplicates made in this list's manager,
    // while a move within one document inserts the very same objects.
    if (operation == Qt::CopyAction || !sameDocument) {
        for (QBRuntimeObject*& object : objects)
            if (auto* stored = dynamic_cast<QBDatabaseObject*>(object))
                if (QBDatabaseObject* copy = stored->duplicateInDatabaseManager(databaseManager_))
                    object = copy;
    }
    if (operation == Qt::MoveAction && source) {
        // The index was counted with the dragged rows still in place, so those ahead of it are
        // subtracted before they are removed. With children A, B, C, D and A and B dropped at
        // index 3, before is 2 and the index becomes 1, giving C, A, B, D.
        if (index > 0 && source == this) {
            const QList<QBTreeNode*>& children = node ? node->nodes() : nodes_;
            qint64 before = 0;
            for (qint64 at = 0; at < index && at < children.size(); ++at)
                before += dragged.contains(children.at(at)) ? 1 : 0;
            index -= before;
        }
        // Within one document the objects live on in the target: never deleted on the way.
        source->removeObjects(originals, sameDocument);
    }
    if (onLeaf) {
        // The leaf is selected before the details list receives the objects, so the selection
        // already names the row they were dropped on.
        setSelectedObjects({node->representedObject()}, true);
        detailsDataSource_->addObjects(objects);
        return true;
    }
    // Only a node of this list can serve as the parent; for any other node, or none, the parent
    // passed on is null.
    QBRuntimeObject* parent = node && node->parentDataSource() == this ? node->representedObject() : nullptr;
    std::optional<QList<qint64>> indexes;
    // Positions run on from the corrected index: index 1 with two objects gives 1 and 2. With a
    // negative index the optional stays empty, which differs from an empty list of positions.
    if (index >= 0) {
        indexes = QList<qint64>();
        for (qsizetype i = 0; i < objects.size(); ++i)
            indexes->append(index + i);
    }
    insertObjects(objects, parent, indexes);
    return true;
}

// Export files ---------------------------------------------------------------------------------------

QString QBTreeNodesDataSource::safeExportFileName(const QString& name)
{
    // Path separators, null, control and format characters are dropped one by one, then outer
    // spaces and leading dots: "../a" becomes "..a" and then "a".
    QString safe;
    for (const QChar c : name)
        if (c != u'/' && c != u'\\' && c != QChar(0) && !c.isNonCharacter() && c.category() != QChar::Other_Control
            && c.category() != QChar::Other_Format)
            safe.append(c);
    safe = safe.trimmed();
    while (safe.startsWith(u'.'))
        safe.remove(0, 1);
    // Removing dots can expose a space, as in ". Report", so the name is trimmed again. If nothing
    // is left, a fixed name stands in, so the result is never empty.
    safe = safe.trimmed();
    return safe.isEmpty() ? QStringLiteral("Export") : safe;
}

QString QBTreeNodesDataSource::writeExportFileForItems(const QString& folder, const QList<QBTreeNode*>& nodes)
{
    const QString exportName = fileNameForExporting();
    if (!canExportToCSV() || exportName.isEmpty())
        return {};
    const QString base = safeExportFileName(exportName);
    const QDir dir(folder);
    QString fileName = base + QStringLiteral(".csv");
    // Looks for the first free name, so an existing file isn't replaced: with "List.csv" present,
    // the next one tried is "List 2.csv".
    for (int n = 2; QFileInfo::exists(dir.filePath(fileName)); ++n)
        fileName = QStringLiteral("%1 %2.csv").arg(base).arg(n);
    // QSaveFile writes to a temporary file and gives it the final name only in commit(), so a
    // failed write leaves no partial export. The caller gets an empty name then and adds no URL.
    QSaveFile file(dir.filePath(fileName));
    // The file uses semicolons, whereas the text on the clipboard and in drags uses tabs.
    const QByteArray bytes = CSVDataForObjects(objectsOfNodes(nodes), QStringLiteral(";")).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        errorPresenter()(QBError(QStringLiteral("QBTreeNodesDataSource"), 1,
                                 QStringLiteral("The file “%1” could not be written: %2").arg(fileName, file.errorString())));
        return {};
    }
    return fileName;
}

// Printing ---------------------------------------------------------------------------------------------

QRectF QBTreeNodesDataSource::drawObject(QPainter* painter, QBRuntimeObject* object, const QRectF& rect,
                                         const QBTableColumn* column) const
{
    const QVariant value = valueForObject(object, column);
    QFont font;
    font.setPointSizeF(9);
    const QBTextAlignment alignment = (column->alignment() & Qt::AlignRight)     ? QBTextAlignment::Right
                                      : (column->alignment() & Qt::AlignHCenter) ? QBTextAlignment::Center
                                                                                 : QBTextAlignment::Left;
    // The returned rectangle matters: the printing loop passes it on as the starting area for the
    // next column.
    return QBGraphicsDrawText(painter, value.toString(), font, Qt::black, alignment, column->width(), rect);
}

std::unique_ptr<QBTablePrintView> QBTreeNodesDataSource::makePrintView()
{
    QBObserver* observer = observer_.get();
    // The list of objects is captured as it stands now, so the line numbers stay fixed while
    // printing. The drawing closure also holds this and the observer as raw pointers, so the view
    // must not outlive the data source.
    const QList<QBRuntimeObject*> objects = observer ? observer->objects() : QList<QBRuntimeObject*>();
    // Shared by both closures: computeSets fills it and draw reads it, so the column sets have to
    // be computed before anything is drawn.
    auto sets = std::make_shared<QList<QBTableColumnList>>();
    const double indentation = controller_ ? controller_->indentationPerLevel() : 16;
    auto computeSets = [this, sets](QBTablePrintView* view) -> quint64 {
        *sets = QB::splitTableColumns(view, tableColumnsForExporting(), repeatsFirstTableColumnWhenPrinting());
        return quint64(sets->size());
    };
    auto draw = [this, sets, objects, observer, indentation](QBPrintView* printView, QPainter* painter,
                                                            const QRectF& dirty) {
        auto* view = static_cast<QBTablePrintView*>(printView);
        QB::beginTablePrintViewDrawing(view);
        const quint64 perPage = view->numberOfLinesPerPage();
        if (perPage == 0)
            return;
        QFont headerFont;
        headerFont.setBold(true);
        headerFont.setPointSizeF(9);
        quint64 line = 0;
        for (const QBTableColumnList& set : std::as_const(*sets)) {
            line = (line + perPage - 1) / perPage * perPage;
            if (QRectF rect = view->rectForLine(line); rect.intersects(dirty))
                QB::drawHeaderForTableColumns(view, painter, set, rect, headerFont, Qt::black);
            ++line;
            for (QBRuntimeObject* object : objects) {
                QRectF rect = view->rectForLine(line);
                if (rect.intersects(dirty)) {
                    // The first line of a page gets no separator, since there is no row above it
                    // on that page.
                    if (line % perPage != 0)
                        view->drawSeparatorForLine(painter, line, Qt::lightGray);
                    const double inset = indentation * double(observer ? observer->level(object) : 0);
                    rect.adjust(inset, 0, 0, 0);
                    for (const auto& column : set)
                        if (!column->isHidden())
                            rect = drawObject(painter, object, rect, column.get());
                }
                // Counted even when the row lies outside the dirty area; otherwise the rows after
                // it would move up.
                ++line;
            }
        }
    };
    // The extra line is the header that each column set starts with.
    return std::make_unique<QBTablePrintView>(fileNameForExporting(), quint64(objects.size()) + 1, 0, computeSets,
                                              draw);
}

bool QBTreeNodesDataSource::print(QPagedPaintDevice* device, QBError* error)
{
    std::unique_ptr<QBTablePrintView> view = makePrintView();
    // The operation works on a raw pointer to the view. Being declared after the view, it is
    // destroyed before it.
    QBPrintOperation operation(view.get(), device);
    operation.setJobTitle(fileNameForExporting());
    return operation.run(error);
}

// Sort-order editor --------------------------------------------------------------------------------

void QBTreeNodesDataSource::editSortDescriptors(QWidget* sender)
{
    if (!observer_ || !sender)
        return;
    auto editor = std::make_unique<QBSortDescriptorsController>(observer_->sortDescriptors(),
                                                                sortKeyPaths().value_or(QStringList()));
    // Taken before the editor moves into the popover, because the unique_ptr is empty afterwards
    // and the callback still needs the controller.
    QBSortDescriptorsController* shown = editor.get();
    QBOutlineView* outline = shown->outlineView();
    // Tall and wide enough for every row without scrolling.
    int height = 0;
    for (int row = 0; row < outline->numberOfRows(); ++row)
        height += outline->visualRect(outline->indexForRow(row)).height();
    shown->view()->resize(std::max(outline->columnWidth(0) + 24, 160), height + 8);
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(editor));
    // The popover may outlast this data source, so the callback checks the flag through a weak
    // pointer before it calls a method on this.
    const std::weak_ptr<bool> alive = alive_;
    popover->showRelativeToRect(sender->rect(), sender, QBPopover::MaxYEdge, [this, alive, shown](QBPopover*) {
        const std::shared_ptr<bool> living = alive.lock();
        if (living && *living)
            updateSortDescriptors(shown->sortDescriptors());
    });
}
