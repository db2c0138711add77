#include "import/screens/ZVImportSessionController.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportProgress.h"
#include "import/plugins/ZVUnmappedImportedValue.h"
#include "import/providers/ZVImportDataProvider.h"
#include "import/screens/ZVImportPluginSettingsController.h"
#include "import/screens/ZVImportReviewLists.h"
#include "import/screens/ZVUnmappedImportedValueCell.h"
#include "import/screens/ZVImportWheelGuard.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "import/session/ZVImportedTransactionAction.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBDeferredCalls.h"
#include "platform/QBLocalizedString.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

QString text(const QString& key)
{
    return QBLocalizedString(key, ZVImportSessionController::StringTable);
}

// The document's account tree in sidebar order: groups as headers that cannot be chosen.
void addAccountTree(QComboBox* button, const QList<ZVAbstractAccount*>& nodes, int depth = 0)
{
    if (depth > 256)
        return;
    const QString indent(depth * 3, QLatin1Char(' '));
    for (ZVAbstractAccount* node : nodes) {
        if (node->isDeleted())
            continue;
        const QIcon icon(QPixmap::fromImage(node->icon().scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        if (auto* group = dynamic_cast<ZVAccountsGroup*>(node)) {
            button->addItem(icon, indent + group->name());
            if (auto* model = qobject_cast<QStandardItemModel*>(button->model()))
                model->item(button->count() - 1)->setEnabled(false);
            addAccountTree(button, group->accounts(), depth + 1);
        } else if (auto* account = dynamic_cast<ZVAccount*>(node)) {
            button->addItem(icon, indent + account->name(), QVariant::fromValue(reinterpret_cast<quintptr>(account)));
        }
    }
}

void collectAccounts(const QList<ZVAbstractAccount*>& nodes, QList<ZVAccount*>& out, int depth = 0)
{
    if (depth > 256)
        return;
    for (ZVAbstractAccount* node : nodes) {
        if (auto* group = dynamic_cast<ZVAccountsGroup*>(node))
            collectAccounts(group->accounts(), out, depth + 1);
        else if (auto* account = dynamic_cast<ZVAccount*>(node); account && !account->isDeleted())
            out.append(account);
    }
}

// A field's title in the mapping pop-ups: the table's text for the format's field, else the field.
QString fieldTitle(const QString& format, const QString& part, const QString& field)
{
    const QString key = QStringLiteral("%1.%2.%3").arg(format, part, field);
    const QString found = text(key);
    return found == key ? field : found;
}

// The log beside the results holds the whole decoded statement: laid out whole, a large
// one would hold the window for seconds. Its head and its tail show (what went wrong is
// written last), cut after a line break so that no tag or entity is split; the whole log
// is behind the cell's "Log…" button.
QString shortenedLog(const QString& html, qsizetype half)
{
    if (html.size() <= 2 * half)
        return html;
    const QLatin1String lineBreak("<br>");
    const qsizetype headEnd = html.lastIndexOf(lineBreak, half);
    const qsizetype tailStart = html.indexOf(lineBreak, html.size() - half);
    if (headEnd < 0 || tailStart < 0 || tailStart <= headEnd)
        return html.left(html.lastIndexOf(QLatin1Char('<'), half)) + QStringLiteral("<br>…");
    return html.left(headEnd + lineBreak.size()) + QStringLiteral("<br>") + text(QStringLiteral("LogShortened"))
           + QStringLiteral("<br><br>") + html.mid(tailStart + lineBreak.size());
}

} // namespace

// Statements read on a worker. The worker touches only the configurations and the bytes;
// should the sheet go first, the job keeps the session and the copy that own those
// configurations until the worker is done, and frees them on the main thread.
struct ZVImportSessionController::ReadJob {
    struct Entry {
        ZVImportDataProvider* provider = nullptr;
        ZVImportPlugin* plugin = nullptr;
        QByteArray data;
        ZVImportDataProvider::ParsedData parsed;
    };
    QList<Entry> entries;
    std::function<void()> willRead;
    std::atomic<bool> cancelled{false};
    QPointer<ZVImportSessionController> controller;
    // Declared in this order so that the session goes before its copy.
    std::unique_ptr<QBDatabaseManager> keptCopy;
    std::unique_ptr<ZVImportSession> keptSession;
};

// Transactions created and matched on a worker over the scratch copy. While it runs the
// worker alone touches the copy and the session: the sheet hides the copy from its callers
// (no provider is made in it meanwhile) and runs no step. A sheet cancelled or gone before
// the worker ends hands the session and the copy to the job; the worker stops at its next
// line, and the job then tells the providers of the cancel and frees both on the main thread.
struct ZVImportSessionController::CreateJob {
    ZVImportProgress progress;
    std::function<void()> willCreate;
    QPointer<ZVImportSessionController> controller;
    ZVImportSession* session = nullptr;
    bool cancelWhenDone = false;
    // Declared in this order so that the session goes before its copy.
    std::unique_ptr<QBDatabaseManager> keptCopy;
    std::unique_ptr<ZVImportSession> keptSession;
};

ZVImportSessionController::ZVImportSessionController()
    : session_(std::make_unique<ZVImportSession>(nullptr))
{
}

ZVImportSessionController::~ZVImportSessionController()
{
    // The pages' panes and cells point into the copy's objects: they go first, the session next.
    unmappedCells_.clear();
    unmappedValues_.clear();
    settingsController_.reset();
    if (reviewLists_)
        reviewLists_->setSession(nullptr);
    reviewLists_.reset();
    if (readJob_) {
        readJob_->cancelled = true;
        readJob_->keptCopy = releaseScratchCopy();
        readJob_->keptSession = std::move(session_);
        readJob_.reset();
    }
    if (createJob_)
        handOverCreateJob(false);
    session_.reset();
}

void ZVImportSessionController::handOverCreateJob(bool cancelSession)
{
    const std::shared_ptr<CreateJob> job = std::move(createJob_);
    job->progress.cancel();
    job->cancelWhenDone = cancelSession;
    job->keptCopy = releaseScratchCopy();
    job->keptSession = std::exchange(session_, std::make_unique<ZVImportSession>(nullptr));
    if (progressTimer_)
        progressTimer_->stop();
}

void ZVImportSessionController::sessionManagerDidChange(QBDatabaseManager* copy)
{
    session_ = std::make_unique<ZVImportSession>(copy);
}

void ZVImportSessionController::addDataProvider(ZVImportDataProvider* provider)
{
    if (!provider || ended_)
        return;
    session_->addDataProvider(provider);
    scheduleRun();
}

bool ZVImportSessionController::isOptionKeyDown() const
{
    if (optionKeyQuery_)
        return optionKeyQuery_();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

QList<ZVImportDataProvider*> ZVImportSessionController::workingProviders() const
{
    QList<ZVImportDataProvider*> working;
    for (ZVImportDataProvider* provider : session_->dataProviders())
        if (provider->status() != ZVImportDataProvider::Failed && provider->plugin())
            working.append(provider);
    return working;
}

// The sheet ----------------------------------------------------------------------------------------

void ZVImportSessionController::loadView()
{
    QWidget* root = beginSheet(QStringLiteral("ZVImportSessionController"));
    for (Page page : {Page::Settings, Page::AccountsMapping, Page::FieldMapping, Page::UnmappedValues}) {
        auto* scroll = new QScrollArea(pages());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(new QWidget(scroll));
        pages()->addWidget(scroll);
        pageAreas_.insert(int(page), scroll);
    }
    finishSheet(root, QStringLiteral("dataProvidersView"), QSize(620, 480));
}

void ZVImportSessionController::showPage(Page page, const QString& title)
{
    page_ = page;
    // The pages scroll: the wheel moves the page, not the pop-up under the pointer.
    if (QScrollArea* scroll = pageAreas_.value(int(page)))
        ZVImportWheelGuard::guard(scroll->widget());
    showPageAt(int(page), title);
}

// A fresh content for a page; the previous one goes with its controls.
QWidget* ZVImportSessionController::replacePageContent(Page page)
{
    view();
    QScrollArea* scroll = pageAreas_.value(int(page));
    auto* content = new QWidget;
    if (QWidget* old = scroll->takeWidget())
        old->deleteLater();
    scroll->setWidget(content);
    return content;
}

void ZVImportSessionController::continueAfterPage()
{
    waiting_ = false;
    run();
}

// The step machine ---------------------------------------------------------------------------------

void ZVImportSessionController::run()
{
    if (ended_)
        return;
    if (session_->dataProviders().isEmpty()) {
        endSheet(true);
        return;
    }
    // While a worker reads or creates, nothing else may touch the copy's objects: its end runs again.
    if (waiting_ || running_ || readJob_ || createJob_)
        return;
    // A provider that finishes inside the call asks for a run after this one, never inside it:
    // an inner run would show a page the outer one then walks past.
    running_ = true;
    QPointer<ZVImportSessionController> self(this);
    session_->getDataWithCompletionHandler([self](ZVImportDataProvider*) {
        if (self)
            self->scheduleRun();
    });
    running_ = false;

    const QList<ZVImportDataProvider*>& providers = session_->dataProviders();
    if (session_->isGettingData()) {
        const auto ready = std::count_if(providers.cbegin(), providers.cend(), [](const ZVImportDataProvider* provider) {
            return provider->status() != ZVImportDataProvider::GettingData;
        });
        showLoadingPage(QStringLiteral("%1 : %2 / %3").arg(text(QStringLiteral("GettingData"))).arg(ready).arg(providers.size()));
        configureButtons([] {}, {});
        return;
    }

    // Alt is read once per run: a page shown for it stays until validated.
    const bool optionKey = isOptionKeyDown();
    if (showSettingsIfNeeded(optionKey))
        return;
    if (readStatementsIfNeeded())
        return;
    session_->parseData();
    const bool hasUnmapped = !session_->mapAccounts().isEmpty();
    if (showAccountsMappingIfNeeded(hasUnmapped, optionKey))
        return;
    if (showFieldMappingIfNeeded(optionKey))
        return;
    session_->checkUnmappedValues();
    if (showUnmappedValuesIfNeeded())
        return;
    if (createTransactionsIfNeeded())
        return;
    showResults();
    configureButtons(
        [this] {
            resultsSnapshot_.clear();
            statusCells_.clear();
            if (reviewLists_)
                reviewLists_->setSession(nullptr);
        },
        [this] { validateResults(); });
}

// Reading ------------------------------------------------------------------------------------------

bool ZVImportSessionController::readStatementsIfNeeded()
{
    auto job = std::make_shared<ReadJob>();
    qsizetype bytes = 0;
    for (ZVImportDataProvider* provider : session_->dataProviders())
        if (provider->status() == ZVImportDataProvider::DataReceived && provider->plugin()) {
            job->entries.append({provider, provider->plugin(), provider->data(), {}});
            bytes += provider->data().size();
        }
    if (job->entries.isEmpty() || bytes <= inlineReadingLimit_)
        return false;
    job->willRead = workerWillRead_;
    job->controller = this;
    readJob_ = job;
    showLoadingPage(text(QStringLiteral("ReadingStatements")));
    configureButtons([] {}, {});
    QThreadPool::globalInstance()->start([job]() mutable {
        if (job->willRead)
            job->willRead();
        for (ReadJob::Entry& entry : job->entries) {
            if (job->cancelled)
                break;
            entry.parsed = ZVImportDataProvider::parseData(entry.plugin, entry.data);
        }
        // The worker keeps no hold on the job: what it kept alive goes on the main thread.
        qbDispatchMain([held = std::move(job)]() mutable {
            if (ZVImportSessionController* controller = held->controller.data();
                controller && controller->readJob_ == held && !held->cancelled)
                controller->didReadStatements();
            held.reset();
        });
    });
    return true;
}

void ZVImportSessionController::didReadStatements()
{
    const std::shared_ptr<ReadJob> job = std::move(readJob_);
    if (ended_)
        return;
    for (ReadJob::Entry& entry : job->entries)
        if (session_->dataProviders().contains(entry.provider))
            entry.provider->takeParsedData(std::move(entry.parsed));
    run();
}

// Creating and matching -----------------------------------------------------------------------------

bool ZVImportSessionController::createTransactionsIfNeeded()
{
    const qint64 lines = session_->linesToCreate();
    if (lines <= inlineCreationLimit_) {
        session_->createTransactions();
        return false;
    }
    auto job = std::make_shared<CreateJob>();
    job->progress.setLines(lines);
    job->willCreate = workerWillCreate_;
    job->controller = this;
    job->session = session_.get();
    createJob_ = job;
    // The shell makes the providers of opened files in the sheet's manager: none while the worker makes objects there.
    QBViewController::setDatabaseManager(nullptr);
    view();
    showPage(Page::Loading, QString());
    showCreationProgress();
    configureButtons([] {}, {});
    if (!progressTimer_) {
        progressTimer_ = new QTimer(this);
        progressTimer_->setInterval(50);
        connect(progressTimer_, &QTimer::timeout, this, [this] { showCreationProgress(); });
    }
    progressTimer_->start();
    QThreadPool::globalInstance()->start([job]() mutable {
        if (job->willCreate)
            job->willCreate();
        job->session->createTransactions(&job->progress);
        // The worker keeps no hold on the job: what it kept alive goes on the main thread.
        qbDispatchMain([held = std::move(job)]() mutable {
            if (ZVImportSessionController* controller = held->controller.data(); controller && controller->createJob_ == held)
                controller->didCreateTransactions();
            else if (held->cancelWhenDone && held->keptSession)
                held->keptSession->cancel();
            held.reset();
        });
    });
    return true;
}

void ZVImportSessionController::didCreateTransactions()
{
    createJob_.reset();
    progressTimer_->stop();
    QBViewController::setDatabaseManager(scratchCopy());
    // The worker's changes were not announced: the copy's observers hear of them now.
    if (QBDatabaseManager* copy = scratchCopy())
        copy->postObjectsDidChange();
    run();
}

// The lines created, then the lines matched, on the getting-data page.
void ZVImportSessionController::showCreationProgress()
{
    QProgressBar* bar = progressBar();
    if (!createJob_ || !bar)
        return;
    const ZVImportProgress& progress = createJob_->progress;
    const qint64 lines = progress.lines();
    // Read once: the title and the bar tell the same step.
    const qint64 done = std::min(progress.done(), 2 * lines);
    const qint64 scale = 2 * lines / std::numeric_limits<int>::max() + 1;
    bar->setRange(0, int(2 * lines / scale));
    bar->setValue(int(done / scale));
    const bool matching = done >= lines;
    titleLabel()->setText(QStringLiteral("%1 : %2 / %3")
                              .arg(text(matching ? QStringLiteral("MatchingTransactions") : QStringLiteral("CreatingTransactions")))
                              .arg(matching ? done - lines : done)
                              .arg(lines));
}

void ZVImportSessionController::showLoadingPage(const QString& title)
{
    // Busy: what is fetched and read has no count of lines yet.
    if (QProgressBar* bar = progressBar())
        bar->setRange(0, 0);
    showPage(Page::Loading, title);
}

QProgressBar* ZVImportSessionController::progressBar() const
{
    QWidget* busy = pages() ? pages()->widget(int(Page::Loading)) : nullptr;
    return busy ? busy->findChild<QProgressBar*>() : nullptr;
}

// Settings -----------------------------------------------------------------------------------------

bool ZVImportSessionController::showSettingsIfNeeded(bool optionKey)
{
    for (ZVImportDataProvider* provider : workingProviders()) {
        ZVImportPlugin* plugin = provider->plugin();
        if (plugin->settingsShown() || !(plugin->showSettings() || optionKey))
            continue;
        plugin->setSettingsShown(true);
        QWidget* content = replacePageContent(Page::Settings);
        auto* layout = new QVBoxLayout(content);
        settingsController_ = std::make_unique<ZVImportPluginSettingsController>(plugin);
        layout->addWidget(settingsController_->view());
        showPage(Page::Settings, text(QStringLiteral("PluginSettings")).arg(plugin->title()));
        configureButtons([] {}, [this] {
            settingsController_.reset();
            continueAfterPage();
        });
        return true;
    }
    return false;
}

// Account mapping ----------------------------------------------------------------------------------

bool ZVImportSessionController::showAccountsMappingIfNeeded(bool hasUnmapped, bool optionKey)
{
    if (!hasUnmapped && !(optionKey && !accountsMappingShown_))
        return false;
    accountsMappingShown_ = true;
    accountsMappingView();
    showPage(Page::AccountsMapping, text(QStringLiteral("MapAccounts")));
    configureButtons([] {}, [this] {
        applyAccountsMapping();
        session_->createAccounts();
        continueAfterPage();
    });
    return true;
}

// Every imported account of the working providers, in provider and account order, each on
// its current account or on "CreateNewAccount".
QWidget* ZVImportSessionController::accountsMappingView()
{
    QWidget* content = replacePageContent(Page::AccountsMapping);
    auto* form = new QFormLayout(content);
    form->setContentsMargins(12, 20, 12, 20);
    form->setVerticalSpacing(10);
    accountButtons_.clear();
    mappedAccounts_.clear();
    ZVLibrary* root = library(scratchCopy());
    for (ZVImportDataProvider* provider : workingProviders()) {
        for (const std::shared_ptr<ZVImportedAccount>& imported : provider->accounts().value_or(ZVImportedAccountList{})) {
            auto* button = new QComboBox(content);
            button->addItem(text(QStringLiteral("CreateNewAccount")));
            if (root)
                addAccountTree(button, root->accounts());
            const int current = button->findData(QVariant::fromValue(reinterpret_cast<quintptr>(imported->account())));
            button->setCurrentIndex(current > 0 ? current : 0);
            auto* label = new QLabel(QStringLiteral("%1 (%2) :").arg(imported->title(), provider->name()), content);
            label->setTextFormat(Qt::PlainText);
            form->addRow(label, button);
            accountButtons_.append(button);
            mappedAccounts_.append(imported);
        }
    }
    return content;
}

void ZVImportSessionController::applyAccountsMapping()
{
    QList<ZVAccount*> accounts;
    if (ZVLibrary* root = library(scratchCopy()))
        collectAccounts(root->accounts(), accounts);
    for (qsizetype at = 0; at < mappedAccounts_.size() && at < accountButtons_.size(); ++at) {
        auto* chosen = reinterpret_cast<ZVAccount*>(accountButtons_[at]->currentData().value<quintptr>());
        if (chosen && accounts.contains(chosen))
            mappedAccounts_[at]->setAccount(chosen);
        else
            mappedAccounts_[at]->setCreateAccount(true);
    }
    mappedAccounts_.clear();
}

// Field mapping ------------------------------------------------------------------------------------

bool ZVImportSessionController::showFieldMappingIfNeeded(bool optionKey)
{
    for (ZVImportDataProvider* provider : workingProviders()) {
        ZVImportPlugin* plugin = provider->plugin();
        if (plugin->mappingShown() || !(plugin->showMapping() || optionKey))
            continue;
        plugin->setMappingShown(true);
        mappingViewForPlugin(plugin);
        // A format that offers no field to map has nothing to ask.
        if (mappingButtons_.isEmpty())
            continue;
        showPage(Page::FieldMapping, text(QStringLiteral("PluginMapping")).arg(plugin->title()));
        configureButtons([] {}, [this] { continueAfterPage(); });
        return true;
    }
    return false;
}

QWidget* ZVImportSessionController::mappingViewForPlugin(ZVImportPlugin* plugin)
{
    QWidget* content = replacePageContent(Page::FieldMapping);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 20, 12, 20);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(10);
    layout->addLayout(form);
    mappingButtons_.clear();
    const QString format = plugin->formatDescription();
    QBWeakPointer<ZVImportPlugin> weak(plugin);
    const auto addRows = [&](const QStringList& keyPaths, const QString& part, bool splits) {
        for (const QString& keyPath : keyPaths) {
            const std::optional<QStringList> fields =
                splits ? plugin->possibleSplitsFieldsForKeyPath(keyPath) : plugin->possibleTransactionsFieldsForKeyPath(keyPath);
            if (!fields)
                continue;
            if (splits && form->rowCount() > 0 && !mappingButtons_.contains(QStringLiteral("S.") + keyPath)
                && std::none_of(mappingButtons_.keyBegin(), mappingButtons_.keyEnd(),
                                [](const QString& key) { return key.startsWith(QLatin1String("S.")); }))
                form->addItem(new QSpacerItem(0, 10));
            auto* button = new QComboBox(content);
            button->setObjectName(part + QLatin1Char('.') + keyPath);
            button->addItem(QString());
            for (const QString& field : *fields)
                button->addItem(fieldTitle(format, part, field), field);
            const QString current = splits ? plugin->splitsField(keyPath) : plugin->transactionsField(keyPath);
            const int at = current.isEmpty() ? 0 : button->findData(current);
            button->setCurrentIndex(at >= 0 ? at : 0);
            connect(button, &QComboBox::activated, this, [weak, button, keyPath, splits] {
                if (!weak)
                    return;
                const QString field = button->currentData().toString();
                if (splits)
                    weak->mapSplitsField(field, keyPath);
                else
                    weak->mapTransactionsField(field, keyPath);
            });
            form->addRow(QBLocalizedString(keyPath) + QStringLiteral(" :"), button);
            mappingButtons_.insert(part + QLatin1Char('.') + keyPath, button);
        }
    };
    addRows(ZVTransaction::externalKeyPaths(), QStringLiteral("T"), false);
    addRows(ZVAbstractTransactionSplit::externalKeyPaths(), QStringLiteral("S"), true);

    auto* skip = new QHBoxLayout;
    skipMappingButton_ = new QCheckBox(text(QStringLiteral("SkipDialog")), content);
    skipMappingButton_->setChecked(!plugin->showMapping());
    connect(skipMappingButton_, &QCheckBox::toggled, this, [weak](bool checked) {
        if (weak)
            weak->setShowMapping(!checked);
    });
    auto* hint = new QLabel(text(QStringLiteral("HoldDownOptionKey")), content);
    QFont small = hint->font();
    small.setPointSize(10);
    hint->setFont(small);
    layout->addSpacing(20);
    skip->addWidget(skipMappingButton_);
    skip->addWidget(hint);
    skip->addStretch();
    layout->addLayout(skip);
    layout->addStretch();
    return content;
}

// Unmapped values ----------------------------------------------------------------------------------

bool ZVImportSessionController::showUnmappedValuesIfNeeded()
{
    for (ZVImportDataProvider* provider : workingProviders()) {
        ZVImportPlugin* plugin = provider->plugin();
        if (plugin->unmappedValues().isEmpty())
            continue;
        QWidget* content = replacePageContent(Page::UnmappedValues);
        auto* layout = new QVBoxLayout(content);
        unmappedCells_.clear();
        unmappedValues_ = plugin->unmappedValues().values();
        // By kind, then by text, as a reader would look them up.
        std::sort(unmappedValues_.begin(), unmappedValues_.end(), [](const auto& left, const auto& right) {
            if (const int byKind = QString::localeAwareCompare(left->keyPath(), right->keyPath()))
                return byKind < 0;
            return QString::localeAwareCompare(left->value(), right->value()) < 0;
        });
        for (const std::shared_ptr<ZVUnmappedImportedValue>& value : std::as_const(unmappedValues_)) {
            auto* cell = new ZVUnmappedImportedValueCell(content);
            cell->setObjectValue(value);
            layout->addWidget(cell);
            unmappedCells_.append(cell);
        }
        layout->addStretch();
        showPage(Page::UnmappedValues, text(QStringLiteral("UnmappedValues")).arg(plugin->title()));
        configureButtons(
            [this] {
                unmappedCells_.clear();
                unmappedValues_.clear();
            },
            [this] {
                applyUnmappedValues();
                continueAfterPage();
            });
        return true;
    }
    return false;
}

void ZVImportSessionController::applyUnmappedValues()
{
    // Each choice takes its value out of the configuration's list.
    const QList<std::shared_ptr<ZVUnmappedImportedValue>> values = std::exchange(unmappedValues_, {});
    for (ZVUnmappedImportedValueCell* cell : std::as_const(unmappedCells_))
        cell->setObjectValue(nullptr);
    unmappedCells_.clear();
    for (const std::shared_ptr<ZVUnmappedImportedValue>& value : values)
        value->applyChoice();
}

// Results ------------------------------------------------------------------------------------------

ZVImportDataProviderStatusCell::Counts ZVImportSessionController::countsOf(const ZVImportDataProvider* provider) const
{
    ZVImportDataProviderStatusCell::Counts counts;
    for (ZVTransaction* created : session_->transactions()) {
        const ZVImportedTransaction* line = session_->importedTransaction(created);
        if (!line || !line->account() || line->account()->dataProvider() != provider)
            continue;
        // A line already in the document stands for its transaction: it counts as matched.
        if (line->action() == ZVImportedTransactionAction::reconcileAction() || session_->ignoredCounterpart(created))
            ++counts.matched;
        else if (line->action() == ZVImportedTransactionAction::ignoreAction())
            ++counts.ignored;
        else if (line->action() == ZVImportedTransactionAction::importAction())
            ++counts.created;
    }
    return counts;
}

void ZVImportSessionController::showResults()
{
    view();
    resultsSnapshot_ = session_->dataProviders();
    resultsList()->clear();
    statusCells_.clear();
    for (ZVImportDataProvider* provider : std::as_const(resultsSnapshot_)) {
        auto* cell = new ZVImportDataProviderStatusCell;
        cell->setObjectValue(provider, countsOf(provider));
        cell->setNamePrompt(namePrompt_);
        cell->setLogPresenter(logPresenter_);
        auto* item = new QListWidgetItem(resultsList());
        item->setData(Qt::UserRole, cell->isFailed());
        item->setText(QString()); // the cell draws the row
        item->setSizeHint(cell->sizeHint());
        resultsList()->setItemWidget(item, cell);
        statusCells_.append(cell);
    }
    resultsList()->setCurrentRow(resultsSnapshot_.isEmpty() ? -1 : 0);
    showLogOfRow(resultsList()->currentRow());
    if (!reviewLists_ && reviewListsMaker_) {
        reviewLists_ = reviewListsMaker_();
        // The lists take the room; the providers and the log stay below them.
        resultsPage()->insertWidget(0, reviewLists_->reviewView());
        resultsPage()->setStretchFactor(0, 1);
        resultsPage()->setSizes({320, 60, 80});
        if (QWidget* window = view()->window(); window && window->width() < 900)
            window->resize(900, 640);
    }
    if (reviewLists_)
        reviewLists_->setSession(session_.get());
    showPage(Page::Results, text(QStringLiteral("ImportResults")));
}

void ZVImportSessionController::showLogOfRow(int row)
{
    // The log is the provider's own HTML, its outside texts escaped when written.
    logView()->setHtml(row >= 0 && row < resultsSnapshot_.size() ? shortenedLog(resultsSnapshot_[row]->log(), ShownLogHalf)
                                                                 : QString());
}

void ZVImportSessionController::validateResults()
{
    // The lists let go of the created transactions first: finalizing deletes the ignored ones.
    if (reviewLists_)
        reviewLists_->setSession(nullptr);
    if (!session_->finalizeDataProviders(resultsSnapshot_)) {
        if (reviewLists_)
            reviewLists_->setSession(session_.get());
        presentAlert(QBFrameworkLocalizedString(QStringLiteral("Error")), text(QStringLiteral("NoChoiceWarning")));
        return;
    }
    resultsSnapshot_.clear();
    statusCells_.clear();
    resultsList()->clear();
    continueAfterPage();
}

void ZVImportSessionController::cancelRunningSession()
{
    // What the worker reads never reaches the session.
    if (readJob_)
        readJob_->cancelled = true;
    // The worker still holds the session: the providers hear of the cancel once it stops.
    if (createJob_) {
        handOverCreateJob(true);
        return;
    }
    session_->cancel();
}
