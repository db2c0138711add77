#pragma once

#include "window/QBAttachedWindow.h"
#include "window/QBViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QWidget;
class ZVImportDataProvider;
class ZVImportSession;
class ZVImportedAccount;

// The import sheet of a document: it owns one import session on a scratch
// copy of the document's manager and walks it through its steps. Each run()
// goes as far as it can and stops at the first page that waits for the user:
// the getting-data page while providers fetch, the account mapping when
// statement accounts match no account of the document, then the results
// with every provider's status and log. Validating the results commits the
// import into the document; cancelling at any page leaves the document as it
// was. Providers may be added at any moment: the next run takes them up.
class ZVImportSessionController : public QBViewController {
    Q_OBJECT
public:
    static inline const QString StringTable = QStringLiteral("ZVImportSessionController");
    static inline const QString FrameAutosaveName = QStringLiteral("Import Session");

    enum class Page { Loading, AccountsMapping, Results };

    ZVImportSessionController();
    ~ZVImportSessionController() override;

    ZVImportSession* session() const { return session_.get(); }
    // Keeps a copy of the manager (the import never writes the document's own
    // until it commits) and hands the copy to the session.
    void setDatabaseManager(QBDatabaseManager* manager) override;
    // Joins the session; the run comes at the end of the event-loop pass, so
    // that the providers added in one pass make one run.
    void addDataProvider(ZVImportDataProvider* provider);

    // The sheet the controller runs in: its end is validated or cancelled from here.
    void setAttachedWindow(QBAttachedWindow* window) { attachedWindow_ = window; }
    QBAttachedWindow* attachedWindow() const { return attachedWindow_; }

    void run();
    // The sheet has ended, whichever way: a session not validated is cancelled.
    void sheetDidEnd();
    bool isWaiting() const { return waiting_; }
    bool hasEnded() const { return ended_; }
    Page page() const { return page_; }

    QLabel* titleLabel() const { return titleLabel_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* validateButton() const { return validateButton_; }
    // One pop-up per unmapped statement account: "CreateNewAccount", then the document's accounts.
    QList<QComboBox*> accountButtons() const { return accountButtons_; }
    QListWidget* providersList() const { return providersList_; }
    QTextBrowser* logView() const { return logView_; }

    // The alert when the results cannot be committed; tests answer it.
    using AlertPresenter = std::function<void(const QString& title, const QString& message)>;
    void setAlertPresenter(AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }

protected:
    void loadView() override;

private:
    using Block = std::function<void()>;
    void configureButtons(Block cancelBlock, Block validateBlock);
    void showPage(Page page, const QString& title);
    void showAccountsMapping(const QList<std::shared_ptr<ZVImportedAccount>>& unmapped);
    void applyAccountsMapping();
    void showResults();
    void showLogOfRow(int row);
    void validateResults();
    void cancelSession();
    void endSheet(bool validated);

    std::unique_ptr<QBDatabaseManager> scratchCopy_;
    std::unique_ptr<ZVImportSession> session_;
    QPointer<QBAttachedWindow> attachedWindow_;
    bool waiting_ = false;
    bool running_ = false;
    bool ended_ = false;
    Page page_ = Page::Loading;
    Block cancelBlock_;
    Block validateBlock_;
    QLabel* titleLabel_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* accountsPage_ = nullptr;
    QList<QComboBox*> accountButtons_;
    QList<std::shared_ptr<ZVImportedAccount>> mappedAccounts_;
    QListWidget* providersList_ = nullptr;
    QTextBrowser* logView_ = nullptr;
    QList<ZVImportDataProvider*> resultsSnapshot_;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* validateButton_ = nullptr;
    AlertPresenter alertPresenter_;
};
