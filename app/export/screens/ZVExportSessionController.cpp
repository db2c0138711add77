/*
 * Drives an export sheet as a restartable loop: run() goes through the steps from the top, stops
 * at the first one that has a page to show or work to start, and runs again when the page is
 * confirmed or the worker ends. Finished steps are remembered outside run(), in the
 * configurations' shown flags and the handlers' begin calls, so a new pass falls through to the
 * next step. The worker holds plain pointers to the handlers and the progress object, so it is
 * joined before either goes away.
 */
#include "export/screens/ZVExportSessionController.h"

#include "controls/QBViewExtensions.h"
#include "export/ZVExportDataHandler.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVExportProgress.h"
#include "export/ZVExportSession.h"
#include "export/ZVLibraryExport.h"
#include "library/ZVLibrary.h"
#include "export/ZVUnmappedExportedValue.h"
#include "export/screens/ZVExportDataHandlerSettingsController.h"
#include "export/screens/ZVExportDataHandlerStatusCell.h"
#include "export/screens/ZVExportPaneBinder.h"
#include "export/screens/ZVExportPluginSettingsController.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "foundation/QBStringExtensions.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QThread>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

QString text(const QString& key)
{
    return QBLocalizedString(key, ZVExportSessionController::StringTable);
}

QString fill(const QString& key, const QString& argument)
{
    return ZVModelSupport::fillFormat(text(key), {argument});
}

// One reader shared by the whole program. It starts empty, which means the real keyboard is asked.
ZVExportSessionController::ModifierReader& alternateKeyReader()
{
    static ZVExportSessionController::ModifierReader reader;
    return reader;
}

bool alternateKeyHeld()
{
    if (alternateKeyReader())
        return alternateKeyReader()();
    // Asks for the present state of the keys instead of the state at the last input event, since a
    // step may run from a timer or after a worker's end.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

// The field's title on the mapping page: its own text when the format has none.
QString fieldTitle(const ZVExportPlugin* plugin, const QString& field, bool splits)
{
    // The key joins format, kind and field: the field "amount" of a format described as JSON gives
    // "JSON.T.amount" for transactions and "JSON.S.amount" for splits. A lookup that returns the
    // key itself counts as no title, and the label becomes "amount :".
    const QString key = QStringLiteral("%1.%2.%3").arg(plugin->formatDescription(), splits ? QStringLiteral("S") : QStringLiteral("T"), field);
    const QString title = QBLocalizedString(key);
    return (title == key ? field : title) + QStringLiteral(" :");
}

} // namespace

// A session without a manager stands in until sessionManagerDidChange() brings the copy, so the
// methods here can use session_ without a null check.
ZVExportSessionController::ZVExportSessionController()
    : session_(std::make_unique<ZVExportSession>(nullptr))
{
}

ZVExportSessionController::~ZVExportSessionController()
{
    // The worker reads the copy: it stops before the copy goes.
    stopWriting();
    session_.reset();
}

void ZVExportSessionController::setAlternateKeyReader(ModifierReader reader)
{
    alternateKeyReader() = std::move(reader);
}

void ZVExportSessionController::setDatabaseManager(QBDatabaseManager* manager)
{
    // The returned lists are dropped; the calls matter for their effect on the document, which has
    // to come before the base class receives the manager.
    if (ZVLibrary* library = manager ? ZVLibrary::libraryOf(manager) : nullptr)
        for (const QBClass* writer : ZVExportDataHandler::allowedPluginClasses())
            ZVLibraryExport::of(library).exportPluginsList(*writer);
    ZVSessionSheetController::setDatabaseManager(manager);
}

void ZVExportSessionController::sessionManagerDidChange(QBDatabaseManager* copy)
{
    // The worker uses handlers of the old session, so it is joined before that session is
    // replaced.
    stopWriting();
    session_ = std::make_unique<ZVExportSession>(copy);
}

void ZVExportSessionController::addDataHandler(ZVExportDataHandler* handler)
{
    // Once the sheet has ended, further handlers are ignored.
    if (!handler || ended_)
        return;
    session_->addDataHandler(handler);
    scheduleRun();
}

void ZVExportSessionController::loadView()
{
    QWidget* root = beginSheet(QStringLiteral("ZVExportSessionController"));
    settingsHost_ = new QWidget(pages());
    settingsHost_->setObjectName(QStringLiteral("settingsPage"));
    new QVBoxLayout(settingsHost_);
    mappingHost_ = new QWidget(pages());
    mappingHost_->setObjectName(QStringLiteral("mappingPage"));
    new QVBoxLayout(mappingHost_);
    unmappedHost_ = new QWidget(pages());
    unmappedHost_->setObjectName(QStringLiteral("unmappedValuesPage"));
    new QVBoxLayout(unmappedHost_);
    // Pages are reached by int(Page), so this order has to follow the enum: Settings is 1, Mapping
    // 2, UnmappedValues 3. That counts on the Loading page being at 0 already and on Results
    // coming after these.
    for (QWidget* page : {settingsHost_.data(), mappingHost_.data(), unmappedHost_.data()})
        pages()->addWidget(page);
    finishSheet(root, QStringLiteral("dataHandlersView"), QSize(520, 380));
    resultsList()->setAlternatingRowColors(true);
}

void ZVExportSessionController::showPage(Page page, const QString& title)
{
    page_ = page;
    showPageAt(int(page), title);
}

// Swaps the content of a page. The old widget goes through deleteLater() because the call may come
// from a click on one of its own buttons, as when a mapping row is removed. takeAt() hands over
// the layout item, so it is deleted here. The host becomes the parent of the new content and owns
// it from then on.
QWidget* ZVExportSessionController::replaceContent(QWidget* host, QWidget* content)
{
    auto* layout = static_cast<QVBoxLayout*>(host->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget())
            old->deleteLater();
        delete item;
    }
    if (content)
        layout->addWidget(content, 1);
    return content;
}

void ZVExportSessionController::continueAfterPage()
{
    // Cleared first, since run() returns at once while a page is waiting.
    waiting_ = false;
    run();
}

void ZVExportSessionController::run()
{
    if (ended_)
        return;
    // Also the normal way out: after the results are confirmed, finalize() is followed by another
    // run(), which ends the sheet here if no handler is left.
    if (session_->dataHandlers().isEmpty()) {
        endSheet(true);
        return;
    }
    // While the worker writes, nothing else may touch the copy's objects: its end runs again.
    if (waiting_ || running_ || writer_)
        return;
    // The steps below use the page hosts that loadView() creates, so the view is asked for first.
    view();
    // Keeps a nested call of run() from starting a second pass; each return below has to clear it
    // again.
    running_ = true;
    // Each call scans the whole handler list and shows at most one page, so the settings pages
    // come before the first mapping page. Two configurations that want both pages take four
    // passes: settings 1, settings 2, mapping 1, mapping 2.
    if (showSettingsPage() || showMappingPage()) {
        running_ = false;
        return;
    }
    if (startWriting(Work::Checking)) {
        running_ = false;
        return;
    }
    // This needs the finished check, which fills in the unmapped values, and has to come before
    // the formatting and writing that use what they were mapped to.
    if (showUnmappedValuesPage()) {
        running_ = false;
        return;
    }
    // Runs on the main thread, between the user's mapping and the start of the writers. Passes
    // that follow the writing and the commits come through here too.
    session_->formatTransactions();
    if (startWriting(Work::Writing)) {
        running_ = false;
        return;
    }
    // The files' commits sync their bytes to disk: on the worker too.
    if (startWriting(Work::Handling)) {
        running_ = false;
        return;
    }
    running_ = false;

    const QList<ZVExportDataHandler*>& handlers = session_->dataHandlers();
    // Reached when no worker has anything left to start while the session still reports handling.
    // Any status other than Handling counts as done, failures included: with three handlers and
    // one still Handling, the title ends in "2 / 3".
    if (session_->isHandlingData()) {
        const auto done = std::count_if(handlers.cbegin(), handlers.cend(), [](const ZVExportDataHandler* handler) {
            return handler->status() != ZVExportDataHandler::Handling;
        });
        showPage(Page::Loading, QStringLiteral("%1 : %2 / %3").arg(text(QStringLiteral("HandlingData"))).arg(done).arg(handlers.size()));
        configureButtons([] {}, {});
        return;
    }
    showResults();
    // Once the data is handed on there is nothing left to cancel.
    configureButtons({}, [this] {
        // finalize() empties resultsSnapshot_, so the rows made from it are cleared as well.
        // waiting_ has to be false before run(), which would otherwise return without doing
        // anything.
        finalize();
        resultsList()->clear();
        waiting_ = false;
        run();
    });
}

// Writing -----------------------------------------------------------------------------------------

bool ZVExportSessionController::beginWork(Work work, ZVExportDataHandler* handler)
{
    switch (work) {
    case Work::Checking:
        return handler->beginCheckingUnmappedValues();
    case Work::Writing:
        return handler->beginCreatingData();
    case Work::Handling:
        return handler->beginHandlingData();
    }
    return false;
}

// Collects the handlers whose begin call accepts the work and runs them one after another on a
// single thread. A true result tells run() to stop there, because the worker's end brings the next
// pass. When no handler is due it returns false and run() goes on to its next step.
bool ZVExportSessionController::startWriting(Work work)
{
    // A worker that is already there counts as started; replacing writer_ would destroy a thread
    // that may still be running.
    if (writer_)
        return true;
    QList<ZVExportDataHandler*> handlers;
    qint64 total = 0;
    for (ZVExportDataHandler* handler : session_->dataHandlers()) {
        if (beginWork(work, handler)) {
            handlers.append(handler);
            // A commit counts nothing: the bar is a busy one.
            if (work != Work::Handling)
                total += handler->transactionsCount();
        }
    }
    if (handlers.isEmpty())
        return false;
    work_ = work;
    writing_ = handlers;
    // Owned by this object and lent to the worker as a plain pointer, so it may be reset only
    // after the thread has been joined.
    progress_ = std::make_unique<ZVExportProgress>();
    progress_->setTotal(total);
    ZVExportProgress* progress = progress_.get();
    // Only the copy's objects and the open files: nothing else reads them until the worker ends.
    writer_.reset(QThread::create([handlers, progress, work] {
        for (ZVExportDataHandler* handler : handlers) {
            switch (work) {
            case Work::Checking:
                handler->collectUnmappedValues(progress);
                break;
            case Work::Writing:
                handler->writeData(progress);
                break;
            case Work::Handling:
                // A commit is not cut short; a cancelled run commits no further file.
                if (!progress->isCancelled())
                    handler->handOverData();
                break;
            }
        }
    }));
    // The signal comes from the worker thread, so with this as context the lambda is queued to the
    // main thread. By the time it arrives, finishWriting() may have ended that worker and started
    // another. The isFinished() test then leaves the newer one alone while it runs, and a null
    // writer_ means there is nothing to end.
    connect(writer_.get(), &QThread::finished, this, [this] {
        if (writer_ && writer_->isFinished())
            writingDidEnd(false);
    });
    QProgressBar* bar = progressBar();
    // QProgressBar counts in int, so a larger total is capped: 3,000,000,000 transactions give a
    // maximum of 2,147,483,647, and the timer caps the value the same way. A total of 0, as for
    // commits, makes the range 0 to 0, which Qt draws as a busy bar.
    bar->setRange(0, int(std::min<qint64>(total, std::numeric_limits<int>::max())));
    bar->setValue(0);
    // Made once and reused by later workers. It polls the counter every 50 ms, so the worker never
    // touches a widget; progress_ is tested because it is null between workers.
    if (!progressTimer_) {
        progressTimer_ = new QTimer(this);
        progressTimer_->setInterval(50);
        connect(progressTimer_, &QTimer::timeout, this, [this] {
            if (progress_)
                progressBar()->setValue(int(std::min<qint64>(progress_->done(), progressBar()->maximum())));
        });
    }
    progressTimer_->start();
    showPage(Page::Loading, QStringLiteral("%1 : 0 / %2").arg(text(QStringLiteral("HandlingData"))).arg(session_->dataHandlers().size()));
    // Cancel stops the worker; the sheet then cancels the session (nothing is committed).
    configureButtons([] {}, {});
    // Started last, when writing_, the progress object, the signal connection and the page are in
    // place.
    writer_->start();
    return true;
}

// Common end of a worker, on the main thread, whether it finished or was cancelled. It joins the
// thread, drops the progress object and gives each handler that was begun its matching end call.
void ZVExportSessionController::writingDidEnd(bool cancelled)
{
    // Returns almost at once after a normal finish; after a cancel it blocks until the worker has
    // come out of its current handler. Only then may the thread and the progress object it points
    // to be destroyed.
    writer_->wait();
    writer_.reset();
    progressTimer_->stop();
    // The last poll may be up to 50 ms old, so the bar is filled by hand.
    if (!cancelled && progress_)
        progressBar()->setValue(progressBar()->maximum());
    progress_.reset();
    // Takes the list and leaves writing_ empty, so no handler can get its end call twice.
    for (ZVExportDataHandler* handler : std::exchange(writing_, {})) {
        switch (work_) {
        case Work::Checking:
            handler->endCheckingUnmappedValues(cancelled);
            break;
        case Work::Writing:
            handler->endCreatingData(cancelled);
            break;
        case Work::Handling:
            // What was committed stays committed: the status tells.
            handler->endHandlingData();
            break;
        }
    }
    // A cancelled worker schedules no pass: its callers are tearing down, replacing or cancelling
    // the session.
    if (!cancelled)
        scheduleRun();
}

// Cancels the worker and blocks until it is gone. Without a worker it does nothing, so the
// destructor, a manager change and Cancel can call it at any time.
void ZVExportSessionController::stopWriting()
{
    if (!writer_)
        return;
    progress_->cancel();
    writingDidEnd(true);
}

void ZVExportSessionController::finishWriting()
{
    // The check's end leads to the writing: both, as the loop would run them.
    while (writer_) {
        writingDidEnd(false);
        run();
    }
}

// Looks the bar up in the Loading page instead of keeping a pointer to it; null while there are no
// pages.
QProgressBar* ZVExportSessionController::progressBar() const
{
    QWidget* busy = pages() ? pages()->widget(int(Page::Loading)) : nullptr;
    return busy ? busy->findChild<QProgressBar*>() : nullptr;
}

// Settings and mapping ------------------------------------------------------------------------------

bool ZVExportSessionController::showSettingsPage()
{
    // Alt brings up the page for a configuration set to skip it, but not a second time:
    // settingsShown() is tested regardless of the key.
    const bool alternate = alternateKeyHeld();
    for (ZVExportDataHandler* handler : session_->dataHandlers()) {
        ZVExportPlugin* plugin = handler->plugin();
        if (handler->status() == ZVExportDataHandler::Failed || !plugin || plugin->settingsShown()
            || !(plugin->showSettings() || alternate))
            continue;
        // Set before the page is up, so the next pass moves on. As the flag belongs to the
        // configuration, two handlers that share one get a single page.
        plugin->setSettingsShown(true);
        auto container = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(container.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The destination may still change; writer and configuration are chosen already.
        auto handlerSettings = std::make_unique<ZVExportDataHandlerSettingsController>(handler);
        handlerSettings->setReadOnly(true);
        auto settings = std::make_unique<ZVExportPluginSettingsController>(plugin);
        layout->addWidget(handlerSettings->view());
        layout->addWidget(settings->view(), 1);
        // The host takes over the container with both views in it. The controllers are not owned
        // by those widgets, so they are kept in members for as long as the page is in use;
        // assigning them drops the previous page's controllers.
        replaceContent(settingsHost_, container.release());
        handlerSettings_ = std::move(handlerSettings);
        settingsController_ = std::move(settings);
        showPage(Page::Settings, fill(QStringLiteral("PluginSettings"), plugin->title()));
        configureButtons([] {}, [this] { continueAfterPage(); });
        return true;
    }
    return false;
}

bool ZVExportSessionController::showMappingPage()
{
    const bool alternate = alternateKeyHeld();
    for (ZVExportDataHandler* handler : session_->dataHandlers()) {
        ZVExportPlugin* plugin = handler->plugin();
        if (handler->status() == ZVExportDataHandler::Failed || !plugin || plugin->mappingShown()
            || !(plugin->showMapping() || alternate))
            continue;
        // As with the settings page, the flag is what lets the next pass get past this
        // configuration.
        plugin->setMappingShown(true);
        showMappingOf(plugin);
        showPage(Page::Mapping, fill(QStringLiteral("PluginMapping"), plugin->title()));
        configureButtons([] {}, [this] { continueAfterPage(); });
        return true;
    }
    return false;
}

void ZVExportSessionController::showMappingOf(ZVExportPlugin* plugin)
{
    // The page is built anew each time, also after a custom field is added or removed, so the rows
    // follow the configuration's present fields.
    mappingView_ = mappingViewForPlugin(plugin);
    replaceContent(mappingHost_, mappingView_);
}

// Tests the rules in order and returns the text of the first one broken. Every writer refuses an
// empty name or one already in use; JSON and XML writers also check the parts between slashes.
QString ZVExportSessionController::refusalOfField(const ZVExportPlugin* plugin, const QString& field, bool splits)
{
    const QStringList& fields = splits ? plugin->splitsFields() : plugin->transactionsFields();
    if (field.isEmpty())
        return text(QStringLiteral("FieldNameEmpty"));
    if (fields.contains(field))
        return text(QStringLiteral("FieldNameTaken"));
    // An empty part comes from a doubled, leading or trailing slash: "a//b" splits into "a", ""
    // and "b", which a JSON writer refuses.
    const QStringList components = field.split(u'/');
    if (dynamic_cast<const ZVJSONExportPlugin*>(plugin)
        && std::any_of(components.cbegin(), components.cend(), [](const QString& c) { return c.isEmpty(); }))
        return text(QStringLiteral("FieldNameEmptyComponent"));
    if (dynamic_cast<const ZVXMLExportPlugin*>(plugin)) {
        // In "item/@id" the names tested are "item" and "id". In "@id/item" the sign stays on, as
        // it is dropped from the last component only, and "@id" is tested as it stands.
        for (qsizetype index = 0; index < components.size(); ++index) {
            QString name = components[index];
            // The last component may name an attribute.
            if (index == components.size() - 1 && name.startsWith(u'@'))
                name.remove(0, 1);
            if (!QB::isValidXMLTag(name))
                return text(QStringLiteral("FieldNameNotXML"));
        }
    }
    return {};
}

void ZVExportSessionController::addMappingRows(QVBoxLayout* rows, ZVExportPlugin* plugin, bool splits)
{
    // rows has to be installed on a widget already, or the labels and buttons would be made
    // without a parent.
    QWidget* parent = rows->parentWidget();
    // The fields in one grid: their labels share one width.
    auto* grid = new QGridLayout;
    rows->addLayout(grid);
    const QStringList fields = splits ? plugin->splitsFields() : plugin->transactionsFields();
    const QVariantMap mapping = splits ? plugin->splitsMapping() : plugin->transactionsMapping();
    const bool custom = splits ? plugin->hasCustomSplitsFields() : plugin->hasCustomTransactionsFields();
    const QString prefix = splits ? QStringLiteral("split:") : QStringLiteral("transaction:");
    for (const QString& field : fields) {
        const std::optional<QStringList> keyPaths
            = splits ? plugin->possibleKeyPathsForSplitsField(field) : plugin->possibleKeyPathsForTransactionsField(field);
        // A field with no key path to offer gets no row, and so no remove button either.
        if (!keyPaths || keyPaths->isEmpty())
            continue;
        // An empty QGridLayout already reports one row, so the first field goes to row 1 and the
        // next to row 2; row 0 stays empty.
        const int line = grid->rowCount();
        auto* label = new QLabel(fieldTitle(plugin, field, splits), parent);
        auto* button = new QComboBox(parent);
        button->setObjectName(prefix + field);
        button->addItem(QString(), QVariant());
        for (const QString& keyPath : *keyPaths)
            button->addItem(QBLocalizedString(keyPath), keyPath);
        // A key path no longer offered shows the empty entry.
        button->setCurrentIndex(std::max(0, button->findData(mapping.value(field).toString())));
        // activated is sent for a choice by the user and not for an index set from code, so
        // filling the page records no undo step.
        connect(button, &QComboBox::activated, this, [plugin, field, splits, button](int index) {
            // The first entry carries no data, so choosing it gives an empty key path, passed on
            // as a null string.
            const QString keyPath = button->itemData(index).toString();
            ZVExportPaneBinder::undoStep(plugin, text(QStringLiteral("PluginMappingStep")), [&] {
                if (splits)
                    plugin->mapKeyPathWithSplitsField(keyPath.isEmpty() ? QString() : keyPath, field);
                else
                    plugin->mapKeyPathWithTransactionsField(keyPath.isEmpty() ? QString() : keyPath, field);
            });
        });
        grid->addWidget(label, line, 0);
        grid->addWidget(button, line, 1);
        if (custom) {
            auto* remove = new QPushButton(QStringLiteral("X"), parent);
            remove->setObjectName(QStringLiteral("remove:") + prefix + field);
            connect(remove, &QPushButton::clicked, this, [this, plugin, field, splits] {
                if (splits)
                    plugin->removeSplitsField(field);
                else
                    plugin->removeTransactionsField(field);
                // Rebuilds the page that holds the clicked button; this works because
                // replaceContent() defers the deletion.
                showMappingOf(plugin);
            });
            grid->addWidget(remove, line, 2);
        }
    }
    grid->setColumnStretch(1, 1);
    if (!custom)
        return;
    const int line = grid->rowCount();
    auto* name = new QLineEdit(parent);
    name->setObjectName(QStringLiteral("add:") + prefix + QStringLiteral("field"));
    auto* add = new QPushButton(text(splits ? QStringLiteral("AddSplitsField") : QStringLiteral("AddTransactionsField")), parent);
    add->setObjectName(QStringLiteral("add:") + prefix + QStringLiteral("button"));
    connect(add, &QPushButton::clicked, this, [this, plugin, splits, name, add] {
        const QString field = name->text();
        const QString refusal = refusalOfField(plugin, field, splits);
        // A refused name changes nothing in the configuration: the text stays in the field and the
        // reason goes into the tool tip.
        if (!refusal.isEmpty()) {
            add->setToolTip(refusal);
            QB::shakeWithDelegate(add);
            return;
        }
        if (splits)
            plugin->addSplitsField(field);
        else
            plugin->addTransactionsField(field);
        showMappingOf(plugin);
    });
    grid->addWidget(name, line, 0);
    grid->addWidget(add, line, 1, Qt::AlignLeft);
}

// Returns a scroll area without a parent, which belongs to the caller until it is put in a layout.
// A null plugin gives an empty one.
QScrollArea* ZVExportSessionController::mappingViewForPlugin(ZVExportPlugin* plugin)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("mappingView"));
    if (!plugin)
        return scroll;
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(10);
    addMappingRows(rows, plugin, false);
    rows->addSpacing(10);
    addMappingRows(rows, plugin, true);
    rows->addSpacing(10);

    auto* row = new QHBoxLayout;
    auto* skip = new QCheckBox(text(QStringLiteral("SkipDialog")), content);
    skip->setObjectName(QStringLiteral("skipDialogButton"));
    // The box is the reverse of showMapping(). It is set before the connection below, because
    // toggled is also sent for changes made from code and would record an undo step.
    skip->setChecked(!plugin->showMapping());
    connect(skip, &QCheckBox::toggled, this, [plugin](bool checked) {
        ZVExportPaneBinder::undoStep(plugin, QBLocalizedString(QStringLiteral("ExportPlugin.showMapping"), QStringLiteral("Synchronization")),
                                     [&] { plugin->setShowMapping(!checked); });
    });
    auto* hint = new QLabel(text(QStringLiteral("HoldDownOptionKey")), content);
    QFont small = hint->font();
    small.setPointSize(10);
    hint->setFont(small);
    row->addWidget(skip);
    row->addWidget(hint);
    row->addStretch();
    rows->addLayout(row);
    rows->addStretch();

    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured once the rows are in. Content 800 high gives a minimum of 100, a maximum of 800 and
    // a starting height of 600; content 60 high gives 60 for all three.
    const int height = content->sizeHint().height();
    scroll->setMinimumHeight(std::min(height, 100));
    scroll->setMaximumHeight(height);
    scroll->resize(content->sizeHint().width(), std::min(height, 600));
    return scroll;
}

// Unmapped values -----------------------------------------------------------------------------------

bool ZVExportSessionController::showUnmappedValuesPage()
{
    // Serves the first handler that did not fail and whose configuration has unmapped values;
    // others get their turn in later passes.
    for (ZVExportDataHandler* handler : session_->dataHandlers()) {
        ZVExportPlugin* plugin = handler->plugin();
        if (handler->status() == ZVExportDataHandler::Failed || !plugin || plugin->unmappedValues().isEmpty())
            continue;
        unmappedValues_ = plugin->unmappedValues().values();
        // Sorted by field and then by value, so that the values of one field stand together.
        std::sort(unmappedValues_.begin(), unmappedValues_.end(), [](const auto& a, const auto& b) {
            const int byField = QString::localeAwareCompare(a->field(), b->field());
            return byField != 0 ? byField < 0 : QString::localeAwareCompare(a->value().toString(), b->value().toString()) < 0;
        });
        auto* list = new QWidget;
        auto* form = new QFormLayout(list);
        for (const std::shared_ptr<ZVUnmappedExportedValue>& value : std::as_const(unmappedValues_)) {
            auto* button = new QComboBox(list);
            button->setObjectName(value->ID());
            button->addItem(QString());
            for (const QVariant& possible : value->possibleValues())
                button->addItem(possible.toString());
            // unmappedValues_ keeps the entries while the page is up. A weak pointer lets a button
            // outlive that list: once the entry is gone, a choice does nothing.
            std::weak_ptr<ZVUnmappedExportedValue> weak = value;
            // The empty entry shifts the indexes by one: index 2 picks possibleValues()[1], and
            // index 0 takes the mapping back with an invalid QVariant.
            connect(button, &QComboBox::activated, this, [weak](int index) {
                if (auto entry = weak.lock())
                    entry->setMappedObject(index > 0 ? entry->possibleValues().value(index - 1) : QVariant());
            });
            form->addRow(QStringLiteral("%1 : %2").arg(value->field(), value->value().toString()), button);
        }
        replaceContent(unmappedHost_, list);
        showPage(Page::UnmappedValues, fill(QStringLiteral("UnmappedValues"), plugin->title()));
        configureButtons([this] { unmappedValues_.clear(); },
                         [this] {
                             // Moved to a local first: the entries stay alive while they are
                             // mapped, and the member is empty before the next pass, which may
                             // fill it for another configuration.
                             const auto values = std::exchange(unmappedValues_, {});
                             for (const std::shared_ptr<ZVUnmappedExportedValue>& value : values)
                                 value->map();
                             continueAfterPage();
                         });
        return true;
    }
    return false;
}

QList<QComboBox*> ZVExportSessionController::unmappedValueButtons() const
{
    return unmappedHost_ ? unmappedHost_->findChildren<QComboBox*>() : QList<QComboBox*>{};
}

// Results ------------------------------------------------------------------------------------------

void ZVExportSessionController::showResults()
{
    // Rows are matched to handlers by their index in this copy, which showLogOfRow() and
    // finalize() read later, so the list has to be filled in the same order.
    resultsSnapshot_ = session_->dataHandlers();
    resultsList()->clear();
    for (ZVExportDataHandler* handler : std::as_const(resultsSnapshot_)) {
        const bool failed = handler->status() == ZVExportDataHandler::Failed;
        auto* item = new QListWidgetItem(resultsList());
        item->setData(Qt::UserRole, failed);
        auto* cell = new ZVExportDataHandlerStatusCell;
        cell->setDataHandler(handler);
        item->setSizeHint(cell->sizeHint());
        resultsList()->setItemWidget(item, cell);
    }
    // The first row's log is laid out in a pass of its own, once: the page shows at once.
    deferringLog_ = true;
    resultsList()->setCurrentRow(resultsSnapshot_.isEmpty() ? -1 : 0);
    deferringLog_ = false;
    showPage(Page::Results, text(QStringLiteral("ExportResults")));
    // The row is read when the timer fires, so a selection made in the meantime counts. With this
    // as context, the call is dropped if the controller is gone by then.
    QTimer::singleShot(0, this, [this] { showLogOfRow(resultsList()->currentRow()); });
}

// Null when there is no list yet, when the row is out of range or when its widget is of another
// type.
ZVExportDataHandlerStatusCell* ZVExportSessionController::statusCell(int row) const
{
    QListWidgetItem* item = resultsList() ? resultsList()->item(row) : nullptr;
    return item ? qobject_cast<ZVExportDataHandlerStatusCell*>(resultsList()->itemWidget(item)) : nullptr;
}

// Shows the log of a row, or an empty one for a row outside the snapshot, such as -1 for no
// selection. Equal text is skipped only if the view agrees with it about being empty: if the view
// was cleared elsewhere while shownLog_ still holds the text, the log is laid out again.
void ZVExportSessionController::showLogOfRow(int row)
{
    if (deferringLog_)
        return;
    const QString log = row >= 0 && row < resultsSnapshot_.size() ? resultsSnapshot_[row]->log() : QString();
    // A large export's log takes milliseconds to lay out: never twice for the same text.
    if (log == shownLog_ && !log.isEmpty() == !logView()->document()->isEmpty())
        return;
    shownLog_ = log;
    logView()->setHtml(log);
}

// Hands the handlers of the results page to the session inside one undo group of the original
// manager. Without a copy, an original or an undo manager, the handlers are finalized with no
// group.
void ZVExportSessionController::finalize()
{
    // What the export changed or saved in the document is one step.
    QBDatabaseManager* original = scratchCopy() ? scratchCopy()->originalDatabaseManager() : nullptr;
    QBUndoManager* undo = original ? original->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    // Empties the snapshot as it passes it on, so a later row change finds no handler to read.
    session_->finalizeDataHandlers(std::exchange(resultsSnapshot_, {}));
    if (undo) {
        // The name is set while the group is still open, so that it goes to this step.
        undo->setActionName(QBLocalizedString(QStringLiteral("Export")));
        undo->endUndoGrouping();
    }
}

void ZVExportSessionController::cancelRunningSession()
{
    // The worker has to be out of the handlers before the session cancels them.
    stopWriting();
    session_->cancel();
}
