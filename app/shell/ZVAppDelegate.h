#pragma once

#include "document/QBAppDelegate.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QBDocument;


// Zelvano's application delegate: the application's defaults and interface-size
// metrics, its part of the launch, the planned-transactions horizon, the steps that
// wait for a usable document, statement files handed over by the system, the
// preference panes and the calculator. Main thread only.
class ZVAppDelegate : public QBAppDelegate {
    Q_OBJECT
    Q_PROPERTY(QWidget* generalPreferencesView READ generalPreferencesView)
    Q_PROPERTY(QWidget* transactionsPreferencesView READ transactionsPreferencesView)
    Q_PROPERTY(QWidget* proPreferencesView READ proPreferencesView)
public:
    inline static const QString ZVPreviousTransactionsSameAccountOnly = QStringLiteral("ZVPreviousTransactionsSameAccountOnly");
    inline static const QString ZVFilterSimilarPreviousTransactions = QStringLiteral("ZVFilterSimilarPreviousTransactions");
    inline static const QString ZVShowPlannedTransactions = QStringLiteral("ZVShowPlannedTransactions");
    inline static const QString ZVPlannedTransactionsMaxDate = QStringLiteral("ZVPlannedTransactionsMaxDate");
    inline static const QString ZVSetPlannedTransactionsMaxDate = QStringLiteral("ZVSetPlannedTransactionsMaxDate");
    inline static const QString ZVSetPlannedTransactionsMaxDateMode = QStringLiteral("ZVSetPlannedTransactionsMaxDateMode");
    inline static const QString ZVSetPlannedTransactionsMaxDateDuration = QStringLiteral("ZVSetPlannedTransactionsMaxDateDuration");
    inline static const QString ZVChangePlannedTransactionsStatus = QStringLiteral("ZVChangePlannedTransactionsStatus");
    inline static const QString ZVUpdateChangeRates = QStringLiteral("ZVUpdateChangeRates");
    inline static const QString ZVEnableSecurities = QStringLiteral("ZVEnableSecurities");
    inline static const QString ZVDownloadQuotes = QStringLiteral("ZVDownloadQuotes");
    inline static const QString ZVUserAgent = QStringLiteral("ZVUserAgent");
    inline static const QString UserAgent = QStringLiteral("UserAgent");
    inline static const QString ZVLastEnteredDate = QStringLiteral("ZVLastEnteredDate");
    // The Dropbox application key is a setting of the deployment, empty by default; its
    // secret never ships and never sits in the settings: a deployment keeps it in the
    // keychain under this item name.
    inline static const QString ZVDropboxAppKey = QStringLiteral("ZVDropboxAppKey");
    inline static const QString ZVDropboxSecret = QStringLiteral("ZVDropboxSecret");
    // The program openCalculator starts (a program name, run without a shell).
    inline static const QString ZVCalculatorProgram = QStringLiteral("ZVCalculatorProgram");

    inline static const QString userAgentText = QStringLiteral(
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_6) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/14.0.1 Safari/605.1.15");

    // Null arguments: the standard user defaults and the shared document controller.
    explicit ZVAppDelegate(QBUserDefaults* defaults = nullptr, QBDocumentController* controller = nullptr,
                           QObject* parent = nullptr);
    ~ZVAppDelegate() override;

    // Registers the application's defaults (the horizon computed from now) and stores
    // the start of today as the last entered date.
    static void registerApplicationDefaults(QBUserDefaults* defaults);
    // The first instant after the period (by mode) of now, plus the duration.
    static QDateTime plannedTransactionsMaxDate(const QDateTime& now, qint64 mode, const QByteArray& archivedDuration);
    void updatePlannedTransactionsMaxDateIfNeeded();

    QVariantMap defaultsForUserInterfaceSize(qint64 size) const override;
    QStringList preferencesPanes() const override;
    QString preferencesPaneIconName(const QString& identifier) const override;
    // The program's help pages ("<lang>.html") in its resources.
    QString helpFolder() const override { return QStringLiteral(":/app/help"); }
    void applicationDidFinishLaunching(const QStringList& arguments) override;
    void applicationWillBecomeActive();

    // Files and URLs of the command line or of a second start: documents open, statement
    // files go to applicationOpenFile.
    void handOverArguments(const QStringList& arguments);
    // True for a path naming a document of the current format.
    static bool isDocumentPath(const QString& path);

    // A statement file: YES when an import format accepts its extension; it then
    // waits for a usable document and joins that document's import session. Until
    // a matcher is set (at launch at the latest) the answer is NO and nothing waits.
    using ImportFormatMatcher = std::function<bool(const QString& lowerCaseExtension)>;
    void setImportFormatMatcher(ImportFormatMatcher matcher) { importFormatMatcher_ = std::move(matcher); }
    // The extensions the registered statement readers declare; installed at launch
    // when no other matcher was set.
    static ImportFormatMatcher readersImportFormatMatcher();
    bool applicationOpenFile(const QString& path);

    using LaunchBlock = std::function<void(QBDocument* document)>;
    const QList<LaunchBlock>& launchBlocks() const { return launchBlocks_; }
    void addLaunchBlock(LaunchBlock block) { launchBlocks_.append(std::move(block)); }
    void runLaunchBlocksWithDocument(QBDocument* document);
    // The document statement files are imported into now; null queues them.
    void setCurrentUsableDocument(QBDocument* document) { currentUsableDocument_ = document; }
    QBDocument* currentUsableDocument() const { return currentUsableDocument_; }

    // Starts the calculator program; false (with an alert) when it cannot start.
    bool openCalculator();

    QWidget* generalPreferencesView();
    QWidget* transactionsPreferencesView();
    QWidget* proPreferencesView();

protected:
    // Starts a program without a shell; tests replace it.
    virtual bool startProgram(const QString& program);

private:
    QWidget* makePreferencesPane(const QList<QPair<QString, QString>>& checkBoxes);
    // The horizon's rounding period and the duration added to it.
    QWidget* makeHorizonRow(QWidget* pane);

    QList<LaunchBlock> launchBlocks_;
    ImportFormatMatcher importFormatMatcher_;
    QBDocument* currentUsableDocument_ = nullptr;
    QList<int> observerTokens_;
    // Owned here: the preferences window lends each pane its frame while shown.
    std::unique_ptr<QWidget> generalPreferencesView_;
    std::unique_ptr<QWidget> transactionsPreferencesView_;
    std::unique_ptr<QWidget> proPreferencesView_;
};
