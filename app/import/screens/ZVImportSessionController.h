#pragma once

#include "library/screens/ZVSessionSheetController.h"

#include <functional>
#include <memory>

class QComboBox;
class QListWidget;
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
class ZVImportSessionController : public ZVSessionSheetController {
    Q_OBJECT
public:
    static inline const QString StringTable = QStringLiteral("ZVImportSessionController");
    static inline const QString FrameAutosaveName = QStringLiteral("Import Session");

    enum class Page { Loading, AccountsMapping, Results };

    ZVImportSessionController();
    ~ZVImportSessionController() override;

    ZVImportSession* session() const { return session_.get(); }
    // Joins the session; the run comes at the end of the event-loop pass, so
    // that the providers added in one pass make one run.
    void addDataProvider(ZVImportDataProvider* provider);

    void run() override;
    Page page() const { return page_; }

    // One pop-up per unmapped statement account: "CreateNewAccount", then the document's accounts.
    QList<QComboBox*> accountButtons() const { return accountButtons_; }
    QListWidget* providersList() const { return resultsList(); }

protected:
    void loadView() override;
    void sessionManagerDidChange(QBDatabaseManager* copy) override;
    void cancelRunningSession() override;
    void showLogOfRow(int row) override;

private:
    void showPage(Page page, const QString& title);
    void showAccountsMapping(const QList<std::shared_ptr<ZVImportedAccount>>& unmapped);
    void applyAccountsMapping();
    void showResults();
    void validateResults();

    std::unique_ptr<ZVImportSession> session_;
    Page page_ = Page::Loading;
    QWidget* accountsPage_ = nullptr;
    QList<QComboBox*> accountButtons_;
    QList<std::shared_ptr<ZVImportedAccount>> mappedAccounts_;
    QList<ZVImportDataProvider*> resultsSnapshot_;
};
