#pragma once

#include "import/screens/ZVImportDataProviderStatusCell.h"
#include "library/screens/ZVSessionSheetController.h"

#include <QHash>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QListWidget;
class QProgressBar;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QWidget;
class ZVImportDataProvider;
class ZVImportPlugin;
class ZVImportPluginSettingsController;
class ZVImportReviewLists;
class ZVImportSession;
class ZVImportedAccount;
class ZVUnmappedImportedValue;
class ZVUnmappedImportedValueCell;

// The import sheet of a document: it owns one import session on a scratch
// copy of the document's manager and walks it through its steps. Each run()
// goes as far as it can and stops at the first page that waits for the user:
// the getting-data page while providers fetch, a configuration's settings,
// the account mapping, a configuration's field mapping, the raw values no
// mapping resolves, then the results with every provider's status and log.
// Validating the results commits the import into the document; cancelling at
// any page leaves the document as it was. Providers may be added at any
// moment: the next run takes them up. Holding Alt when a step is reached shows
// the settings, account-mapping and field-mapping pages even when they would
// be skipped (each once per sheet). Large statements are read, and large
// imports created and matched, on a worker behind the getting-data page, whose
// bar then counts the lines; Cancel there commits nothing.
class ZVImportSessionController : public ZVSessionSheetController {
    Q_OBJECT
public:
    static inline const QString StringTable = QStringLiteral("ZVImportSessionController");
    static inline const QString FrameAutosaveName = QStringLiteral("Import Session");

    // In the order of the sheet's pages.
    enum class Page { Loading, Settings, AccountsMapping, FieldMapping, UnmappedValues, Results };

    ZVImportSessionController();
    ~ZVImportSessionController() override;

    ZVImportSession* session() const { return session_.get(); }
    // Joins the session; the run comes at the end of the event-loop pass, so
    // that the providers added in one pass make one run.
    void addDataProvider(ZVImportDataProvider* provider);

    void run() override;
    Page page() const { return page_; }

    // Whether Alt is held, read when a step runs; tests stand in for the keyboard.
    using OptionKeyQuery = std::function<bool()>;
    void setOptionKeyQuery(OptionKeyQuery query) { optionKeyQuery_ = std::move(query); }

    // Statements larger than this are read on a worker while the getting-data page shows
    // (a small one reads at once: no page flashes by); tests lower it.
    static constexpr qsizetype DefaultInlineReadingLimit = 256 * 1024;
    void setInlineReadingLimit(qsizetype bytes) { inlineReadingLimit_ = bytes; }
    bool isReadingStatements() const { return bool(readJob_); }
    // Runs on the worker before it reads; tests hold the worker there.
    void setWorkerWillReadHook(std::function<void()> hook) { workerWillRead_ = std::move(hook); }

    // Imports of more lines than this are created and matched on a worker over the scratch
    // copy while the getting-data page counts the lines (a few lines go at once: no page
    // flashes by); tests lower it.
    static constexpr qint64 DefaultInlineCreationLimit = 250;
    void setInlineCreationLimit(qint64 lines) { inlineCreationLimit_ = lines; }
    bool isCreatingTransactions() const { return bool(createJob_); }
    // Runs on the worker before it creates; tests hold the worker there.
    void setWorkerWillCreateHook(std::function<void()> hook) { workerWillCreate_ = std::move(hook); }
    // The getting-data page's bar: busy while providers fetch and statements are read,
    // then the lines created and matched.
    QProgressBar* progressBar() const;

    // The settings page's pane while it shows.
    ZVImportPluginSettingsController* settingsController() const { return settingsController_.get(); }
    // One pop-up per imported account: "CreateNewAccount", then the document's account tree.
    QList<QComboBox*> accountButtons() const { return accountButtons_; }
    // The field-mapping page: one pop-up per mapped key path ("T." or "S." before the
    // transaction or split key path), and its "SkipDialog" check box.
    QComboBox* mappingButton(const QString& keyPath) const { return mappingButtons_.value(keyPath); }
    QCheckBox* skipMappingButton() const { return skipMappingButton_; }
    QList<ZVUnmappedImportedValueCell*> unmappedValueCells() const { return unmappedCells_; }
    QListWidget* providersList() const { return resultsList(); }
    // One per provider of the results, in their order.
    QList<ZVImportDataProviderStatusCell*> statusCells() const { return statusCells_; }
    // The log view beside the results shows this much of the start and of the end of a
    // longer log (in characters of HTML); the cell's "Log…" shows it whole.
    static constexpr qsizetype ShownLogHalf = 32 * 1024;
    // The cells' questions and logs; tests answer them.
    void setConfigurationNamePrompt(ZVImportDataProviderStatusCell::NamePrompt prompt) { namePrompt_ = std::move(prompt); }
    void setLogPresenter(ZVImportDataProviderStatusCell::LogPresenter presenter) { logPresenter_ = std::move(presenter); }

    // The review lists of the results page come from the transaction list, above the
    // screens: the program gives the maker before the sheet shows.
    using ReviewListsMaker = std::function<std::unique_ptr<ZVImportReviewLists>()>;
    void setReviewListsMaker(ReviewListsMaker maker) { reviewListsMaker_ = std::move(maker); }
    ZVImportReviewLists* reviewLists() const { return reviewLists_.get(); }

protected:
    void loadView() override;
    void sessionManagerDidChange(QBDatabaseManager* copy) override;
    void cancelRunningSession() override;
    void showLogOfRow(int row) override;

private:
    bool isOptionKeyDown() const;
    QList<ZVImportDataProvider*> workingProviders() const;
    bool showSettingsIfNeeded(bool optionKey);
    bool showAccountsMappingIfNeeded(bool hasUnmapped, bool optionKey);
    bool showFieldMappingIfNeeded(bool optionKey);
    bool showUnmappedValuesIfNeeded();
    bool readStatementsIfNeeded();
    void didReadStatements();
    bool createTransactionsIfNeeded();
    void didCreateTransactions();
    void showCreationProgress();
    void showLoadingPage(const QString& title);
    // To the job: the worker's session and copy, told of the cancel once it stops.
    void handOverCreateJob(bool cancelSession);
    void showPage(Page page, const QString& title);
    void continueAfterPage();
    QWidget* replacePageContent(Page page);
    QWidget* accountsMappingView();
    QWidget* mappingViewForPlugin(ZVImportPlugin* plugin);
    void applyAccountsMapping();
    void applyUnmappedValues();
    void showResults();
    ZVImportDataProviderStatusCell::Counts countsOf(const ZVImportDataProvider* provider) const;
    void validateResults();

    struct ReadJob;
    struct CreateJob;

    std::unique_ptr<ZVImportSession> session_;
    std::shared_ptr<ReadJob> readJob_;
    qsizetype inlineReadingLimit_ = DefaultInlineReadingLimit;
    std::function<void()> workerWillRead_;
    std::shared_ptr<CreateJob> createJob_;
    qint64 inlineCreationLimit_ = DefaultInlineCreationLimit;
    std::function<void()> workerWillCreate_;
    QTimer* progressTimer_ = nullptr;
    Page page_ = Page::Loading;
    bool accountsMappingShown_ = false;
    OptionKeyQuery optionKeyQuery_;
    QHash<int, QScrollArea*> pageAreas_;
    std::unique_ptr<ZVImportPluginSettingsController> settingsController_;
    QList<QComboBox*> accountButtons_;
    QList<std::shared_ptr<ZVImportedAccount>> mappedAccounts_;
    QHash<QString, QComboBox*> mappingButtons_;
    QCheckBox* skipMappingButton_ = nullptr;
    QList<ZVUnmappedImportedValueCell*> unmappedCells_;
    QList<std::shared_ptr<ZVUnmappedImportedValue>> unmappedValues_;
    QList<ZVImportDataProvider*> resultsSnapshot_;
    QList<ZVImportDataProviderStatusCell*> statusCells_;
    ZVImportDataProviderStatusCell::NamePrompt namePrompt_;
    ZVImportDataProviderStatusCell::LogPresenter logPresenter_;
    ReviewListsMaker reviewListsMaker_;
    std::unique_ptr<ZVImportReviewLists> reviewLists_;
};
