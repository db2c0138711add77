#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

#include "export/ZVExportDataHandler.h"
#include "import/providers/ZVImportDataProvider.h"
#include "window/QBAttachedWindow.h"

class QBClass;
class QBDatabaseManager;
class QBDatabaseManagerCopyTask;
class QBObserver;
class QBObserverPopUpButton;
class QComboBox;

class QWidget;
class ZVDocument;
class ZVExportSessionController;
class ZVImportBrowserDelegate;
class ZVImportSessionController;
class ZVSessionSheetController;

// The document's import and export commands: the open and save panels with
// their format and configuration pop-ups, the import and export sheets (made
// on first use, dropped when their sheet ends) and the launch of the stored
// data providers. Each command runs as one of the document's activities.
class ZVImportExportCommands : public QObject {
    Q_OBJECT
public:
    enum class Kind { Import, Export };
    // Runs a panel; true when the user confirmed it. Modal by default; tests answer it.
    using PanelRunner = std::function<bool(QFileDialog& panel)>;
    // Runs the step when the account-service user may use the relayed providers.
    using VerificationGate = std::function<void(std::function<void()> step)>;

    explicit ZVImportExportCommands(ZVDocument* document);
    ~ZVImportExportCommands() override;

    // The registered plug-in classes of a kind, in the registry's order.
    static QList<const QBClass*> pluginClasses(Kind kind);
    static QString formatDescription(const QBClass* pluginClass, Kind kind);
    // The lower-case extensions an import format reads; the one an export format writes.
    static QStringList extensions(const QBClass* pluginClass, Kind kind);

    // The panels' accessories: a format pop-up (one item per class, its
    // description as title) and a configuration pop-up over the stored
    // configurations of the chosen format, sorted by name, whose empty choice
    // stands for a new configuration.
    QWidget* accessoryView(Kind kind) const;
    QComboBox* formatButton(Kind kind) const;
    QBObserverPopUpButton* pluginButton(Kind kind) const;
    // Both pop-ups observe the list of the first class in the manager's library and select nothing.
    void setDatabaseManager(QBDatabaseManager* manager);
    const QBClass* chosenFormat(Kind kind) const;
    // The configuration pop-up follows the class's list; another list selects
    // its last selected configuration, the same list keeps the selection. An
    // export panel on show takes the class's extension at once.
    void chooseFormat(Kind kind, const QBClass* pluginClass);
    // A stored configuration, or none (a new one).
    QBRuntimeObject* selectedConfiguration(Kind kind) const;

    // import: and export:.
    void importStatements();
    void exportTransactions();
    // The export configurations sheet ("manageExportPlugins:").
    QBAttachedWindow* manageExportPlugins();
    // The import panel's selection: one common lower-case extension chooses its format.
    void panelSelectionDidChange(const QStringList& paths);
    // The confirmed panels' work: one URL provider per file, all sharing one
    // configuration; one URL handler with the listed transactions by account.
    void importURLs(const QList<QUrl>& urls);
    void exportToURL(const QUrl& url);
    // A statement file handed over by the system, in a format and configuration
    // (none: a new one); false when no format was given.
    bool importStatementFile(const QString& path, const QBClass* pluginClass, const QString& configurationID);
    // Every stored data provider joins the import; relayed bank providers go
    // through the verification gate first.
    void launchImportDataProviders();
    // The in-app browser's delegate: a statement it downloads joins the import sheet, made
    // on first need.
    ZVImportBrowserDelegate* browserDelegate();
    // The stored data providers' sheet, editing the document's own providers with undo.
    QBAttachedWindow* manageImportDataProviders();

    // Made and shown as a sheet on first use; the same until that sheet ends.
    ZVImportSessionController* importSessionController();
    ZVExportSessionController* exportSessionController();
    bool hasImportSessionController() const { return importSheet_ != nullptr; }
    // The import configurations sheet (File > Import Configurations), on the document's
    // own manager; the same while it shows.
    QBAttachedWindow* showImportPluginsSheet();
    bool hasExportSessionController() const { return exportSheet_ != nullptr; }

    // Unless the session was cancelled, the configuration becomes its list's last selected one.
    static ZVImportDataProvider::FinalizationHandler importFinalizationHandler();
    static ZVExportDataHandler::FinalizationHandler exportFinalizationHandler();

    void setPanelRunner(PanelRunner runner) { panelRunner_ = std::move(runner); }
    void setVerificationGate(VerificationGate gate) { verificationGate_ = std::move(gate); }
    // The export panel on show, for its allowed type.
    QFileDialog* exportPanel() const { return exportPanel_; }

private:
    struct PopUps;
    PopUps& popUps(Kind kind) const;
    void buildPopUps(Kind kind);
    QBDatabaseObject* listOf(const QBClass* pluginClass, Kind kind, QBDatabaseManager* manager) const;
    QBRuntimeObject* lastSelectedOf(QBDatabaseObject* list, Kind kind) const;
    bool runPanel(QFileDialog& panel, Kind kind);
    QBAttachedWindow* beginSheet(std::unique_ptr<class QBViewController> controller, const QString& name,
                                 std::function<void()> ended);
    QBDatabaseObject* configurationIn(QBDatabaseManager* manager, Kind kind) const;
    void verifyThenRun(std::function<void()> step);
    // While the sheet takes its copy, a step that needs it runs once the copy is there (if
    // these commands are still): true when it was put off.
    bool deferredUntilCopied(ZVSessionSheetController* controller, std::function<void(ZVImportExportCommands&)> step);
    // The stored providers of the import sheet's copy join its session.
    void addStoredProviders();
    // While the open panel shows, the import sheet's copy is taken ahead, in slices.
    void startImportCopyAhead();
    void copyAheadNextSlice();

    ZVDocument* document_;
    // The import sheet's copy taken ahead, and the manager it is of.
    std::unique_ptr<QBDatabaseManagerCopyTask> importCopyAhead_;
    QBDatabaseManager* importCopyAheadOf_ = nullptr;
    std::unique_ptr<PopUps> import_;
    std::unique_ptr<PopUps> export_;
    QPointer<QBAttachedWindow> importSheet_;
    QPointer<QBAttachedWindow> exportSheet_;
    QPointer<QBAttachedWindow> importPluginsSheet_;
    QPointer<QFileDialog> exportPanel_;
    std::unique_ptr<ZVImportBrowserDelegate> browserDelegate_;
    PanelRunner panelRunner_;
    VerificationGate verificationGate_;
};
