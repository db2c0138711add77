/*
 * Runs the application-wide side of the program: it fills in default settings, sorts launch
 * arguments into documents and statement files, keeps the planned-transactions date current and
 * builds the preference panes. User defaults are the shared state: the pane controls write keys,
 * and observers set up in the constructor react by recomputing the date. Accepted statement files
 * become blocks that run at once on the current usable document, or wait in a queue until
 * runLaunchBlocksWithDocument is called. A format matcher must be in place before a statement is
 * accepted, which the launch takes care of.
 */
#include "shell/ZVAppDelegate.h"

#include "bank/ZVUser.h"
#include "bank/screens/ZVUserController.h"
#include "document/QBDocument.h"
#include "document/QBDocumentController.h"
#include "shell/ZVDocument.h"
#include "shell/ZVModalWindowWatcher.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDuration.h"
#include "import/session/ZVImportSession.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "platform/QBUserDefaults.h"
#include "securities/ZVQuoteDownload.h"

#include "controls/QBDurationField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

using namespace QB;

namespace {

// One settings key with its values for interface sizes 1, 2 and 3, in that order.
struct SizeMetric {
    const char* key;
    int small;
    int medium;
    int large;
};

constexpr SizeMetric sizeMetrics[] = {
    {"ZVTransactionsGroupCellFontSize", 12, 13, 14},
    {"ZVTransactionHeight", 52, 56, 60},
    {"ZVTransactionSplitHeight", 22, 24, 26},
    {"ZVTransactionCellTextHeight", 16, 20, 22},
    {"ZVTransactionCellFontSize", 11, 12, 14},
    {"ZVTransactionCellSecondaryFontSize", 10, 11, 12},
    {"ZVTransactionControllerFontSize", 10, 11, 13},
    {"ZVUnclassifiedTransactionAmountFontSize", 13, 14, 16},
    {"ZVBudgetPeriodCellFontSize", 11, 12, 13},
    {"ZVBudgetPeriodCellTitleFontSize", 13, 15, 16},
};

// Mode 1 is the week, 2 the month and 3 the year; 0 and other values fall to the day. The combo
// box in makeHorizonRow stores its index as the mode, so its entries must keep this order.
QDateTime endOfPeriod(const QDateTime& now, qint64 mode)
{
    switch (mode) {
    case 1:
        return endOfWeek(now);
    case 2:
        return endOfMonth(now);
    case 3:
        return endOfYear(now);
    default:
        return endOfDay(now);
    }
}

// Gives no value for an empty archive, a failed decode or a root that is not a map. Callers then
// fall back: plannedTransactionsMaxDate adds nothing, and makeHorizonRow shows 0 months.
std::optional<QBDuration> unarchivedDuration(const QByteArray& archive)
{
    if (archive.isEmpty())
        return std::nullopt;
    QBError error;
    const QVariant root = QBKeyedUnarchiver::unarchivedObject(archive, {}, nullptr, &error);
    if (!error.isNull() || root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return QBDuration::initWithCoder(root.toMap());
}

QString lowerCaseExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 does not count, so ".zdb" has no extension. Otherwise the last dot decides:
    // "home.backup.ZDB" gives "zdb".
    return dot <= 0 ? QString() : name.mid(dot + 1).toLower();
}

} // namespace

ZVAppDelegate::ZVAppDelegate(QBUserDefaults* defaults, QBDocumentController* controller, QObject* parent)
    : QBAppDelegate(defaults, controller, parent)
{
    // The defaults are registered before the observers below are attached, so filling them in does
    // not trigger a recomputation through this object.
    registerApplicationDefaults(userDefaults());
    new ZVModalWindowWatcher(this); // owned by the delegate as its child
    // Documents are Zelvano documents; the latest delegate is the one they report to.
    ZVDocument::setApplicationDelegate(this);
    if (!documentController()->hasDocumentFactory())
        documentController()->setDocumentFactory([] { return std::make_unique<ZVDocument>(); });
    ZVDocument::registerSheet(QStringLiteral("showUserController:"), [](ZVDocument* document) {
        ZVUserController::showSheet(document, document->windowForSheet());
    });
    // These three keys are the inputs of the horizon. The resulting date has its own key, which is
    // not observed here, so writing it does not call back into the update.
    for (const QString& key : {ZVSetPlannedTransactionsMaxDate, ZVSetPlannedTransactionsMaxDateMode,
                               ZVSetPlannedTransactionsMaxDateDuration})
        observerTokens_.append(
            userDefaults()->addObserver(key, [this](const QVariant&) { updatePlannedTransactionsMaxDateIfNeeded(); }));
    // Without a GUI application object the cast gives null, and activation is simply not followed.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationWillBecomeActive();
        });
    }
}

ZVAppDelegate::~ZVAppDelegate()
{
    // A later delegate may have taken over the static pointer, so it is cleared only while it
    // still points here.
    if (ZVDocument::applicationDelegate() == this)
        ZVDocument::setApplicationDelegate(nullptr);
    // The callbacks capture this, so they must not outlive the object.
    for (int token : observerTokens_)
        userDefaults()->removeObserver(token);
}

void ZVAppDelegate::registerApplicationDefaults(QBUserDefaults* defaults)
{
    // The subsystems' own settings first: the program's values below replace any they share.
    ZVQuoteDownload::registerDefaults(defaults);
    ZVUser::registerDefaults(defaults);
    QVariantMap duration;
    // Zero months, encoded in the same form that makeHorizonRow stores. Together with mode 2 it
    // makes the default horizon the end of the current month with nothing added.
    QBDuration::durationWithMonths(0).encodeWithCoder(duration);
    defaults->registerDefaults({
        {ZVPreviousTransactionsSameAccountOnly, true},
        {ZVFilterSimilarPreviousTransactions, true},
        {ZVShowPlannedTransactions, true},
        {ZVPlannedTransactionsMaxDate, endOfMonth(QBClock::now()).addSecs(1)},
        {ZVSetPlannedTransactionsMaxDate, true},
        {ZVSetPlannedTransactionsMaxDateMode, 2},
        {ZVSetPlannedTransactionsMaxDateDuration, QBKeyedArchiver::archivedData(duration)},
        {ZVChangePlannedTransactionsStatus, true},
        {ZVUpdateChangeRates, true},
        {ZVEnableSecurities, true},
        {ZVDownloadQuotes, true},
        {ZVUserAgent, userAgentText},
        {UserAgent, userAgentText},
        {ZVDropboxAppKey, QString()},
        {ZVCalculatorProgram, QStringLiteral("gnome-calculator")},
    });
    // This is a stored value, not a registered default, so each call replaces the earlier last
    // entered date.
    defaults->setObject(startOfDay(QBClock::now()), ZVLastEnteredDate);
}

QDateTime ZVAppDelegate::plannedTransactionsMaxDate(const QDateTime& now, qint64 mode, const QByteArray& archivedDuration)
{
    // The extra second steps into the next period before the duration is added. With mode 2, any
    // day in March gives 1 April, and a duration of two months then moves it to 1 June.
    QDateTime date = endOfPeriod(now, mode).addSecs(1);
    if (const auto duration = unarchivedDuration(archivedDuration)) {
        // An invalid result is dropped, which leaves the date at the period's end without the
        // duration.
        const QDateTime moved = duration->addToDate(date, 1);
        if (moved.isValid())
            date = moved;
    }
    return date;
}

void ZVAppDelegate::updatePlannedTransactionsMaxDateIfNeeded()
{
    QBUserDefaults* defaults = userDefaults();
    // With the automatic horizon off, the stored date stays as it is.
    if (!defaults->boolForKey(ZVSetPlannedTransactionsMaxDate))
        return;
    const QDateTime date = plannedTransactionsMaxDate(QBClock::now(),
                                                      defaults->integerForKey(ZVSetPlannedTransactionsMaxDateMode),
                                                      defaults->dataForKey(ZVSetPlannedTransactionsMaxDateDuration));
    // An equal date is not written again, so repeated activations within one period cause no
    // further writes.
    if (date != defaults->dateForKey(ZVPlannedTransactionsMaxDate))
        defaults->setObject(date, ZVPlannedTransactionsMaxDate);
}

QVariantMap ZVAppDelegate::defaultsForUserInterfaceSize(qint64 size) const
{
    // The base metrics come first, and an entry from the table replaces a base value with the same
    // key. Size 2 gives ZVTransactionHeight 56, while size 0 or 4 returns the base metrics alone.
    QVariantMap metrics = QBAppDelegate::defaultsForUserInterfaceSize(size);
    if (size < 1 || size > 3)
        return metrics;
    for (const SizeMetric& metric : sizeMetrics)
        metrics.insert(QString::fromLatin1(metric.key), size == 1 ? metric.small : size == 2 ? metric.medium : metric.large);
    return metrics;
}

QStringList ZVAppDelegate::preferencesPanes() const
{
    return {QStringLiteral("GeneralPreferences"), QStringLiteral("TransactionsPreferences"),
            QStringLiteral("ProPreferences")};
}

ZVAppDelegate::ImportFormatMatcher ZVAppDelegate::readersImportFormatMatcher()
{
    return [](const QString& lowerCaseExtension) {
        // The readers are asked about a made-up name such as "statement.csv", so only the
        // extension counts; the real path is not passed on.
        return ZVImportSession::pluginClassForFile(QStringLiteral("statement.") + lowerCaseExtension) != nullptr;
    };
}

void ZVAppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    // The statement readers declare the extensions they take.
    if (!importFormatMatcher_)
        importFormatMatcher_ = readersImportFormatMatcher();
    QStringList documents;
    QStringList statements;
    // A local path without a document extension counts as a statement: "home.zdb" stays with the
    // documents, "may.csv" goes to the statements, and a web URL stays with the documents because
    // it is not a local file.
    for (const QString& argument : arguments) {
        const QUrl url = QUrl::fromUserInput(argument, QString(), QUrl::AssumeLocalFile);
        if (url.isLocalFile() && !isDocumentPath(url.toLocalFile()))
            statements.append(url.toLocalFile());
        else
            documents.append(argument);
    }
    // The base class receives only the documents, and the statements follow once it returns. The
    // result of applicationOpenFile is not used, so a file that no reader accepts is passed over
    // silently.
    QBAppDelegate::applicationDidFinishLaunching(documents);
    for (const QString& path : statements)
        applicationOpenFile(path);
    // Not on this platform: the touch-bar item, notification permission, push
    // registration and launching notifications. The Dropbox client and the highlight
    // colours come with their subsystems.
    // The account-service user's record follows the service (verification, names); without
    // the service's address nothing is sent.
    if (ZVUser* user = ZVUser::currentUser(); user->hasServiceURL())
        user->update();
    checkForUpdatesAndNotify(false);
}

void ZVAppDelegate::applicationWillBecomeActive()
{
    const qint64 minutes = numberOfMinutesInBackground();
    // An absence of 0 to 4 minutes skips the update; 5 minutes or more, or a negative count, runs
    // it. This moves the horizon on when a period ended while the program was in the background.
    if (minutes < 0 || minutes > 4)
        updatePlannedTransactionsMaxDateIfNeeded();
}

// Looks only at the extension, ignoring case; it does not check that the file exists or can be
// read.
bool ZVAppDelegate::isDocumentPath(const QString& path)
{
    const QString extension = lowerCaseExtension(path);
    return extension == QLatin1String("zdb") || extension == QLatin1String("zelva")
           || extension == QLatin1String("zelvadb");
}

// Sorts like the launch does, but hands each statement on during the loop, before the documents
// are opened. Such a file therefore joins the document that is usable now, or waits in the queue.
void ZVAppDelegate::handOverArguments(const QStringList& arguments)
{
    QStringList documents;
    for (const QString& argument : arguments) {
        const QUrl url = QUrl::fromUserInput(argument, QString(), QUrl::AssumeLocalFile);
        if (url.isLocalFile() && !isDocumentPath(url.toLocalFile()))
            applicationOpenFile(url.toLocalFile());
        else
            documents.append(argument);
    }
    openArguments(documents);
    // A start with nothing to open, or whose files all failed, still shows a window.
    if (arguments.isEmpty() || !documentController()->hasOpenOrOpeningDocuments())
        reopenAfterHandOver();
}

// True means that the file was accepted, not that it was imported: the import may come later, and
// its failure is only logged.
bool ZVAppDelegate::applicationOpenFile(const QString& path)
{
    const QString extension = lowerCaseExtension(path);
    if (extension.isEmpty() || !importFormatMatcher_ || !importFormatMatcher_(extension))
        return false;
    // The statement waits for a usable document, then joins its import session.
    LaunchBlock step = [path](QBDocument* document) {
        // The cast gives null for a null document as well as for another document type, so both
        // end in the warning.
        auto* ledger = dynamic_cast<ZVDocument*>(document);
        if (!ledger || !ledger->importStatementFile(path))
            qCWarning(lcQBPlatform) << "statement file not imported:" << path;
    };
    // A protected document is treated like no document, so the statement is queued. The pointer is
    // not owned here: whoever sets it must clear it before the document is deleted.
    if (!currentUsableDocument_ || currentUsableDocument_->isProtected())
        launchBlocks_.append(std::move(step));
    else
        step(currentUsableDocument_);
    return true;
}

// Blocks run in the order they were queued and only once, because the queue is emptied before the
// first one starts. The document is passed on unchecked, so a block has to cope with null itself.
void ZVAppDelegate::runLaunchBlocksWithDocument(QBDocument* document)
{
    // A block may queue further blocks; those wait for the next run.
    const QList<LaunchBlock> blocks = std::exchange(launchBlocks_, {});
    for (const LaunchBlock& block : blocks)
        block(document);
}

bool ZVAppDelegate::startProgram(const QString& program)
{
    // The whole string is the program name, so "gnome-calculator --mode=basic" would be looked up
    // as one name and not split. Success means that the process started; it then runs on
    // independently of this program.
    return !program.isEmpty() && QProcess::startDetached(program, {});
}

bool ZVAppDelegate::openCalculator()
{
    const QString program = userDefaults()->stringForKey(ZVCalculatorProgram);
    if (startProgram(program))
        return true;
    // Reached for an empty setting as well as for a program that failed to start.
    runModalAlert(QBLocalizedString(QStringLiteral("CalculatorUnavailable")),
                  QBLocalizedString(QStringLiteral("CalculatorUnavailableMessage")).arg(program),
                  QString(), {QBFrameworkLocalizedString(QStringLiteral("OK"))});
    return false;
}

// Adds one check box per pair of settings key and title key, in list order, with a stretch last.
// The pane has no parent, so the caller must take ownership. Callers insert rows by position and
// makeHorizonRow finds a box by its object name, so both order and names matter.
QWidget* ZVAppDelegate::makePreferencesPane(const QList<QPair<QString, QString>>& checkBoxes)
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    for (const auto& [key, title] : checkBoxes) {
        auto* box = new QCheckBox(QBLocalizedString(title), pane);
        box->setObjectName(key);
        // Set before the signal is connected, so building the pane writes nothing back. The
        // setting is read only here; a later change made elsewhere does not move the box.
        box->setChecked(userDefaults()->boolForKey(key));
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { userDefaults()->setBool(on, key); });
        layout->addWidget(box);
    }
    layout->addStretch();
    return pane;
}

QWidget* ZVAppDelegate::generalPreferencesView()
{
    // Built on the first request and then kept, so later calls return the same widget, which
    // callers must not delete.
    if (!generalPreferencesView_) {
        generalPreferencesView_.reset(makePreferencesPane({
            {ZVUpdateChangeRates, QStringLiteral("PreferenceUpdateChangeRates")},
            {ZVEnableSecurities, QStringLiteral("PreferenceEnableSecurities")},
            {ZVDownloadQuotes, QStringLiteral("PreferenceDownloadQuotes")},
        }));
        // The calculator is a program name, started without a shell or arguments.
        auto* row = new QWidget(generalPreferencesView_.get());
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* program = new QLineEdit(userDefaults()->stringForKey(ZVCalculatorProgram), row);
        program->setObjectName(ZVCalculatorProgram);
        // editingFinished comes on Enter or when the field loses focus, so half-typed names are
        // not stored.
        connect(program, &QLineEdit::editingFinished, this,
                [this, program] { userDefaults()->setObject(program->text().trimmed(), ZVCalculatorProgram); });
        layout->addWidget(new QLabel(QBLocalizedString(QStringLiteral("PreferenceCalculatorProgram")), row));
        layout->addWidget(program);
        // The three boxes hold positions 0 to 2 and the stretch 3, so the row lands under the
        // boxes and pushes the stretch to 4. Another box in the list means raising this index. The
        // cast relies on makePreferencesPane installing a QVBoxLayout.
        static_cast<QVBoxLayout*>(generalPreferencesView_->layout())->insertWidget(3, row);
    }
    return generalPreferencesView_.get();
}

QString ZVAppDelegate::preferencesPaneIconName(const QString& identifier) const
{
    static const QHash<QString, QString> names = {{QStringLiteral("GeneralPreferences"), QStringLiteral("preferences-system")},
                                                  {QStringLiteral("TransactionsPreferences"), QStringLiteral("view-list-details")},
                                                  {QStringLiteral("ProPreferences"), QStringLiteral("view-statistics")}};
    // An unknown identifier gives an empty name. The keys must match the identifiers in
    // preferencesPanes.
    return names.value(identifier);
}

QWidget* ZVAppDelegate::transactionsPreferencesView()
{
    if (!transactionsPreferencesView_) {
        transactionsPreferencesView_.reset(makePreferencesPane({
            {ZVPreviousTransactionsSameAccountOnly, QStringLiteral("PreferencePreviousTransactionsSameAccountOnly")},
            {ZVFilterSimilarPreviousTransactions, QStringLiteral("PreferenceFilterSimilarPreviousTransactions")},
            {ZVShowPlannedTransactions, QStringLiteral("PreferenceShowPlannedTransactions")},
            {ZVSetPlannedTransactionsMaxDate, QStringLiteral("PreferenceSetPlannedTransactionsMaxDate")},
            {ZVChangePlannedTransactionsStatus, QStringLiteral("PreferenceChangePlannedTransactionsStatus")},
        }));
        auto* layout = static_cast<QVBoxLayout*>(transactionsPreferencesView_->layout());
        // Under its check box, before the stretch.
        layout->insertWidget(4, makeHorizonRow(transactionsPreferencesView_.get()));
    }
    return transactionsPreferencesView_.get();
}

// Needs the pane's check boxes to exist already, as it looks one of them up. The controls are
// filled before their signals are connected, so opening the pane does not rewrite the settings.
QWidget* ZVAppDelegate::makeHorizonRow(QWidget* pane)
{
    auto* row = new QWidget(pane);
    row->setObjectName(QStringLiteral("PlannedTransactionsHorizon"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 0, 0, 0);
    const QStringList periods = {QBLocalizedString(QStringLiteral("PreferenceHorizonDay")),
                                 QBLocalizedString(QStringLiteral("PreferenceHorizonWeek")),
                                 QBLocalizedString(QStringLiteral("PreferenceHorizonMonth")),
                                 QBLocalizedString(QStringLiteral("PreferenceHorizonYear"))};
    auto* mode = new QComboBox(row);
    mode->setObjectName(ZVSetPlannedTransactionsMaxDateMode);
    mode->addItems(periods);
    const qint64 stored = userDefaults()->integerForKey(ZVSetPlannedTransactionsMaxDateMode);
    // A stored mode outside 1 to 3 shows as the day, the same choice endOfPeriod makes for it.
    mode->setCurrentIndex(stored >= 1 && stored <= 3 ? int(stored) : 0);
    connect(mode, &QComboBox::currentIndexChanged, this,
            [this](int index) { userDefaults()->setInteger(index, ZVSetPlannedTransactionsMaxDateMode); });
    auto* count = new QSpinBox(row);
    count->setObjectName(ZVSetPlannedTransactionsMaxDateDuration);
    count->setRange(0, 999);
    auto* unit = new QComboBox(row);
    unit->setObjectName(ZVSetPlannedTransactionsMaxDateDuration + QStringLiteral("Unit"));
    unit->addItems(QBDurationField::unitTitles(2));
    const std::optional<QBDuration> duration = unarchivedDuration(userDefaults()->dataForKey(ZVSetPlannedTransactionsMaxDateDuration));
    // Limits the shown count to the spin box's range: 1200 units show as 999. The stored duration
    // stays as it was until the user changes one of the two controls.
    count->setValue(duration ? int(qBound<qint64>(qint64(0), duration->numberOfUnits(), qint64(999))) : 0);
    // The combo index is used directly as the duration's unit, here and when storing, so the order
    // of the unit titles must match the unit values. Months stand in for a missing or unknown
    // unit.
    unit->setCurrentIndex(duration && duration->isKnownUnit() ? duration->unit() : int(QBDuration::Month));
    // Count and unit form one archived value, so a change to either control writes both. The write
    // reaches the observer set up in the constructor, which recomputes the horizon.
    const auto storeDuration = [this, count, unit] {
        QVariantMap coded;
        QBDuration(unit->currentIndex(), count->value()).encodeWithCoder(coded);
        userDefaults()->setObject(QBKeyedArchiver::archivedData(coded), ZVSetPlannedTransactionsMaxDateDuration);
    };
    connect(count, &QSpinBox::valueChanged, this, storeDuration);
    connect(unit, &QComboBox::currentIndexChanged, this, storeDuration);
    layout->addWidget(new QLabel(QBLocalizedString(QStringLiteral("PreferenceHorizonMode")), row));
    layout->addWidget(mode);
    layout->addWidget(new QLabel(QBLocalizedString(QStringLiteral("PreferenceHorizonDuration")), row));
    layout->addWidget(count);
    layout->addWidget(unit);
    layout->addStretch();
    // The horizon follows these only while it is set automatically.
    const auto follow = [row](bool automatic) { row->setEnabled(automatic); };
    follow(userDefaults()->boolForKey(ZVSetPlannedTransactionsMaxDate));
    // The box is found by its object name, which is its settings key. The row is the connection's
    // context, so the link ends when the row is destroyed.
    if (auto* box = pane->findChild<QCheckBox*>(ZVSetPlannedTransactionsMaxDate))
        connect(box, &QCheckBox::toggled, row, follow);
    return row;
}

QWidget* ZVAppDelegate::proPreferencesView()
{
    // Like the other panes, this one reads its settings when first built and is reused afterwards.
    if (!proPreferencesView_)
        proPreferencesView_.reset(makePreferencesPane({
            {QStringLiteral("ZVEnableProFeatures"), QStringLiteral("PreferenceEnableProFeatures")},
            {QStringLiteral("ZVDisplayBalanceWithoutTaxes"), QStringLiteral("PreferenceDisplayBalanceWithoutTaxes")},
        }));
    return proPreferencesView_.get();
}
