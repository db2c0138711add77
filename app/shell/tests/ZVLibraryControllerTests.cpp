/*
 * Drives ZVLibraryController in two settings: alone, with defaults and shared data handed in, and
 * inside a ZVDocument whose windows are shown. The first covers sections, their settings, header
 * cells and expansion; the second follows a selection to the content pane, searched list, print
 * settings, saved state and analytics. Screens are registered as callbacks pointing back into the
 * test's fakes, so the fakes must outlive the controller. The tests share the standard user
 * defaults, so the keys they change have to be cleared or put back. A separate test at the end
 * checks which credentials URLs are accepted.
 */
#include "shell/ZVLibraryController.h"

#include "shell/ZVDocument.h"
#include "shell/ZVLTransactionCoder.h"
#include "shell/ZVSharedDataManager.h"
#include "shell/ZVUnclassifiedTransactionsController.h"

#include "bank/ZVUser.h"
#include "controls/QBBadgeView.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBAnalytics.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBSection.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include "document/QBLibrarySectionCell.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const QList<QBSection*>& sections)
{
    QStringList result;
    for (const QBSection* section : sections)
        result << section->name();
    return result;
}

// A list that takes nodes from the test.
struct NodeList : QBTreeNodesDataSource {
    using QBTreeNodesDataSource::adoptTopLevelNode;
    using QBTreeNodesDataSource::QBTreeNodesDataSource;
};

// A screen of plain widgets, its list and its recorded state.
struct FakeScreen {
    // The name given to the list is also the name the fixtures register the screen under, so it
    // has to equal the name of the row that should show it.
    explicit FakeScreen(const QString& name) : list(name) {}
    // The views may have gone with the window that showed them.
    ~FakeScreen()
    {
        // A window that took a widget deletes it as its child, which sets the QPointer to null,
        // and deleting null does nothing. A raw pointer would be deleted twice here.
        delete view.data();
        delete bar.data();
    }
    // The callbacks capture this, so the fake must stay at its address for as long as the
    // controller may call them. They read the members when called: a widget that has gone is
    // returned as null, and a changed column shows up in the next encoded state.
    ZVLibraryController::Screen screen(const QString& stateKey = {})
    {
        ZVLibraryController::Screen made;
        made.view = [this] { return view.data(); };
        made.barView = [this] { return bar.data(); };
        made.searchedList = [this] { return &list; };
        made.stateKey = stateKey;
        made.encodeState = [this] { return QVariantMap{{QStringLiteral("column"), column}}; };
        made.restoreState = [this](const QVariantMap& state) { restored = state; };
        return made;
    }
    // Both widgets start without a parent and belong to this struct until a window takes them.
    QPointer<QWidget> view = new QWidget;
    QPointer<QWidget> bar = new QWidget;
    NodeList list;
    QString column = QStringLiteral("date");
    QVariantMap restored;
};

class ZVLibraryControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A value left by an earlier run would change which sections are visible or expanded, so
        // each test starts without these keys.
        defaults->removeObjectForKey(ZVLibraryController::ZVEnableProFeatures);
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("NSOutlineView Items Library"));
    }
    // No event loop runs between tests, so pending deferred deletions are delivered by hand, while
    // the fixture's fakes and shared data still exist.
    void TearDown() override
    {
        // Views let go of with deleteLater.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        defaults->removeObjectForKey(ZVLibraryController::ZVEnableProFeatures);
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("NSOutlineView Items Library"));
    }
    // The ASSERT requires a void function, and its failure returns only from this helper: the
    // calling test is marked as failed but carries on.
    void addEntry()
    {
        ZVLTransaction record = ZVLTransactionCoder::newRecord();
        record.setName(QStringLiteral("Bakery"));
        ASSERT_TRUE(sharedData.addUnclassifiedTransaction(record));
    }
    // A controller with four screens registered, its view loaded.
    std::unique_ptr<ZVLibraryController> makeController()
    {
        // These screens are registered without a state key, and before view() builds the tree.
        auto controller = std::make_unique<ZVLibraryController>(defaults, &sharedData, ZVUser::currentUser());
        for (FakeScreen* fake : {&currencies, &categories, &clients, &invoices})
            controller->registerScreen(fake->list.name(), fake->screen());
        controller->view();
        return controller;
    }

    // The folder must stay declared before sharedData, whose initializer asks it for a path.
    // Members are destroyed in reverse, so the directory is removed only after the data manager
    // has gone.
    QTemporaryDir folder;
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    ZVSharedDataManager sharedData{folder.filePath(QStringLiteral("group/ZVUnclassifiedTransactions.plist"))};
    FakeScreen currencies{QStringLiteral("Currencies")};
    FakeScreen categories{QStringLiteral("Categories")};
    FakeScreen clients{QStringLiteral("Clients")};
    FakeScreen invoices{QStringLiteral("Invoices")};
};

TEST_F(ZVLibraryControllerTest, SectionsComeInOrderAndFollowEntriesAndSettings)
{
    std::unique_ptr<ZVLibraryController> controller = makeController();
    // sections() also lists the hidden ones, so "Download" and "Pro" appear here but not in
    // visibleSections() below.
    EXPECT_EQ(names(controller->sections()),
              (QStringList{QStringLiteral("Download"), QStringLiteral("Accounts"), QStringLiteral("Reports"), QStringLiteral("Budgets"),
                           QStringLiteral("Settings"), QStringLiteral("Pro")}));
    // No connection needs the user and the pro features are off.
    EXPECT_EQ(names(controller->visibleSections()),
              (QStringList{QStringLiteral("Accounts"), QStringLiteral("Reports"), QStringLiteral("Budgets"), QStringLiteral("Settings")}));
    QBSection* settings = controller->sectionNamed(QStringLiteral("Settings"));
    QStringList rows;
    for (QBTreeNodesDataSource* row : settings->dataSources())
        rows << row->name();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Synchronization"), QStringLiteral("Currencies"),
                                 QStringLiteral("Categories"), QStringLiteral("Securities"), QStringLiteral("Rules")}));
    // The securities row follows its setting.
    QBTreeNodesDataSource* securities = settings->dataSourceNamed(QStringLiteral("Securities"));
    // No events are processed between a change of the setting and the check, so the row has to
    // follow the change at once.
    defaults->setBool(false, ZVLibraryController::ZVEnableSecurities);
    EXPECT_TRUE(securities->isHidden());
    defaults->setBool(true, ZVLibraryController::ZVEnableSecurities);
    EXPECT_FALSE(securities->isHidden());
    // The fixture registers no screen under this name, so the one found here is the controller's
    // own.
    ASSERT_TRUE(controller->screenNamed(QStringLiteral("Securities")));
    EXPECT_EQ(controller->screenNamed(QStringLiteral("Securities"))->stateKey, QStringLiteral("securitiesControllerState"));
    // SetUp and TearDown do not handle this key, so the test undoes its own change.
    defaults->setObject(QVariant(), ZVLibraryController::ZVEnableSecurities);
    EXPECT_FALSE(controller->sectionNamed(QStringLiteral("Download"))->dataSources().first()->canSelect());

    // The row follows the number of entries: hidden at 0, shown with the badge "1" after one is
    // added, hidden again once the list is emptied.
    QBTreeNodesDataSource* entries = controller->dataSourceNamed(QStringLiteral("UnclassifiedTransactions"));
    ASSERT_NE(entries, nullptr);
    EXPECT_TRUE(entries->isHidden());
    addEntry();
    EXPECT_FALSE(entries->isHidden());
    EXPECT_EQ(controller->unclassifiedTransactionsCount(), 1);
    ASSERT_NE(controller->unclassifiedTransactionsBadge(), nullptr);
    EXPECT_EQ(controller->unclassifiedTransactionsBadge()->text(), QStringLiteral("1"));
    ASSERT_TRUE(sharedData.removeUnclassifiedTransactions(sharedData.unclassifiedTransactions()));
    EXPECT_TRUE(entries->isHidden());

    // Switching the setting on adds "Pro" after the four visible sections, and switching it off
    // takes it away again, both on a controller that is already loaded.
    defaults->setBool(true, ZVLibraryController::ZVEnableProFeatures);
    EXPECT_EQ(names(controller->visibleSections()),
              (QStringList{QStringLiteral("Accounts"), QStringLiteral("Reports"), QStringLiteral("Budgets"), QStringLiteral("Settings"),
                           QStringLiteral("Pro")}));
    defaults->setBool(false, ZVLibraryController::ZVEnableProFeatures);
    EXPECT_FALSE(names(controller->visibleSections()).contains(QStringLiteral("Pro")));
}

TEST_F(ZVLibraryControllerTest, SectionHeadersDrawTheirTitleWithTheSectionCell)
{
    std::unique_ptr<ZVLibraryController> controller = makeController();
    controller->view();
    for (QBSection* section : controller->visibleSections()) {
        // The cast gives null for any other kind of view, and the assertion then names the section
        // concerned.
        auto* cell = qobject_cast<QBLibrarySectionCell*>(
            controller->viewForItem(controller->treeView(), 0, controller->indexForItem(section)));
        ASSERT_TRUE(cell) << section->name().toStdString();
        // The image is never filled, which is harmless because only the cell's text is checked,
        // not the pixels. It must be declared before the painter so that it outlives it.
        QImage image(200, 20, QImage::Format_ARGB32);
        QPainter painter(&image);
        cell->drawInRect(&painter, image.rect(), nullptr, false, false);
        // Read after drawInRect, since drawing could have replaced the text with something taken
        // from the cell's object.
        EXPECT_EQ(cell->textField()->text(), section->title()) << "a section is no object: its title stays";
    }
}

TEST_F(ZVLibraryControllerTest, EverySectionStartsExpandedAndACollapsedOneStaysCollapsed)
{
    const QString key = QStringLiteral("NSOutlineView Items Library");
    {
        // The inner scope destroys this controller before the key is overwritten below, so only
        // the second one works with the shortened list. With nothing stored, the names of all
        // sections are written, hidden ones included.
        std::unique_ptr<ZVLibraryController> controller = makeController();
        EXPECT_EQ(QBUserDefaults::standardUserDefaults()->objectForKey(key).toStringList(),
                  names(controller->sections()));
    }
    QBUserDefaults::standardUserDefaults()->setObject(QStringList{QStringLiteral("Accounts")}, key);
    std::unique_ptr<ZVLibraryController> controller = makeController();
    // Loading must leave the stored list as it was, with no section added back; the tree is then
    // checked separately, through "Settings", which the list leaves out.
    EXPECT_EQ(QBUserDefaults::standardUserDefaults()->objectForKey(key).toStringList(),
              QStringList{QStringLiteral("Accounts")});
    const QModelIndex settings = controller->indexForItem(controller->sectionNamed(QStringLiteral("Settings")));
    EXPECT_FALSE(controller->treeView()->isExpanded(settings));
}

// Puts the same fakes into a real document, so a selection passes through its main view
// controller, search field and print settings.
class ZVLibraryRoutingTest : public ZVLibraryControllerTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first because it removes the pro features key that is set
        // further down.
        ZVLibraryControllerTest::SetUp();
        document.setAutosaveDelay(-1);
        ASSERT_TRUE(document.initializeUntitled(nullptr));
        library = document.libraryController();
        // The state key is derived from the name: "Currencies" gives "currenciesControllerState".
        for (FakeScreen* fake : {&currencies, &categories, &clients, &invoices, &companies})
            library->registerScreen(fake->list.name(), fake->screen(fake->list.name().toLower() + QStringLiteral("ControllerState")));
        library->setAnalytics(&analytics);
        defaults->setBool(true, ZVLibraryController::ZVEnableProFeatures);
        document.showWindows();
    }
    // Sets the selection directly on the controller. clickRow goes through the tree's selection
    // model instead, as a user's click does, which is the path the reconciliation test needs.
    void select(const QString& name) { library->setSelectedDataSource(library->dataSourceNamed(name)); }
    QModelIndex rowOf(const QString& name) const
    {
        // The tree shows a row's node rather than the data source itself. The name must exist and
        // its list must hold a node, as neither is checked here.
        return library->indexForItem(library->dataSourceNamed(name)->nodes().first());
    }
    void clickRow(const QString& name)
    {
        library->treeView()->selectionModel()->select(rowOf(name), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QBTreeNodesDataSource* selected() const { return library->selectedDataSource(); }

    // Declared before the document, so that the screen and the analytics are still there while the
    // document is being destroyed. The library pointer is borrowed from the document and valid
    // only as long as it lives.
    FakeScreen companies{QStringLiteral("Companies")};
    QBAnalytics analytics{folder.filePath(QStringLiteral("analytics")), QString()};
    ZVDocument document;
    ZVLibraryController* library = nullptr;
};

TEST_F(ZVLibraryRoutingTest, TheSelectionPutsItsScreenInTheContentPaneAndChoosesTheSearchedList)
{
    QBMainViewController* main = document.mainViewControllerObject();
    select(QStringLiteral("Companies"));
    EXPECT_EQ(main->contentView(), companies.view.data());
    EXPECT_EQ(main->contentBarView(), companies.bar.data());
    // "Companies" keeps the searched list as it is.
    EXPECT_NE(document.searchedDataSource(), &companies.list);

    select(QStringLiteral("Clients"));
    EXPECT_EQ(main->contentView(), clients.view.data());
    EXPECT_EQ(document.searchedDataSource(), &clients.list);

    // With text in the search field the searched list stays.
    document.searchField()->setText(QStringLiteral("Acme"));
    select(QStringLiteral("Invoices"));
    EXPECT_EQ(main->contentView(), invoices.view.data());
    EXPECT_EQ(document.searchedDataSource(), &clients.list);

    // This row is served by the controller's own view, which comes without a bar, so the bar of
    // the screen before it must be gone.
    select(QStringLiteral("UnclassifiedTransactions"));
    EXPECT_EQ(main->contentView(), library->unclassifiedTransactionsController());
    EXPECT_EQ(main->contentBarView(), nullptr);

    // Other events in the queue are skipped. Four selections so far must give exactly four views
    // in that order, so one recorded twice would fail too.
    QStringList viewed;
    for (const QVariantMap& event : analytics.queue())
        if (event.value(QStringLiteral("name")) == QStringLiteral("View"))
            viewed << event.value(QStringLiteral("properties")).toMap().value(QStringLiteral("name")).toString();
    EXPECT_EQ(viewed, (QStringList{QStringLiteral("Companies"), QStringLiteral("Clients"), QStringLiteral("Invoices"),
                                   QStringLiteral("UnclassifiedTransactions")}));

    select(QString());
    EXPECT_EQ(main->contentView(), nullptr);
}

TEST_F(ZVLibraryRoutingTest, InvoicesPrintWithTheirOwnSettingsOnlyWithAnInvoiceSelected)
{
    // The printing name depends on both the screen and its selection: empty while no invoice is
    // selected, "Invoices" and portrait once one is. Moving to "Clients" gives landscape, although
    // the invoice is still selected in its own list.
    select(QStringLiteral("Invoices"));
    EXPECT_EQ(document.currentPrintInfoName(), QString());
    // The list takes ownership of the node, so the pointer is empty after the move and the node is
    // reached through nodes() from then on.
    auto node = std::make_unique<QBTreeNode>(true, nullptr, QStringLiteral("invoice"), QBLibraryController::ItemViewIdentifier);
    invoices.list.adoptTopLevelNode(std::move(node));
    invoices.list.setSelectedNodes({invoices.list.nodes().first()});
    EXPECT_EQ(document.currentPrintInfoName(), QStringLiteral("Invoices"));
    EXPECT_EQ(document.printInfo().orientation(), QBPrintInfo::Orientation::Portrait);
    select(QStringLiteral("Clients"));
    EXPECT_EQ(document.printInfo().orientation(), QBPrintInfo::Orientation::Landscape);
}

TEST_F(ZVLibraryRoutingTest, TheScreenOnDisplayKeepsItsStateUnderItsKey)
{
    // Only the displayed screen is encoded, so the map holds the key for "Currencies" and none for
    // "Clients". The value "date" goes from the fake's column through encodeState into the map,
    // and back through restoreState into restored.
    select(QStringLiteral("Currencies"));
    QVariantMap state;
    library->encodeRestorableState(state);
    ASSERT_TRUE(state.contains(QStringLiteral("currenciesControllerState")));
    EXPECT_FALSE(state.contains(QStringLiteral("clientsControllerState")));
    library->restoreState(state);
    EXPECT_EQ(currencies.restored.value(QStringLiteral("column")), QStringLiteral("date"));
}

TEST_F(ZVLibraryRoutingTest, DuringAReconciliationOnlyContinueLeavesTheRow)
{
    // Clicked before the check is installed, so this first move is not held up.
    clickRow(QStringLiteral("Currencies"));
    ASSERT_EQ(selected(), library->dataSourceNamed(QStringLiteral("Currencies")));
    bool reconciling = true;
    // The lambda captures the flag by reference, so its answer follows the variable.
    library->setReconcilingCheck([&] { return reconciling; });

    // "continue" has to come last: it moves the selection to "Categories", while each pass expects
    // to start from "Currencies". Button 0 continues and button 1 cancels.
    const struct {
        const char* name;
        int button; // -1: the sheet is dismissed without a button
        bool moves;
    } cases[] = {{"cancel", 1, false}, {"dismissed", -1, false}, {"continue", 0, true}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The tree must have gone back to "Currencies" after the previous pass, since selecting a
        // row that is already selected signals no change. Until the alert is answered, the
        // controller's selection stays put.
        clickRow(QStringLiteral("Categories"));
        EXPECT_EQ(selected(), library->dataSourceNamed(QStringLiteral("Currencies")));
        QBAlert* alert = library->reconciliationAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->buttons().size(), 2);
        // Continue must not be the default button, so that pressing Return does not leave the
        // reconciliation.
        EXPECT_FALSE(alert->buttons()[0]->isDefault());
        if (testCase.button < 0)
            alert->dismiss();
        else
            alert->buttons()[testCase.button]->click();
        // Lets queued work run first, so the check sees the outcome even if the answer is handled
        // through the event loop.
        QCoreApplication::processEvents();
        EXPECT_EQ(selected(), library->dataSourceNamed(testCase.moves ? QStringLiteral("Categories") : QStringLiteral("Currencies")));
    }
    reconciling = false;
}

} // namespace

namespace {

TEST(ZVLibraryCredentials, PagesLoadOnlyOverHttpsFromTheKnownHosts)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    const QString serviceKey = ZVUser::ServiceURLDefaultsKey;
    // The service key may already hold a value, so it is kept here and put back at the end. One
    // host is then allowed through the service URL and another through the list of aggregator
    // hosts.
    const QVariant previousService = defaults->objectForKey(serviceKey);
    defaults->setObject(QStringLiteral("https://api.zelvano.example/v1"), serviceKey);
    defaults->setObject(QStringList{QStringLiteral("widget.aggregator.example")}, ZVLibraryController::ZVAggregatorHostsKey);
    // The path plays no part for the service host: "/session" passes although the setting ends in
    // "/v1". Upper case in a host passes too. The same host over http fails, and so does a longer
    // host that merely begins with a listed name, which a prefix comparison would let through.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://api.zelvano.example/session", true},
        {"https://WIDGET.aggregator.example/edit?id=3", true},
        {"http://widget.aggregator.example/edit", false},
        {"https://evil.example/edit", false},
        {"https://widget.aggregator.example.evil.example/", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    // EXPECT rather than ASSERT, so that a failing case does not skip the clean-up below; this
    // test has no fixture to do it.
    for (const auto& testCase : cases)
        EXPECT_EQ(ZVLibraryController::isAllowedCredentialsURL(QUrl(QString::fromLatin1(testCase.url)), defaults),
                  testCase.allowed)
            << testCase.url;
    defaults->removeObjectForKey(ZVLibraryController::ZVAggregatorHostsKey);
    // An invalid variant means the key was not set before, so it is removed instead of being
    // written back.
    if (previousService.isValid())
        defaults->setObject(previousService, serviceKey);
    else
        defaults->removeObjectForKey(serviceKey);
}

} // namespace
