#pragma once

#include "controls/QBCollapsingView.h"
#include "window/QBGroupsController.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QAbstractButton;
class QBFiltersBar;
class QBViewController;
class QBWebViewDelegate;
class QSplitter;
class QStackedWidget;
class ZVAbstractAccount;
class ZVAbstractTransactionsDataSource;
class ZVAccountsDataSource;
class ZVBankStatementsControllerProtocol;
class ZVSituationsControllerProtocol;
class ZVPositionsControllerProtocol;
class ZVInlineReportControllerProtocol;
class ZVTransactionsDataSource;
class ZVTransaction;
class ZVTransactionCell;
class ZVTransactionController;
class ZVBalanceGraphController;

// The transactions screen of the accounts selected in the accounts tree: the filters
// bar, the header, the list grouped by its data source, the graph pane, the editor
// pane and a bar under them. The reconciliation pane, the situations list and the
// balance graph plug in through their slots.
class ZVTransactionsController : public QBGroupsController {
    Q_OBJECT
public:
    explicit ZVTransactionsController(QObject* parent = nullptr);
    ~ZVTransactionsController() override;

    // The bank's web site in place of the list. The browser lives in the web library,
    // which this screen does not link: the program registers the maker, and a build
    // without it shows no "Web Site" button. showSite selects (or opens) the site's tab.
    struct Browser {
        std::unique_ptr<QBViewController> controller;
        std::function<void(const QUrl& site)> showSite;
    };
    using BrowserMaker = std::function<Browser(QBWebViewDelegate* delegate)>;
    static void setBrowserMaker(BrowserMaker maker);
    static bool hasBrowserMaker();
    // Who hears the browser's downloads (the document's import); set before the browser is made.
    void setBrowserDelegate(QBWebViewDelegate* delegate) { browserDelegate_ = delegate; }
    // The web site of the screen's first account that has an http(s) one; none otherwise.
    QUrl bankWebSite() const;
    bool showsBrowser() const;
    // The browser, made on first need, on the tab of the bank's site; false shows the list.
    void setShowsBrowser(bool shows);
    QAbstractButton* webSiteButton() const;
    QBViewController* browserController() const { return browser_.controller.get(); }

    // The accounts tree that owns the screen (not owned).
    ZVAccountsDataSource* accountsDataSource() const { return accountsDataSource_; }
    void setAccountsDataSource(ZVAccountsDataSource* dataSource) { accountsDataSource_ = dataSource; }
    void setDatabaseManager(QBDatabaseManager* manager) override;

    // The nodes whose transactions are shown (groups and persons through their
    // own transactions); a deleted node is left out.
    const QList<ZVAbstractAccount*>& accounts() const { return accounts_; }
    void setAccounts(const QList<ZVAbstractAccount*>& accounts);

    ZVTransactionsDataSource* masterDataSource() const;
    // The bar under the list (built with the view), with the "Graph" toggle.
    QWidget* barView();
    QAbstractButton* graphButton() const;
    // The bar above the header whose choices filter the list (built with the view).
    QBFiltersBar* filtersBar() const;
    // The empty widget of the graph pane where the balance graph's view goes.
    QWidget* graphPaneContainer();
    QBCollapsingView* graphPane() const { return graphPane_; }
    QBCollapsingView* editorPane() const { return editorPane_; }
    // The panes fold open and shut; the window's restorable state keeps them per document.
    bool isGraphShown() const;
    void setGraphShown(bool shown);
    bool isEditorShown() const;
    void setEditorShown(bool shown);
    void encodeScreenState(QVariantMap& state) const;
    void restoreScreenState(const QVariantMap& state);

    // Ticks the selected rows, or unticks the ticked ones, while the list can tick.
    void toggleMarkOfSelection();

    // Clean-up: the "CleanTransactions" alert asks for a date (1 January of this
    // year to start with), then the screen's accounts are cleaned in one undo step.
    void cleanTransactions();
    // False (and nothing done) for a date after today or a screen without accounts.
    bool cleanTransactionsOlderThan(const QDateTime& date);
    static QDateTime defaultCleaningDate();

    // Slots filled by the reconciliation pane and the situations list (not owned).
    ZVBankStatementsControllerProtocol* bankStatementsController() const { return bankStatementsController_; }
    void setBankStatementsController(ZVBankStatementsControllerProtocol* controller);
    ZVSituationsControllerProtocol* situationsController() const { return situationsController_; }
    void setSituationsController(ZVSituationsControllerProtocol* controller);
    // The positions pane shows while the bar's "Positions" button is on; the button
    // shows while a pane is set and positions are available.
    ZVPositionsControllerProtocol* positionsController() const { return positionsController_; }
    void setPositionsController(ZVPositionsControllerProtocol* controller);
    void setPositionsAvailable(bool available);
    QAbstractButton* positionsButton() const { return positionsButton_; }
    bool isPositionsShown() const { return positionsShown_; }
    void setPositionsShown(bool shown);
    // The report pane shows while the bar's report button is on.
    ZVInlineReportControllerProtocol* inlineReportController() const { return inlineReportController_; }
    void setInlineReportController(ZVInlineReportControllerProtocol* controller);
    QAbstractButton* reportButton() const { return reportButton_; }
    bool isInlineReportShown() const { return inlineReportShown_; }
    void setInlineReportShown(bool shown);
    // What the report pane charts now.
    std::optional<QList<ZVTransaction*>> reportedTransactions() const;

    // The editor pane under the list, given the selected transactions.
    ZVTransactionController* transactionController() const { return transactionController_.get(); }
    QList<ZVTransaction*> selectedTransactions() const;
    // Delete: the selected transactions, after the list's confirmation.
    bool deleteSelection() override;
    void undo();
    void redo();

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateSlots();
    void updatePositionsPane();
    void updateInlineReportPane();
    void feedInlineReport();
    // Puts a feature's pane above the bar, shown or hidden.
    void placePane(QWidget* pane, bool shown, int height);
    void showNewestRows();
    void selectionChanged();
    void syncMasterSelection();
    void addKeyboardActions(QWidget* view);
    void listDidUpdate();
    void updateActivities();
    QWidget* makeBar(QWidget* parent);
    bool clickMarksRow(const QPoint& position);
    // A click on a row's "Links" column opens that row's attachments menu below it.
    bool clickOpensLinks(const QPoint& position);
    void updateRowOffset();
    void fitHeaderToRows();

    ZVAccountsDataSource* accountsDataSource_ = nullptr;
    QList<ZVAbstractAccount*> accounts_;
    ZVBankStatementsControllerProtocol* bankStatementsController_ = nullptr;
    ZVSituationsControllerProtocol* situationsController_ = nullptr;
    ZVPositionsControllerProtocol* positionsController_ = nullptr;
    bool positionsAvailable_ = true;
    bool positionsShown_ = false;
    // Other accounts shown: the list's next update scrolls to their newest rows.
    bool showsNewestPending_ = false;
    QPointer<QAbstractButton> positionsButton_;
    ZVInlineReportControllerProtocol* inlineReportController_ = nullptr;
    bool inlineReportShown_ = false;
    QPointer<QAbstractButton> reportButton_;
    QPointer<QWidget> barView_;
    QPointer<QAbstractButton> graphButton_;
    QPointer<QAbstractButton> webSiteButton_;
    QPointer<QStackedWidget> pages_;
    QPointer<QWidget> header_;
    QBWebViewDelegate* browserDelegate_ = nullptr;
    Browser browser_;
    QPointer<QBFiltersBar> filtersBar_;
    QPointer<QBCollapsingView> graphPane_;
    QPointer<QWidget> graphPaneContainer_;
    QPointer<QBCollapsingView> editorPane_;
    QPointer<QSplitter> splitter_;
    // Pane states asked for before the view is loaded.
    bool graphShown_ = false;
    bool editorShown_ = true;
    bool splitterSized_ = false;
    // The transaction rows' start right of the header's, and the cells that draw them.
    int rowOffset_ = 0;
    QList<QPointer<ZVTransactionCell>> cells_;
    std::unique_ptr<ZVTransactionController> transactionController_;
    std::unique_ptr<ZVBalanceGraphController> balanceGraph_;
};
