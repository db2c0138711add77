/*
 * Connects a document's import and export commands with file panels, plug-in choices and session
 * sheets. A panel picks the files and a format; importURLs or exportToURL then finds or opens the
 * sheet and makes its provider or handler in the sheet's copy of the database, not in the
 * document. Each Kind has its own pop-ups and one session sheet, which later requests join while
 * it is open. A request that comes while the copy is being taken is put off and started over, so
 * it looks up its controller and manager afresh. Callbacks hold guarded pointers, as the document
 * may close meanwhile.
 */
#include "shell/ZVImportExportCommands.h"

#include "document/QBWorkspace.h"
#include "export/ZVLibraryExport.h"
#include "import/ZVLibraryImport.h"
#include "shell/ZVDocument.h"
#include "export/screens/ZVExportPluginsController.h"
#include "export/screens/ZVExportSessionController.h"
#include "import/screens/ZVImportBrowserDelegate.h"
#include "import/screens/ZVImportDataProvidersController.h"
#include "import/screens/ZVImportPluginsController.h"
#include "import/screens/ZVImportSessionController.h"
#include "transaction-list/ZVImportedTransactionsController.h"
#include "shell/ZVLibraryController.h"

#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVUser.h"
#include "controls/QBAlert.h"
#include "controls/QBObserverPopUpButton.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVExportPluginsList.h"
#include "export/ZVURLExportDataHandler.h"
#include "foundation/QBObserver.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBSortDescriptor.h"
#include "store/QBDatabaseManagerCopyTask.h"
#include "store/QBPluginsManager.h"
#include "transactions/ZVAbstractTransaction.h"
#include "window/QBAttachedWindow.h"
#include "window/QBTreeNodesDataSource.h"

#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>

#include <algorithm>

// The controls of one kind. The accessory is the parent of format and plugin, so these two are
// plain pointers that live as long as it does. classes runs parallel to the rows of format: row 2
// shows the class at index 2. The manager is not owned.
struct ZVImportExportCommands::PopUps {
    std::unique_ptr<QWidget> accessory;
    QComboBox* format = nullptr;
    QBObserverPopUpButton* plugin = nullptr;
    std::unique_ptr<QBObserver> observer;
    QBDatabaseManager* manager = nullptr;
    QList<const QBClass*> classes;
};

namespace {

const QBClass& typeOf(ZVImportExportCommands::Kind kind)
{
    return kind == ZVImportExportCommands::Kind::Import ? ZVImportPlugin::staticClass() : ZVExportPlugin::staticClass();
}

// An extension "abc" with the description "Ledger" gives "Ledger (*.abc)"; a format without an
// extension gives its description alone.
QString exportNameFilter(const QBClass* pluginClass)
{
    const QString extension = ZVImportExportCommands::extensions(pluginClass, ZVImportExportCommands::Kind::Export).value(0);
    const QString description = ZVImportExportCommands::formatDescription(pluginClass, ZVImportExportCommands::Kind::Export);
    return extension.isEmpty() ? description : QStringLiteral("%1 (*.%2)").arg(description, extension);
}

} // namespace

ZVImportExportCommands::ZVImportExportCommands(ZVDocument* document)
    : QObject(nullptr)
    , document_(document)
    , import_(std::make_unique<PopUps>())
    , export_(std::make_unique<PopUps>())
{
    buildPopUps(Kind::Import);
    buildPopUps(Kind::Export);
    const QString manageExport = QStringLiteral("manageExportPlugins:");
    // Registration is shared by all documents, so a sheet already registered under this name is
    // kept. The block acts on the document it is handed, not on the one whose construction
    // registered it.
    if (!ZVDocument::hasSheet(manageExport))
        ZVDocument::registerSheet(manageExport, [](ZVDocument* document) { document->importExportCommands()->manageExportPlugins(); });
    ZVDocument::registerSheet(QStringLiteral("manageImportPlugins:"), [](ZVDocument* shown) {
        if (ZVImportExportCommands* commands = shown ? shown->importExportCommands() : nullptr)
            commands->showImportPluginsSheet();
    });
}

ZVImportExportCommands::~ZVImportExportCommands()
{
    // A sheet without a window to live in goes with the document.
    delete importSheet_.data();
    delete exportSheet_.data();
    delete importPluginsSheet_.data();
    for (PopUps* popUps : {import_.get(), export_.get()}) {
        // The pop-up and its observer are taken apart before the members are destroyed, so neither
        // is told anything by the other while it goes.
        popUps->plugin->setObserver(nullptr);
        if (popUps->observer)
            popUps->observer->setDelegate(nullptr);
    }
}

// Plug-in classes ----------------------------------------------------------------------------------

QList<const QBClass*> ZVImportExportCommands::pluginClasses(Kind kind)
{
    // No answer from the plug-ins manager counts as no plug-ins, so callers have just one empty
    // case to handle.
    return QBPluginsManager::sharedManager().pluginsOfType(typeOf(kind)).value_or(QList<const QBClass*>{});
}

QString ZVImportExportCommands::formatDescription(const QBClass* pluginClass, Kind kind)
{
    if (!pluginClass)
        return {};
    if (kind == Kind::Export)
        return ZVExportPlugin::formatDescriptionOfClass(pluginClass);
    // An export class can describe itself, but an import format is described by an instance, so
    // one is made for the question and dropped on return.
    const std::unique_ptr<QBRuntimeObject> sample = pluginClass->create();
    const auto* plugin = dynamic_cast<const ZVImportPlugin*>(sample.get());
    return plugin ? plugin->formatDescription() : QString();
}

// Gives an empty list for a null class or one of the other kind. Export gives at most one
// extension, which callers read with value(0). Import gives all of them in lower case, "ABC" as
// "abc", because panelSelectionDidChange compares them with lower-cased file suffixes.
QStringList ZVImportExportCommands::extensions(const QBClass* pluginClass, Kind kind)
{
    if (!pluginClass)
        return {};
    const std::unique_ptr<QBRuntimeObject> sample = pluginClass->create();
    if (kind == Kind::Export) {
        const auto* plugin = dynamic_cast<const ZVExportPlugin*>(sample.get());
        return plugin && !plugin->extension().isEmpty() ? QStringList{plugin->extension()} : QStringList{};
    }
    const auto* plugin = dynamic_cast<const ZVImportPlugin*>(sample.get());
    QStringList lowerCase;
    for (const QString& extension : plugin ? plugin->extensions() : QStringList{})
        lowerCase.append(extension.toLower());
    return lowerCase;
}

// Pop-ups ------------------------------------------------------------------------------------------

ZVImportExportCommands::PopUps& ZVImportExportCommands::popUps(Kind kind) const
{
    return kind == Kind::Import ? *import_ : *export_;
}

void ZVImportExportCommands::buildPopUps(Kind kind)
{
    PopUps& set = popUps(kind);
    set.accessory = std::make_unique<QWidget>();
    set.accessory->setObjectName(kind == Kind::Import ? QStringLiteral("importAccessoryView")
                                                      : QStringLiteral("exportAccessoryView"));
    auto* form = new QFormLayout(set.accessory.get());
    set.format = new QComboBox(set.accessory.get());
    // Kept together with the rows made from it: the row index is the sole link from the combo back
    // to a class, so the two must not get out of step.
    set.classes = pluginClasses(kind);
    for (const QBClass* pluginClass : std::as_const(set.classes))
        set.format->addItem(formatDescription(pluginClass, kind));
    set.plugin = new QBObserverPopUpButton(false, set.accessory.get());
    set.plugin->setTitleKeyPath(QStringLiteral("name"));
    // Shown while no configuration is selected. importURLs and exportToURL then create a new one
    // in the session's copy.
    set.plugin->setNullPlaceholder(QBLocalizedString(QStringLiteral("NewConfiguration")));
    set.observer = std::make_unique<QBObserver>(QStringLiteral("plugins"), QString(), QString());
    set.observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    set.plugin->setObserver(set.observer.get());
    form->addRow(QBLocalizedString(QStringLiteral("Format")), set.format);
    form->addRow(QBLocalizedString(QStringLiteral("Configuration")), set.plugin);
    // activated reports a choice of the user and not a call of setCurrentIndex, so chooseFormat
    // can set the row without being called again.
    connect(set.format, &QComboBox::activated, this, [this, kind](int index) {
        chooseFormat(kind, popUps(kind).classes.value(index));
    });
}

QWidget* ZVImportExportCommands::accessoryView(Kind kind) const
{
    return popUps(kind).accessory.get();
}

QComboBox* ZVImportExportCommands::formatButton(Kind kind) const
{
    return popUps(kind).format;
}

QBObserverPopUpButton* ZVImportExportCommands::pluginButton(Kind kind) const
{
    return popUps(kind).plugin;
}

// Finds the list holding the configurations of one format in the manager's library. Null when
// there is no class or no library; callers pass that on to the observer as it is.
QBDatabaseObject* ZVImportExportCommands::listOf(const QBClass* pluginClass, Kind kind, QBDatabaseManager* manager) const
{
    ZVLibrary* root = pluginClass ? library(manager) : nullptr;
    if (!root)
        return nullptr;
    if (kind == Kind::Import)
        return ZVLibraryImport::of(root).importPluginsList(*pluginClass);
    return ZVLibraryExport::of(root).exportPluginsList(*pluginClass);
}

// Accepts a null list: the cast then gives null, as it does for a list of the other kind.
QBRuntimeObject* ZVImportExportCommands::lastSelectedOf(QBDatabaseObject* list, Kind kind) const
{
    if (kind == Kind::Import) {
        auto* imports = dynamic_cast<ZVImportPluginsList*>(list);
        return imports ? imports->lastSelectedPlugin() : nullptr;
    }
    auto* exports = dynamic_cast<ZVExportPluginsList*>(list);
    return exports ? exports->lastSelectedPlugin() : nullptr;
}

// Moves the pop-ups to another manager, or to none. Whatever still depends on the old one is dealt
// with first: the copy taken ahead is dropped and the open sheets are told.
void ZVImportExportCommands::setDatabaseManager(QBDatabaseManager* manager)
{
    // A copy taken ahead is of the manager going.
    importCopyAhead_.reset();
    importCopyAheadOf_ = nullptr;
    // An open sheet's scratch copy commits into the manager it was made from: never into another.
    for (QBAttachedWindow* sheet : {importSheet_.data(), exportSheet_.data()}) {
        // A sheet whose original manager is the one being set is left alone, so setting the same
        // manager again does not disturb it.
        auto* controller = sheet ? dynamic_cast<ZVSessionSheetController*>(sheet->rootViewController()) : nullptr;
        if (controller && controller->originalDatabaseManager() != manager)
            controller->databaseManagerWillBeReplaced();
    }
    for (Kind kind : {Kind::Import, Kind::Export}) {
        PopUps& set = popUps(kind);
        set.manager = manager;
        // Without plug-in classes the combo gets row -1, and value(0) on the next line gives null
        // instead of reading past the end.
        set.format->setCurrentIndex(set.classes.isEmpty() ? -1 : 0);
        set.observer->setObservedObject(listOf(set.classes.value(0), kind, manager));
        // The old selection belongs to the previous manager. The last selected configuration is
        // looked up again when a panel is opened.
        set.plugin->setSelectedRepresentedObject(nullptr);
    }
}

// An index of -1, as in an empty combo, gives null, which callers take as no format.
const QBClass* ZVImportExportCommands::chosenFormat(Kind kind) const
{
    const PopUps& set = popUps(kind);
    return set.classes.value(set.format->currentIndex());
}

// Called when the user picks a format, and by the import panel when the chosen files agree on an
// extension. A class that is not among the rows is ignored.
void ZVImportExportCommands::chooseFormat(Kind kind, const QBClass* pluginClass)
{
    PopUps& set = popUps(kind);
    const qsizetype index = set.classes.indexOf(pluginClass);
    if (index < 0)
        return;
    set.format->setCurrentIndex(int(index));
    // An open save panel has to follow the format. With the old default suffix, a name typed
    // without one would get the extension of the previous format.
    if (kind == Kind::Export && exportPanel_) {
        exportPanel_->setNameFilter(exportNameFilter(pluginClass));
        exportPanel_->setDefaultSuffix(extensions(pluginClass, kind).value(0));
    }
    QBDatabaseObject* list = listOf(pluginClass, kind, set.manager);
    // Choosing the current format again ends here. Going on would replace the configuration the
    // user has just picked with the last selected one.
    if (list == set.observer->observedObject())
        return;
    set.observer->setObservedObject(list);
    set.plugin->setSelectedRepresentedObject(lastSelectedOf(list, kind));
}

QBRuntimeObject* ZVImportExportCommands::selectedConfiguration(Kind kind) const
{
    return popUps(kind).plugin->selectedRepresentedObject();
}

// The selected configuration's counterpart in the session's copy; none when it
// is gone meanwhile, or is not of the chosen format.
QBDatabaseObject* ZVImportExportCommands::configurationIn(QBDatabaseManager* manager, Kind kind) const
{
    // The selected object lives in the document's manager, while the session works on a copy. The
    // ID is what the two have in common, so the counterpart is looked up by it.
    auto* selected = dynamic_cast<QBDatabaseObject*>(selectedConfiguration(kind));
    QBDatabaseObject* found = selected && manager ? manager->objectWithID(selected->ID()) : nullptr;
    // Classes are compared by address, which is an exact match: an object of a subclass of the
    // chosen format does not count.
    if (!found || found->isDeleted() || &found->objectClass() != chosenFormat(kind))
        return nullptr;
    return found;
}

// Panels -------------------------------------------------------------------------------------------

bool ZVImportExportCommands::runPanel(QFileDialog& panel, Kind kind)
{
    QWidget* accessory = accessoryView(kind);
    // Qt's own file dialog is laid out in a grid, so the accessory takes a new last row across all
    // columns. A native dialog would have no such place, which is why both callers turn it off.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    accessory->show();
    // A runner, when set, answers in place of the modal loop.
    const bool confirmed = panelRunner_ ? panelRunner_(panel) : panel.exec() == QDialog::Accepted;
    // The accessory outlives the panel.
    accessory->hide();
    // Adding the accessory to the layout made it a child of the panel, which deletes its children.
    // Without this the pop-ups would be left pointing at deleted widgets.
    accessory->setParent(nullptr);
    return confirmed;
}

// Asks for statement files and imports them. The panel runs as an activity of the document's
// queue, so done has to be called on each way out, the early one included.
void ZVImportExportCommands::importStatements()
{
    QPointer<ZVImportExportCommands> self(this);
    document_->activities().performActivity([self](QBActivityQueue::Completion done) {
        if (!self) {
            done();
            return;
        }
        PopUps& set = self->popUps(Kind::Import);
        // Preselects the configuration used last for the current format, as setDatabaseManager
        // leaves the pop-up without a selection.
        set.plugin->setSelectedRepresentedObject(self->lastSelectedOf(dynamic_cast<QBDatabaseObject*>(set.observer->observedObject()), Kind::Import));
        QStringList patterns;
        for (const QBClass* pluginClass : std::as_const(set.classes))
            for (const QString& extension : extensions(pluginClass, Kind::Import))
                // A file without extension has no pattern of its own ("*." would show nothing).
                if (!extension.isEmpty() && !patterns.contains(QStringLiteral("*.") + extension))
                    patterns.append(QStringLiteral("*.") + extension);
        QFileDialog panel(self->document_->windowForSheet());
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setFileMode(QFileDialog::ExistingFiles);
        panel.setLabelText(QFileDialog::Accept, QBLocalizedString(QStringLiteral("Import")));
        panel.setDirectory(QB::documentsFolder());
        panel.setNameFilter(QBLocalizedString(QStringLiteral("StatementFiles")).arg(patterns.join(u' ')));
        // The format follows the files while the panel is still open, through currentChanged, and
        // once more on acceptance. Both signals lead to the full selection, not just the file they
        // report. The reference to the panel is good for as long as the connections, which end
        // with it.
        const auto follow = [self, &panel] {
            if (self)
                self->panelSelectionDidChange(panel.selectedFiles());
        };
        connect(&panel, &QFileDialog::currentChanged, self.data(), follow);
        connect(&panel, &QFileDialog::filesSelected, self.data(), follow);
        // The user picks the files in about the time a large document's copy takes.
        self->startImportCopyAhead();
        // The panel's event loop also delivers the queued slices, so the copy advances while the
        // user is choosing.
        const bool confirmed = self->runPanel(panel, Kind::Import);
        const QList<QUrl> urls = panel.selectedUrls();
        // Called before importURLs, because the sheet opened there is begun on the same activity
        // queue, where this activity would still be in its way.
        done();
        if (!self)
            return;
        if (confirmed && !urls.isEmpty())
            self->importURLs(urls);
        // Drops a copy that was not taken over, as after a cancelled panel. If the sheet took it,
        // the pointer is already empty.
        self->importCopyAhead_.reset();
    });
}

void ZVImportExportCommands::startImportCopyAhead()
{
    importCopyAhead_.reset();
    // Remembered so that importSessionController can tell whether the copy still belongs to the
    // document's current manager.
    importCopyAheadOf_ = document_->databaseManager();
    // An open sheet has a copy of its own that the new files will join, so none is started for it.
    if (importSheet_ || !importCopyAheadOf_)
        return;
    importCopyAhead_ = std::make_unique<QBDatabaseManagerCopyTask>(*importCopyAheadOf_);
    copyAheadNextSlice();
}

// One slice per event-loop pass, as the sheet takes its own; the sheet goes on from there.
void ZVImportExportCommands::copyAheadNextSlice()
{
    // The chain ends when advance reports the copy as complete. It also ends when the task is
    // gone, either dropped with the panel or the manager, or handed over to the sheet.
    if (!importCopyAhead_ || importCopyAhead_->advance(ZVSessionSheetController::copySliceBudget()))
        return;
    QPointer<ZVImportExportCommands> self(this);
    // Queued instead of looped, so the panel's events are handled between two slices and the
    // window stays responsive.
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->copyAheadNextSlice();
    }, Qt::QueuedConnection);
}

// Picks a format when all the files share one extension, whatever its case: a.abc and b.ABC both
// count as "abc". A mixed selection, or an extension that no class lists, leaves the format as it
// is. If several classes list the extension, the first one is taken.
void ZVImportExportCommands::panelSelectionDidChange(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const QString extension = QFileInfo(paths.first()).suffix().toLower();
    for (const QString& path : paths)
        if (QFileInfo(path).suffix().toLower() != extension)
            return;
    for (const QBClass* pluginClass : std::as_const(popUps(Kind::Import).classes)) {
        if (extensions(pluginClass, Kind::Import).contains(extension)) {
            chooseFormat(Kind::Import, pluginClass);
            return;
        }
    }
}

// True means the step has been handed over and the caller must return; it will run after the copy,
// if this object still exists. False means go on now, which includes a null controller, so callers
// still have to check for that. The steps passed in call the method again from its start, so
// manager, format and configuration are read at that later time.
bool ZVImportExportCommands::deferredUntilCopied(ZVSessionSheetController* controller,
                                                 std::function<void(ZVImportExportCommands&)> step)
{
    if (!controller || !controller->isCopyingDocument())
        return false;
    QPointer<ZVImportExportCommands> self(this);
    controller->performWhenCopied([self, step = std::move(step)] {
        if (self)
            step(*self);
    });
    return true;
}

// Adds one provider per file to the import sheet, which is opened if necessary. All files of a
// call share one configuration.
void ZVImportExportCommands::importURLs(const QList<QUrl>& urls)
{
    ZVImportSessionController* controller = importSessionController();
    // The files are made in the sheet's copy: they join once it is taken.
    if (deferredUntilCopied(controller, [urls](ZVImportExportCommands& commands) { commands.importURLs(urls); }))
        return;
    // While the sheet creates the last statement's transactions on its worker, the copy is
    // the worker's: the files join once it is done.
    if (controller && controller->isCreatingTransactions()) {
        QPointer<ZVImportExportCommands> self(this);
        // Tries again after 100 milliseconds, for as long as the worker is busy. Each attempt
        // begins at the top, so if the sheet has been closed by then, a new one is opened for the
        // files.
        QTimer::singleShot(100, this, [self, urls] {
            if (self)
                self->importURLs(urls);
        });
        return;
    }
    QBDatabaseManager* copy = controller ? controller->databaseManager() : nullptr;
    const QBClass* format = chosenFormat(Kind::Import);
    if (!copy || !format)
        return;
    // The pop-up's configuration is used if the copy still has it; otherwise a new one of the
    // chosen format is made there. Either way the object belongs to the copy, like the providers
    // that refer to it.
    auto* configuration = dynamic_cast<ZVImportPlugin*>(configurationIn(copy, Kind::Import));
    if (!configuration)
        configuration = dynamic_cast<ZVImportPlugin*>(QBDatabaseObject::create(*format, copy));
    for (const QUrl& url : urls) {
        auto* provider = QBDatabaseObject::create<ZVURLImportDataProvider>(copy);
        provider->setName(url.fileName());
        provider->setPlugin(configuration);
        provider->setDataURL(url);
        provider->setFinalizationHandler(importFinalizationHandler());
        // Added last, so the session does not get a provider that still lacks its configuration or
        // its file.
        controller->addDataProvider(provider);
    }
}

// Imports one file without a panel, the caller naming the format and, if it likes, a
// configuration. True means the file was added or put off until the copy is taken, not that its
// import succeeded: the result of the put-off call goes nowhere.
bool ZVImportExportCommands::importStatementFile(const QString& path, const QBClass* pluginClass,
                                                 const QString& configurationID)
{
    if (!pluginClass)
        return false;
    ZVImportSessionController* controller = importSessionController();
    if (deferredUntilCopied(controller, [path, pluginClass, configurationID](ZVImportExportCommands& commands) {
            commands.importStatementFile(path, pluginClass, configurationID);
        }))
        return true;
    QBDatabaseManager* copy = controller ? controller->databaseManager() : nullptr;
    if (!copy)
        return false;
    auto* configuration = configurationID.isEmpty() ? nullptr : copy->objectWithID<ZVImportPlugin>(configurationID);
    auto* provider = QBDatabaseObject::create<ZVURLImportDataProvider>(copy);
    provider->setName(QFileInfo(path).fileName());
    // An empty ID, or one that finds no live configuration, falls back to a new configuration of
    // the given class.
    if (configuration && !configuration->isDeleted()) {
        provider->setPlugin(configuration);
    } else {
        // The class is set first, as createPlugin takes no argument and has to find it on the
        // provider.
        provider->setPluginClass(pluginClass);
        provider->createPlugin();
    }
    // A relative path such as "may.abc" is resolved against the working directory now, since a
    // file URL needs the full path.
    provider->setDataURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    provider->setFinalizationHandler(importFinalizationHandler());
    controller->addDataProvider(provider);
    return true;
}

// The counterpart of importStatements with a save panel: it goes through the same queue, but no
// copy is taken ahead.
void ZVImportExportCommands::exportTransactions()
{
    QPointer<ZVImportExportCommands> self(this);
    document_->activities().performActivity([self](QBActivityQueue::Completion done) {
        if (!self) {
            done();
            return;
        }
        PopUps& set = self->popUps(Kind::Export);
        set.plugin->setSelectedRepresentedObject(self->lastSelectedOf(dynamic_cast<QBDatabaseObject*>(set.observer->observedObject()), Kind::Export));
        QFileDialog panel(self->document_->windowForSheet());
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setLabelText(QFileDialog::Accept, QBLocalizedString(QStringLiteral("Export")));
        panel.setDirectory(QB::documentsFolder());
        const QBClass* format = self->chosenFormat(Kind::Export);
        panel.setNameFilter(exportNameFilter(format));
        panel.setDefaultSuffix(extensions(format, Kind::Export).value(0));
        // Gives chooseFormat access to the panel, so that a change of format updates the filter
        // and suffix. The panel is a local, so the pointer is valid just while it runs.
        self->exportPanel_ = &panel;
        const bool confirmed = self->runPanel(panel, Kind::Export);
        // With nothing chosen this is an empty URL, which is not a local file, so the check below
        // ends the command in that case too.
        const QUrl url = panel.selectedUrls().value(0);
        self->exportPanel_ = nullptr;
        done();
        if (self && confirmed && url.isLocalFile())
            self->exportToURL(url);
    });
}

// Adds one handler for the file to the export sheet, which is opened if necessary. Nothing happens
// without a manager or a chosen format.
void ZVImportExportCommands::exportToURL(const QUrl& url)
{
    ZVExportSessionController* controller = exportSessionController();
    if (deferredUntilCopied(controller, [url](ZVImportExportCommands& commands) { commands.exportToURL(url); }))
        return;
    QBDatabaseManager* copy = controller ? controller->databaseManager() : nullptr;
    const QBClass* format = chosenFormat(Kind::Export);
    if (!copy || !format)
        return;
    // Follows the same rule as the import: the selected configuration's counterpart in the copy,
    // or a new one of the chosen format.
    auto* configuration = dynamic_cast<ZVExportPlugin*>(configurationIn(copy, Kind::Export));
    if (!configuration)
        configuration = dynamic_cast<ZVExportPlugin*>(QBDatabaseObject::create(*format, copy));
    auto* handler = QBDatabaseObject::create<ZVURLExportDataHandler>(copy);
    handler->setName(url.fileName());
    handler->setPlugin(configuration);
    handler->setDataURL(url);
    handler->setFinalizationHandler(exportFinalizationHandler());
    // The document's own transactions, as the transactions screen lists them.
    QList<ZVAbstractTransaction*> transactions;
    QBTreeNodesDataSource* master = document_->libraryController()->transactionsMasterDataSource();
    // Without a data source or its observer the list stays empty and the handler is added all the
    // same. Objects of other types among the rows are skipped by the cast.
    if (master && master->observer()) {
        for (QBRuntimeObject* object : master->observer()->objects())
            if (auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object))
                transactions.append(transaction);
    }
    // The accounts are made before the handler joins, so the session's run finds them in place.
    handler->createAccountsFromTransations(transactions);
    controller->addDataHandler(handler);
}

// This sheet gets the document's own manager and not a copy, unlike the session sheets. There is
// nothing to tidy up at its end, hence the empty block.
QBAttachedWindow* ZVImportExportCommands::manageExportPlugins()
{
    if (!document_->databaseManager())
        return nullptr;
    auto controller = std::make_unique<ZVExportPluginsController>();
    controller->setDatabaseManager(document_->databaseManager());
    return beginSheet(std::move(controller), ZVExportPluginsController::FrameAutosaveName, [] {});
}

// Finalization -------------------------------------------------------------------------------------

ZVImportDataProvider::FinalizationHandler ZVImportExportCommands::importFinalizationHandler()
{
    // The configuration is one of the session's copy, so the choice is recorded there along with
    // the rest of the session's work. A cancelled session records nothing. lastSelectedOf reads
    // the value back for the next panel.
    return [](ZVImportDataProvider* provider, bool cancelled) {
        ZVImportPlugin* configuration = provider && !cancelled ? provider->plugin() : nullptr;
        if (configuration && configuration->list())
            configuration->list()->setLastSelectedPlugin(configuration);
    };
}

ZVExportDataHandler::FinalizationHandler ZVImportExportCommands::exportFinalizationHandler()
{
    // As for imports. The block captures nothing, so it does not matter whether this object still
    // exists when the session calls it.
    return [](ZVExportDataHandler* handler, bool cancelled) {
        ZVExportPlugin* configuration = handler && !cancelled ? handler->plugin() : nullptr;
        if (configuration && configuration->list())
            configuration->list()->setLastSelectedPlugin(configuration);
    };
}

// Sheets -------------------------------------------------------------------------------------------

QBAttachedWindow* ZVImportExportCommands::beginSheet(std::unique_ptr<QBViewController> controller, const QString& name,
                                                     std::function<void()> ended)
{
    QWidget* window = document_->windowForSheet();
    QBAttachedWindow* sheet = QBAttachedWindow::attachedWindowWithRootViewController(std::move(controller), name, window);
    QPointer<QBAttachedWindow> guarded(sheet);
    QPointer<ZVImportExportCommands> self(this);
    // The ended block runs first, because those of the session sheets hold a plain pointer to the
    // controller, which lives with the sheet. The matching member is then cleared, so the next
    // request opens a new sheet. Deletion is deferred, since the sheet is still in the middle of
    // making this call.
    sheet->beginSheetInWindow(window, document_->activities(), [self, guarded, ended](QBAttachedWindow*) {
        ended();
        if (self && self->importSheet_ == guarded)
            self->importSheet_ = nullptr;
        if (self && self->exportSheet_ == guarded)
            self->exportSheet_ = nullptr;
        if (guarded)
            guarded->deleteLater();
    });
    return sheet;
}

// One such sheet at a time: while it is open, a second request gets the same one. The result is
// null when the document has no manager.
QBAttachedWindow* ZVImportExportCommands::showImportPluginsSheet()
{
    if (importPluginsSheet_ || !document_->databaseManager())
        return importPluginsSheet_;
    auto controller = std::make_unique<ZVImportPluginsController>();
    ZVImportPluginsController* made = controller.get();
    made->setDatabaseManager(document_->databaseManager());
    importPluginsSheet_ = beginSheet(std::move(controller), ZVImportPluginsController::FrameAutosaveName, [] {});
    QPointer<QBAttachedWindow> sheet = importPluginsSheet_;
    // Can be set just now, as the sheet to close did not exist before beginSheet. The pointer is
    // guarded because the controller belongs to the sheet: a strong hold would tie the two to each
    // other.
    made->setCloseHandler([sheet] {
        if (sheet)
            sheet->endSheet();
    });
    return importPluginsSheet_;
}

// Gives the controller of the open import sheet, or opens the sheet. A mere request therefore has
// a visible effect. The result is null when the document has no manager, and callers have to check
// for it.
ZVImportSessionController* ZVImportExportCommands::importSessionController()
{
    // The static cast rests on a rule: importSheet_ is assigned below alone, from a sheet made
    // with a controller of this type.
    if (importSheet_)
        return static_cast<ZVImportSessionController*>(importSheet_->rootViewController());
    if (!document_->databaseManager())
        return nullptr;
    auto controller = std::make_unique<ZVImportSessionController>();
    controller->setReviewListsMaker([] { return std::make_unique<ZVImportedTransactionsController>(); });
    ZVImportSessionController* made = controller.get();
    // A copy taken ahead is of the document's manager as it is now (a change restarted it).
    std::unique_ptr<QBDatabaseManagerCopyTask> ahead = std::move(importCopyAhead_);
    // If the manager has changed since, the copy is of the wrong one and is dropped; the
    // controller then gets no copy to continue from. Having been moved out, the task is also out
    // of reach of copyAheadNextSlice, which stops.
    if (importCopyAheadOf_ != document_->databaseManager())
        ahead.reset();
    made->setDatabaseManager(document_->databaseManager(), std::move(ahead));
    importSheet_ = beginSheet(std::move(controller), ZVImportSessionController::FrameAutosaveName,
                              [made] { made->sheetDidEnd(); });
    // The pointer remains valid after the move, since the sheet now owns the controller. The
    // window is passed back here because it is created by beginSheet.
    made->setAttachedWindow(importSheet_);
    return made;
}

// Finds or opens the export sheet by the same rule as importSessionController, but without a copy
// taken ahead.
ZVExportSessionController* ZVImportExportCommands::exportSessionController()
{
    if (exportSheet_)
        return static_cast<ZVExportSessionController*>(exportSheet_->rootViewController());
    if (!document_->databaseManager())
        return nullptr;
    auto controller = std::make_unique<ZVExportSessionController>();
    ZVExportSessionController* made = controller.get();
    made->setDatabaseManager(document_->databaseManager());
    exportSheet_ = beginSheet(std::move(controller), ZVExportSessionController::FrameAutosaveName,
                              [made] { made->sheetDidEnd(); });
    made->setAttachedWindow(exportSheet_);
    return made;
}

// Stored providers ---------------------------------------------------------------------------------

namespace {

// Initialized for its side effect, so the sheet is registered without any document having been
// opened. The block finds the commands through the document it is given.
const bool providersSheetRegistered = [] {
    ZVDocument::registerSheet(QStringLiteral("manageImportDataProviders:"), [](ZVDocument* document) {
        if (ZVImportExportCommands* commands = document->importExportCommands())
            commands->manageImportDataProviders();
    });
    return true;
}();

} // namespace

ZVImportBrowserDelegate* ZVImportExportCommands::browserDelegate()
{
    // Made on first use and then kept. Its blocks hold a guarded pointer, since the delegate may
    // call them at a later time.
    if (!browserDelegate_) {
        QPointer<ZVImportExportCommands> self(this);
        // Asking for the session opens the import sheet if there is none, so a download can bring
        // it up. Null means there is no session the file could join at present.
        browserDelegate_ = std::make_unique<ZVImportBrowserDelegate>([self]() -> ZVImportSession* {
            ZVImportSessionController* controller = self ? self->importSessionController() : nullptr;
            // The session's copy is its worker's while it creates transactions: a download
            // then stays in the downloads folder only.
            return controller && !controller->isCreatingTransactions() && !controller->isCopyingDocument()
                       ? controller->session()
                       : nullptr;
        });
        // A file downloaded while the sheet's copy is taken joins once it is there.
        browserDelegate_->setDeferral([self](const QString& path) {
            // True tells the delegate that the file is taken care of: the same path is offered to
            // it again after the copy. False lets it go on at once.
            return self && self->deferredUntilCopied(self->importSessionController(), [path](ZVImportExportCommands& commands) {
                commands.browserDelegate()->webViewDidDownloadFile(path);
            });
        });
    }
    return browserDelegate_.get();
}

QBAttachedWindow* ZVImportExportCommands::manageImportDataProviders()
{
    // Mentions the constant so that it does not count as unused; its value has no meaning.
    Q_UNUSED(providersSheetRegistered);
    if (!document_->databaseManager())
        return nullptr;
    // Works on the document's own manager, so the stored providers edited here are the ones
    // launchImportDataProviders looks at.
    auto controller = std::make_unique<ZVImportDataProvidersController>();
    controller->setDatabaseManager(document_->databaseManager());
    QPointer<ZVImportExportCommands> self(this);
    controller->setLaunchHandler([self] {
        if (self)
            self->launchImportDataProviders();
    });
    return beginSheet(std::move(controller), ZVImportDataProvidersController::FrameAutosaveName, [] {});
}

void ZVImportExportCommands::launchImportDataProviders()
{
    ZVLibrary* root = library(document_->databaseManager());
    // Checked in the document before anything is opened, so a document without stored providers
    // does not bring up an empty sheet.
    if (!root || ZVLibraryImport::of(root).importDataProviders().isEmpty())
        return;
    QPointer<ZVImportExportCommands> self(this);
    // Kept as a block because it may have to wait for the user's verification. It opens the sheet
    // and then waits for the copy; this object can go during either wait, hence the check at both
    // levels.
    std::function<void()> step = [self] {
        ZVImportSessionController* controller = self ? self->importSessionController() : nullptr;
        // The stored providers are the copy's: they join once it is taken.
        if (controller)
            controller->performWhenCopied([self] {
                if (self)
                    self->addStoredProviders();
            });
    };
    const QList<QBDatabaseObject*>& providers = ZVLibraryImport::of(root).importDataProviders();
    // One relayed provider is enough to put the whole launch behind the verification, the other
    // providers included.
    const bool relayed = std::any_of(providers.cbegin(), providers.cend(), [](const QBDatabaseObject* provider) {
        return dynamic_cast<const ZVLinxo2ImportDataProvider*>(provider) != nullptr;
    });
    if (relayed)
        verifyThenRun(std::move(step));
    else
        step();
}

void ZVImportExportCommands::addStoredProviders()
{
    ZVImportSessionController* controller = importSessionController();
    // Looks the providers up again in the copy's library. Those seen by launchImportDataProviders
    // are the document's objects and do not belong in the session.
    ZVLibrary* copied = controller ? library(controller->databaseManager()) : nullptr;
    if (!copied)
        return;
    for (QBDatabaseObject* object : ZVLibraryImport::of(copied).importDataProviders()) {
        auto* provider = dynamic_cast<ZVImportDataProvider*>(object);
        // Deleted providers and objects of another type are passed over, and the rest still join.
        if (!provider || provider->isDeleted())
            continue;
        // A provider stored without a configuration gets one before it joins, as the files of
        // importURLs have theirs by then.
        if (!provider->plugin())
            provider->createPlugin();
        controller->addDataProvider(provider);
    }
}

// Relayed bank data is only for a verified account-service user.
void ZVImportExportCommands::verifyThenRun(std::function<void()> step)
{
    // A gate, when set, replaces the document's own check and receives the step, so it decides
    // whether and when the step runs.
    if (verificationGate_) {
        verificationGate_(std::move(step));
        return;
    }
    document_->checkUserIsVerifiedInWindow(document_->windowForSheet(), std::move(step));
}
