#pragma once

class QToolButton;
class ZVAccountsDataSource;

#include "ZVListCommands.h"

#include "controls/QBAlert.h"
#include "document/QBLibraryController.h"
#include "document/QBSynchronizationStatusCell.h"
#include "platform/QBKeyValueObserving.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>


class QBAnalytics;
class QBBadgeView;
class QBUserDefaults;
class QMenu;
class QPagedPaintDevice;
class ZVDocument;
class ZVSharedDataManager;
class QBSingleDataSourceSectionsController;
class ZVSynchronizationController;
class ZVTransactionsController;
class ZVUnclassifiedTransactionsController;
class ZVTransaction;
class ZVUser;

// The sidebar of a document window: its sections and rows, the screen of each row,
// and the switchboard that puts the selected row's screen and bar into the main
// view and chooses the list the window's search field filters. It forwards
// commands and printing to the screen on display, keeps that screen's state,
// guards the selection during a reconciliation and follows the widget's entries,
// two feature settings and the bank connections that need the user.
//
// A screen is registered per row name (see registerScreens); rows whose screen
// is not part of this build are not shown. Main thread only.
class ZVLibraryController : public QBLibraryController {
    Q_OBJECT
public:
    static inline const QString AutosaveName = QStringLiteral("Library");
    static inline const QString ZVEnableProFeatures = QStringLiteral("ZVEnableProFeatures");
    static inline const QString ZVEnableSecurities = QStringLiteral("ZVEnableSecurities");

    // Section names, in display order.
    static inline const QString DownloadSection = QStringLiteral("Download");
    static inline const QString AccountsSection = QStringLiteral("Accounts");
    static inline const QString ReportsSection = QStringLiteral("Reports");
    static inline const QString BudgetsSection = QStringLiteral("Budgets");
    static inline const QString SettingsSection = QStringLiteral("Settings");
    static inline const QString ProSection = QStringLiteral("Pro");

    // What the sidebar needs of a row's screen; unset members mean "none".
    struct Screen {
        // The candidate of supplementalTargetForAction (a QObject answering slots by name).
        std::function<QObject*()> target;
        std::function<QWidget*()> view;
        std::function<QWidget*()> barView;
        // The list's bar and context-menu commands, for lists that have them.
        std::function<ZVListCommands*()> commands;
        std::function<QBTreeNodesDataSource*()> searchedList;
        std::function<void(QBDatabaseManager*)> setDatabaseManager;
        std::function<QVariantMap()> encodeState;
        std::function<void(const QVariantMap&)> restoreState;
        std::function<bool(QPagedPaintDevice*)> print;
        // The Transactions menu about to show, for the screens that fill it.
        std::function<void(QMenu*)> menuNeedsUpdate;
        // The restorable state's key ("<screen>State"); empty stores nothing.
        QString stateKey;
    };

    // Null arguments: the standard defaults, the shared exchange file and the current user.
    explicit ZVLibraryController(QBUserDefaults* defaults = nullptr, ZVSharedDataManager* sharedData = nullptr,
                                 ZVUser* user = nullptr, QObject* parent = nullptr);
    ~ZVLibraryController() override;

    ZVDocument* document() const { return document_; }
    void setDocument(ZVDocument* document) { document_ = document; }

    // The trees; null until their subsystem is part of this build.
    QBTreeNodesDataSource* accountsDataSource() const { return accountsDataSource_; }
    QBTreeNodesDataSource* reportsDataSource() const { return reportsDataSource_; }
    QBTreeNodesDataSource* budgetsDataSource() const { return budgetsDataSource_; }
    ZVUnclassifiedTransactionsController* unclassifiedTransactionsController() const;
    ZVSynchronizationController* synchronizationController() const { return synchronizationController_.get(); }
    QWidget* barView() const { return barView_; }

    // The screen registered for a row name or tree ("Accounts", "Reports", "Budgets").
    const Screen* screenNamed(const QString& name) const;
    bool hasScreen(const QString& name) const { return screens_.contains(name); }
    // A row's screen, given before the view loads: its row is shown from then on.
    void registerScreen(const QString& name, Screen screen) { screens_.insert(name, std::move(screen)); }
    // The transactions screen's list (the accounts tree's screen); null until it exists.
    QBTreeNodesDataSource* transactionsMasterDataSource() const;
    // The accounts tree's transactions screen.
    ZVTransactionsController* transactionsController() const;
    // Accounts > "Clean Up Transactions…": the transactions screen's clean-up of its accounts.
    void cleanTransactions();

    void createSections() override;
    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setSelectedDataSource(QBTreeNodesDataSource* dataSource) override;
    // The screen of the selection when it answers the command, else its own answer.
    QObject* supplementalTarget(const QString& action) const;
    // Prints the screen on display; false when it prints nothing.
    bool print(QPagedPaintDevice* device);
    QString currentPrintInfoName() const;

    void encodeRestorableState(QVariantMap& state) const;
    void restoreState(const QVariantMap& state);

    std::optional<QList<qint64>> selectionIndexesForProposedSelection(QBOutlineView* view,
                                                                      const QList<qint64>& proposed) override;
    // True while the transactions screen reconciles a statement (tests set it).
    using ReconcilingCheck = std::function<bool()>;
    void setReconcilingCheck(ReconcilingCheck check) { reconciling_ = std::move(check); }
    bool isReconciling() const { return reconciling_ && reconciling_(); }
    QBAlert* reconciliationAlert() const { return reconciliationAlert_; }

    // The Transactions menu goes to the accounts' transactions or the scheduler's list.
    void transactionsMenuNeedsUpdate(QMenu* menu);
    void updateImportDataProvidersCell();
    void handleLinxoConnectionsNeedingUserAction();
    // The hosts besides the account service's that credentials pages may come from.
    static inline const QString ZVAggregatorHostsKey = QStringLiteral("ZVAggregatorHosts");
    // A credentials page address comes from a server: https, and the account service's
    // or an aggregator host only.
    static bool isAllowedCredentialsURL(const QUrl& url, QBUserDefaults* defaults);
    // Shows the credentials log-in window (the program's links the web views): title,
    // session address, redirect and reload addresses, and what runs when it ends.
    using CredentialsWindowPresenter = std::function<void(const QString& title, const QUrl& session,
                                                          const QUrl& redirect, const QUrl& reload,
                                                          std::function<void()> ended)>;
    static void setCredentialsWindowPresenter(CredentialsWindowPresenter presenter);
    // The row's badge value: the number of the widget's entries.
    int unclassifiedTransactionsCount() const { return unclassifiedCount_; }
    QBBadgeView* unclassifiedTransactionsBadge() const { return unclassifiedBadge_; }
    // The "Synchronization" row: waiting copies and transfers of the document's handlers.
    QBSynchronizationStatusCell* synchronizationStatusCell() const { return synchronizationStatusCell_; }

    // Where the "View" events go (the shared instance by default).
    void setAnalytics(QBAnalytics* analytics) { analytics_ = analytics; }

protected:
    void loadView() override;

private:
    void registerScreens();
    // A feature's tree registered for the section, with its screen under the tree's name.
    QBTreeNodesDataSource* registerFeatureTree(const QString& section, const QString& screenName,
                                               std::unique_ptr<QBTreeNodesDataSource>& owner);
    // The sidebar bar's + with the accounts tree's new-node commands.
    QToolButton* makeAccountsAddButton(ZVAccountsDataSource* accounts);
    std::unique_ptr<QBSingleDataSourceSectionsController> makeListScreen(std::unique_ptr<QBTreeNodesDataSource> list,
                                                                         QList<ZVListCommands::Command> commands,
                                                                         const QString& emptyHintKey,
                                                                         const QString& name, const QString& stateKey,
                                                                         bool categoriesView);
    void addItem(QBSection* section, const QString& identifier);
    QString selectedName() const;
    const Screen* selectedScreen() const;
    void routeSelection();
    void unclassifiedTransactionsDidChange();
    void updateSecuritiesRow();
    void attachPositionsPane();
    void attachInlineReport();
    // The transactions screen lists just these transactions, their accounts selected.
    void showOnlyTransactions(const QSet<ZVTransaction*>& transactions);
    void updateProSection();
    void setHiddenWithoutUpdates(QBSection* section, QBTreeNodesDataSource* dataSource, bool hidden);
    void seedExpandedItems();
    // The row's own cell with a badge (owned here: the node only points to it).
    QBBadgeView* giveOwnRowView(QBTreeNodesDataSource* item, const QString& badgeText);
    QBAnalytics* analytics() const;
    void showErrorAlert(const QString& message);

    QBUserDefaults* defaults_;
    ZVSharedDataManager* sharedData_;
    ZVUser* user_;
    // The document owns this controller.
    ZVDocument* document_ = nullptr;
    QHash<QString, Screen> screens_;
    QPointer<ZVUnclassifiedTransactionsController> unclassifiedTransactionsController_;
    std::unique_ptr<ZVSynchronizationController> synchronizationController_;
    std::unique_ptr<QBSingleDataSourceSectionsController> currenciesController_;
    std::unique_ptr<QBSingleDataSourceSectionsController> categoriesController_;
    QBTreeNodesDataSource* accountsDataSource_ = nullptr;
    QBTreeNodesDataSource* reportsDataSource_ = nullptr;
    QBTreeNodesDataSource* budgetsDataSource_ = nullptr;
    // The budgets tree until its section adopts it.
    std::unique_ptr<QBTreeNodesDataSource> budgetsTree_;
    QPointer<QWidget> barView_;
    ReconcilingCheck reconciling_;
    QPointer<QBAlert> reconciliationAlert_;
    QBAnalytics* analytics_ = nullptr;
    int unclassifiedCount_ = 0;
    bool building_ = false;
    bool applyingConfirmedSelection_ = false;
    QMetaObject::Connection unclassifiedConnection_;
    QList<int> defaultsTokens_;
    QBObservation connectionsObservation_;
    QList<QPointer<QWidget>> rowViews_;
    QPointer<QBBadgeView> unclassifiedBadge_;
    QPointer<QBSynchronizationStatusCell> synchronizationStatusCell_;
    QPointer<QBBadgeView> providersBadge_;
};
