#include "import/screens/ZVImportSessionController.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "controls/QBAlert.h"
#include "import/providers/ZVImportDataProvider.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVImportedAccount.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>

#include <algorithm>

namespace {

QString text(const QString& key)
{
    return QBLocalizedString(key, ZVImportSessionController::StringTable);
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

} // namespace

ZVImportSessionController::ZVImportSessionController()
    : session_(std::make_unique<ZVImportSession>(nullptr))
{
}

ZVImportSessionController::~ZVImportSessionController()
{
    // The providers and their accounts live in the copy: the session goes first.
    session_.reset();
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

// The sheet ----------------------------------------------------------------------------------------

void ZVImportSessionController::loadView()
{
    QWidget* root = beginSheet(QStringLiteral("ZVImportSessionController"));
    auto* scroll = new QScrollArea(pages());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    accountsPage_ = new QWidget(scroll);
    new QFormLayout(accountsPage_);
    scroll->setWidget(accountsPage_);
    pages()->addWidget(scroll);
    finishSheet(root, QStringLiteral("dataProvidersView"), QSize(560, 420));
}

void ZVImportSessionController::showPage(Page page, const QString& title)
{
    page_ = page;
    showPageAt(int(page), title);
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
    if (waiting_ || running_)
        return;
    // A provider that finishes inside the call asks for the next run after this one.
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
        showPage(Page::Loading, QStringLiteral("%1 : %2 / %3").arg(text(QStringLiteral("GettingData"))).arg(ready).arg(providers.size()));
        configureButtons([] {}, {});
        return;
    }

    session_->parseData();
    const QList<std::shared_ptr<ZVImportedAccount>> unmapped = session_->mapAccounts();
    if (!unmapped.isEmpty()) {
        showAccountsMapping(unmapped);
        configureButtons([] {}, [this] {
            applyAccountsMapping();
            session_->createAccounts();
            waiting_ = false;
            run();
        });
        return;
    }

    session_->checkUnmappedValues();
    session_->createTransactions();
    showResults();
    configureButtons([this] { resultsSnapshot_.clear(); }, [this] { validateResults(); });
}

// Account mapping: each statement account that matched no account of the
// document goes to a new account or to one the user picks.
void ZVImportSessionController::showAccountsMapping(const QList<std::shared_ptr<ZVImportedAccount>>& unmapped)
{
    view();
    auto* form = static_cast<QFormLayout*>(accountsPage_->layout());
    while (form->rowCount() > 0)
        form->removeRow(0);
    accountButtons_.clear();
    mappedAccounts_ = unmapped;
    QList<ZVAccount*> accounts;
    if (ZVLibrary* root = library(scratchCopy()))
        collectAccounts(root->accounts(), accounts);
    for (const std::shared_ptr<ZVImportedAccount>& imported : unmapped) {
        auto* button = new QComboBox(accountsPage_);
        button->addItem(text(QStringLiteral("CreateNewAccount")));
        for (ZVAccount* account : std::as_const(accounts))
            button->addItem(account->fullName(), QVariant::fromValue(reinterpret_cast<quintptr>(account)));
        const auto* provider = dynamic_cast<const ZVImportDataProvider*>(imported->dataProvider());
        auto* label = new QLabel(QStringLiteral("%1 (%2) :").arg(imported->title(), provider ? provider->name() : QString()),
                                 accountsPage_);
        label->setTextFormat(Qt::PlainText);
        form->addRow(label, button);
        accountButtons_.append(button);
    }
    showPage(Page::AccountsMapping, text(QStringLiteral("MapAccounts")));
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

void ZVImportSessionController::showResults()
{
    view();
    resultsSnapshot_ = session_->dataProviders();
    resultsList()->clear();
    for (ZVImportDataProvider* provider : std::as_const(resultsSnapshot_)) {
        const bool failed = provider->status() == ZVImportDataProvider::Failed;
        auto* item = new QListWidgetItem(
            QApplication::style()->standardIcon(failed ? QStyle::SP_DialogCancelButton : QStyle::SP_DialogApplyButton),
            QStringLiteral("%1 — %2").arg(provider->name(), provider->accountsDescription()), resultsList());
        item->setData(Qt::UserRole, failed);
    }
    resultsList()->setCurrentRow(resultsSnapshot_.isEmpty() ? -1 : 0);
    showLogOfRow(resultsList()->currentRow());
    showPage(Page::Results, text(QStringLiteral("ImportResults")));
}

void ZVImportSessionController::showLogOfRow(int row)
{
    // The log is the provider's own HTML, its outside texts escaped when written.
    logView()->setHtml(row >= 0 && row < resultsSnapshot_.size() ? resultsSnapshot_[row]->log() : QString());
}

void ZVImportSessionController::validateResults()
{
    if (!session_->finalizeDataProviders(resultsSnapshot_)) {
        presentAlert(QBFrameworkLocalizedString(QStringLiteral("Error")), text(QStringLiteral("NoChoiceWarning")));
        return;
    }
    resultsSnapshot_.clear();
    resultsList()->clear();
    waiting_ = false;
    run();
}

void ZVImportSessionController::cancelRunningSession()
{
    session_->cancel();
}
