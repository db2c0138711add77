/*
 * Drives the settings panes of the relayed and the direct bank provider, and the bank search
 * field, against a scripted HTTP server. A plain widget holds the views under test, and the alerts
 * they raise are looked for among its children. A test scripts a reply, acts, then waits for the
 * outcome; timers are fired by hand instead of being waited for. The last two tests cover how the
 * general settings pane finds, hosts and repoints the pane of a provider's kind.
 */
#include "bank/screens/ZVLinxo2ImportDataProviderSettingsController.h"
#include "bank/screens/ZVLinxoImportDataProviderSettingsController.h"
#include "bank/screens/ZVLinxoProvidersSearchField.h"
#include "bank/tests/ZVAggregationTestSupport.h"

#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoConnection.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "bank/ZVLinxoProvider.h"
#include "bank/screens/ZVLinxoAccountsChoice.h"
#include "bank/screens/ZVLinxoConnectionView.h"
#include "bank/screens/ZVLinxoProvidersController.h"
#include "bank/screens/ZVRequestIndicator.h"
#include "controls/QBAlert.h"
#include "controls/QBPopover.h"
#include "controls/QBTextField.h"
#include "import/screens/ZVImportDataProviderCustomSettingsController.h"
#include "import/screens/ZVImportDataProviderSettingsController.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "sync/http/QBURLConnection.h"
#include "window/QBAccessoryView.h"
#include "window/QBOutlineView.h"
#include "window/QBTreeNodesDataSource.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QCheckBox>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Fields = ZVScriptedHTTPServer::Fields;

// The rows differ in two ways: Bank Two has a channel waiting for a challenge and asks for consent
// per account. Its row therefore offers both the credentials button and the manage-accounts item,
// while Bank One's row offers neither.
const QByteArray TwoConnections = R"([{"id":1,"name":"Bank One","status":"SUCCESS","channels":[{"status":"SUCCESS"}]},
    {"id":2,"name":"Bank Two","status":"SUCCESS","channels":[{"status":"CHALLENGE_REQUIRED"}],"consent_per_account":true}])";
// The check boxes follow this order, so ticking boxes 0 and 2 chooses Cheque and Card.
const QByteArray ThreeAccounts = R"([{"id":1,"name":"Cheque"},{"id":2,"name":"Savings"},{"id":3,"name":"Card"}])";

// Fires a timer at once, as its interval's end would.
void fire(QTimer* timer) { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); }

// Holds one slot for a pane of each kind and the window both are shown in. The tests fill a slot
// through embed, and TearDown empties it.
class ZVBankPanesTest : public ZVAggregationTest {
protected:
    void SetUp() override
    {
        ZVAggregationTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(700, 600);
        // Alerts are counted only while visible, and a child widget is visible only inside a shown
        // window.
        window->show();
    }
    void TearDown() override
    {
        for (QBAlert* alert : window->findChildren<QBAlert*>())
            alert->dismiss();
        // The panes go before the window: their views are its children and would otherwise be
        // deleted while the panes still refer to them.
        relayed.reset();
        direct.reset();
        window.reset();
        // Objects released with deleteLater are only queued. Sending the queued deletions here
        // removes them before the base fixture takes its own objects down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZVAggregationTest::TearDown();
    }
    // A dismissed alert may stay a child of the window until its queued deletion runs, so
    // visibility decides and not mere existence.
    QList<QBAlert*> alerts() const
    {
        QList<QBAlert*> shown;
        for (QBAlert* alert : window->findChildren<QBAlert*>())
            if (alert->isVisible())
                shown << alert;
        return shown;
    }
    // Gives the last visible alert, or null when none has appeared before the wait runs out;
    // callers check for null first.
    QBAlert* waitForAlert()
    {
        ZVWaitFor([this] { return !alerts().isEmpty(); });
        return alerts().isEmpty() ? nullptr : alerts().last();
    }
    // Puts a new pane into one of the fixture's slots and shows its view in the window. The new
    // pane is built before the assignment destroys the old one, so a test that needs the old one
    // gone first resets the slot itself. The returned pointer is good only while the slot keeps
    // this pane.
    template <class Pane>
    Pane* embed(std::unique_ptr<Pane>& pane, ZVImportDataProvider* provider)
    {
        pane = std::make_unique<Pane>(provider);
        pane->view()->setParent(window.get());
        pane->view()->resize(600, 500);
        pane->view()->show();
        return pane.get();
    }
    // The reply is scripted before the pane exists, because the pane asks for its connections
    // without being told to. The wait is checked with EXPECT, as ASSERT cannot be used in a
    // function that returns a value.
    ZVLinxo2ImportDataProviderSettingsController* openRelayed()
    {
        relayedProvider = makeProvider<ZVLinxo2ImportDataProvider>();
        service.expect("GET", "user/Linxo/connections", ZVScriptedHTTPServer::json(200, TwoConnections));
        auto* pane = embed(relayed, relayedProvider);
        EXPECT_TRUE(ZVWaitFor([&] { return pane->connectionViews().size() == 2; }));
        return pane;
    }
    // An alert without the accounts choice gives an empty list, so the caller's check of the size
    // fails instead of a null pointer being followed.
    static QList<QCheckBox*> boxesOf(QBAlert* alert)
    {
        QWidget* choice = alert->findChild<QWidget*>(ZVLinxoAccountsChoice::ObjectName);
        return choice ? choice->findChildren<QCheckBox*>() : QList<QCheckBox*>();
    }
    // No choice and an empty choice both come out as an empty list. Tests that must tell them
    // apart ask has_value themselves.
    static QStringList namesOf(const std::optional<ZVLinxoAccountInfoList>& list)
    {
        QStringList names;
        for (const auto& info : list.value_or(ZVLinxoAccountInfoList()))
            names << info->name();
        return names;
    }
    // Builds the widget's start address as the service would send it, with the close and callback
    // addresses in its query. They are percent-encoded so that their own colons and slashes stay
    // inside the parameter values. The caller varies the host only, which decides whether the
    // address is accepted.
    QString widgetReply(const QString& host) const
    {
        const QString base = QStringLiteral("https://%1:%2/embed/").arg(host).arg(service.baseURL().port());
        // All three values must go in with a single arg call. The encoded ones contain sequences
        // such as %3A and %2F, which chained calls would take for the markers %3 and %2.
        return QStringLiteral(R"({"url":"%1start?close_url=%2&aspsp_callback_uri=%3")")
                   .arg(base, QString::fromLatin1(QUrl::toPercentEncoding(base + "close")),
                        QString::fromLatin1(QUrl::toPercentEncoding(base + "callback")))
               + "}";
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<ZVLinxo2ImportDataProviderSettingsController> relayed;
    std::unique_ptr<ZVLinxoImportDataProviderSettingsController> direct;
    // Not owned here, and not tied to a pane: a test may reset the pane and embed another one for
    // the same provider.
    ZVLinxo2ImportDataProvider* relayedProvider = nullptr;
};

TEST_F(ZVBankPanesTest, TheListWaitsForItsFirstReplyAndReloadsOneRequestAtATime)
{
    relayedProvider = makeProvider<ZVLinxo2ImportDataProvider>();
    service.expect("GET", "user/Linxo/connections", ZVScriptedHTTPServer::json(200, TwoConnections));
    auto* pane = embed(relayed, relayedProvider);
    EXPECT_FALSE(pane->connectionsContainer()->isVisibleTo(window.get()));
    EXPECT_FALSE(pane->synchronizeConnectionsButton()->isVisibleTo(window.get()));
    for (QPushButton* held : {pane->addConnectionButton(), pane->selectAccountsButton(), pane->synchronizeConnectionsButton()})
        EXPECT_FALSE(held->isEnabled());
    // Item 0 is the top of the stack, so this checks the spinner's place and not only that there
    // is one.
    ASSERT_NE(pane->stackView()->itemAt(0)->widget(), nullptr);
    EXPECT_NE(qobject_cast<ZVRequestIndicator*>(pane->stackView()->itemAt(0)->widget()), nullptr) << "the spinner on top";
    // The first request is still running and only one reply is scripted, so this tick must not
    // send a second request. The interval is in milliseconds: a reload every 30 seconds.
    fire(pane->reloadConnectionsTimer());
    EXPECT_EQ(pane->reloadConnectionsTimer()->interval(), 30000);

    ASSERT_TRUE(ZVWaitFor([&] { return pane->connectionViews().size() == 2; }));
    EXPECT_TRUE(pane->addConnectionButton()->isEnabled());
    EXPECT_TRUE(pane->connectionsContainer()->isVisibleTo(window.get()));
    EXPECT_TRUE(pane->synchronizeConnectionsButton()->isVisibleTo(window.get()));
    // The spinner goes once the request has ended (deleted later).
    EXPECT_TRUE(ZVWaitFor([&] {
        // Plain event processing may leave queued deletions waiting, so each pass of the wait
        // sends them explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pane->view()->findChildren<ZVRequestIndicator*>().isEmpty();
    }));
    ZVLinxoConnectionView* healthy = pane->connectionViews().at(0);
    ZVLinxoConnectionView* waiting = pane->connectionViews().at(1);
    EXPECT_EQ(healthy->nameLabel()->stringValue(), "Bank One");
    EXPECT_FALSE(healthy->editCredentialsButton()->isVisibleTo(window.get()));
    EXPECT_TRUE(waiting->editCredentialsButton()->isVisibleTo(window.get()));
    // This item follows consent_per_account, which only Bank Two's record sets.
    EXPECT_FALSE(healthy->manageAccountsItem()->isVisible());
    EXPECT_TRUE(waiting->manageAccountsItem()->isVisible());
    EXPECT_EQ(pane->accountsField()->stringValue(), text("AllAccounts")) << "no choice: every account";

    // A failed reload empties the list without a word.
    service.expect("GET", "user/Linxo/connections", ZVScriptedHTTPServer::json(500, R"({"error":"Down"})"));
    fire(pane->reloadConnectionsTimer());
    ASSERT_TRUE(ZVWaitFor([&] { return pane->connectionViews().isEmpty(); }));
    EXPECT_FALSE(pane->connectionsContainer()->isVisibleTo(window.get()));
    EXPECT_TRUE(alerts().isEmpty());

    // Without the service's address the pane says so and sends nothing.
    relayed.reset();
    // The old pane is gone before the address is emptied, so what follows shows how a new pane for
    // the same provider starts without a service.
    defaults->setObject(QString(), ZVUser::ServiceURLDefaultsKey);
    pane = embed(relayed, relayedProvider);
    auto* warning = pane->view()->findChild<QBTextField*>(QStringLiteral("warningLabel"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->stringValue(), text("AccountServiceNotSetUp"));
    EXPECT_FALSE(pane->addConnectionButton()->isEnabled());
    // Even a tick of the reload timer must leave the pane without a connection.
    fire(pane->reloadConnectionsTimer());
    EXPECT_EQ(pane->currentConnection(), nullptr);
}

TEST_F(ZVBankPanesTest, AddingAConnectionPassesTheGateAndOpensOnlyTheServicesAddresses)
{
    auto* pane = openRelayed();
    // Unverified: the gate's alert, and nothing is asked.
    user->setID(7);
    pane->addConnection();
    QBAlert* gate = waitForAlert();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->informativeText(), text("UserAccountNotVerified"));
    // OK closes the alert without asking for another mail, so no reply has to be scripted for it.
    gate->buttons().first()->click();
    QCoreApplication::processEvents();

    user->setVerified(true);
    service.expect("POST", "user/Linxo/widget/addConnection", ZVScriptedHTTPServer::json(200, widgetReply("127.0.0.1").toUtf8()));
    // The reload's reply is empty while the pane still lists two connections, so the list becoming
    // empty shows that the reload has taken place.
    service.expect("GET", "user/Linxo/connections", ZVScriptedHTTPServer::json(200, "[]"));
    pane->addConnection();
    ASSERT_TRUE(ZVWaitFor([&] { return pane->connectionViews().isEmpty(); })) << "closing the window reloads";
    ASSERT_EQ(windows.openings.size(), 1);
    EXPECT_EQ(windows.openings[0].title, pane->addConnectionButton()->text());
    // Both addresses come decoded from the query of the start address: close_url gives the
    // redirect that ends the window, and aspsp_callback_uri gives the reload.
    EXPECT_EQ(windows.openings[0].redirect.path(), "/embed/close");
    EXPECT_EQ(windows.openings[0].reload.path(), "/embed/callback") << "a bank's return reloads the widget";

    // This reply differs from the accepted one in its host alone, so the refusal rests on the
    // host.
    service.expect("POST", "user/Linxo/widget/addConnection", ZVScriptedHTTPServer::json(200, widgetReply("evil.example").toUtf8()));
    pane->addConnection();
    QBAlert* refused = waitForAlert();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->informativeText(), text("UnsafeAddress"));
    // Still the one opening from before: the refused address did not reach a login window.
    EXPECT_EQ(windows.openings.size(), 1);
}

TEST_F(ZVBankPanesTest, RelayedAccountsAreChosenFromUncheckedBoxes)
{
    auto* pane = openRelayed();
    user->setVerified(true);
    // An earlier choice of Savings, which must neither tick its box nor be mixed into the next
    // choice.
    relayedProvider->setAccountInfos(ZVLinxoAccountInfoList{account(2, "Savings")});
    // One round of the choice: the boxes to tick, whether it is confirmed, and the names stored
    // afterwards.
    struct Case {
        QList<int> ticked;
        bool confirm;
        QStringList stored;
    };
    // The rounds build on each other. Boxes 0 and 2 store Cheque and Card; ticking Savings and
    // cancelling leaves those two in place; confirming with nothing ticked leaves no names.
    for (const Case& c : {Case{{0, 2}, true, {"Cheque", "Card"}}, Case{{1}, false, {"Cheque", "Card"}}, Case{{}, true, {}}}) {
        SCOPED_TRACE(c.stored.join(",").toStdString());
        service.expect("GET", "user/Linxo/accounts", ZVScriptedHTTPServer::json(200, ThreeAccounts));
        pane->selectAccounts();
        QBAlert* choice = waitForAlert();
        ASSERT_NE(choice, nullptr);
        const QList<QCheckBox*> boxes = boxesOf(choice);
        ASSERT_EQ(boxes.size(), 3);
        for (QCheckBox* box : boxes)
            EXPECT_FALSE(box->isChecked()) << "earlier choices are not ticked";
        for (int index : c.ticked)
            boxes[index]->setChecked(true);
        // Button 0 confirms and button 1 cancels.
        choice->buttons().at(c.confirm ? 0 : 1)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(namesOf(relayedProvider->accountInfos()), c.stored);
    }
    EXPECT_EQ(pane->accountsField()->stringValue(), text("AllAccounts")) << "an empty choice downloads every account";
    EXPECT_EQ(manager->undoManager()->undoActionName(), text("SetAccountInfos"));

    service.expect("GET", "user/Linxo/accounts", ZVScriptedHTTPServer::json(200, "[]"));
    pane->selectAccounts();
    QBAlert* none = waitForAlert();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->informativeText(), text("NoLinxo2Accounts"));
    // Asked of the optional itself, since namesOf would give the same empty list for an empty
    // choice and for none.
    EXPECT_FALSE(relayedProvider->accountInfos().has_value());
}

TEST_F(ZVBankPanesTest, DeletingAConnectionAsksFirst)
{
    auto* pane = openRelayed();
    // The first round cancels and has no reply scripted, so a deletion sent too early would find
    // no answer. The second confirms, and scripts both the deletion and the reload that follows
    // it.
    for (bool confirm : {false, true}) {
        if (confirm) {
            service.expect("DELETE", "user/Linxo/connections/2", ZVScriptedHTTPServer::json(200, "{}"));
            service.expect("GET", "user/Linxo/connections", ZVScriptedHTTPServer::json(200, R"([{"id":1,"name":"Bank One","status":"SUCCESS"}])"));
        }
        // Row 1 is Bank Two, whose ID 2 is the one in the scripted path.
        pane->connectionViews().at(1)->deleteItem()->trigger();
        QBAlert* alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->informativeText(), text("SureDeleteConnection"));
        alert->buttons().at(confirm ? 0 : 1)->click();
        QCoreApplication::processEvents();
    }
    // Used-up replies show only that both requests were made. The row goes once the reload's reply
    // has been handled, hence the second wait.
    ASSERT_TRUE(ZVWaitFor([&] { return service.pendingCount() == 0; }));
    ASSERT_TRUE(ZVWaitFor([&] { return pane->connectionViews().size() == 1; }));
    EXPECT_EQ(pane->connectionViews().at(0)->nameLabel()->stringValue(), "Bank One");
}

TEST_F(ZVBankPanesTest, TheBankSearchAsksOnceAfterAPauseAndListsAtMostTenRows)
{
    // The window is the parent but the pointer is the owner. The field is destroyed at the end of
    // the test, before the window, and its destructor takes it out of the parent's children, so it
    // is not deleted twice.
    auto field = std::make_unique<ZVLinxoProvidersSearchField>(user.get());
    field->setParent(window.get());
    field->resize(300, 24);
    field->show();
    // Five edits in a row leave a single search pending, for the last text. The scripted query
    // below therefore carries "Banqu" and none of the shorter texts.
    for (const QString& typed : {"B", "Ba", "Ban", "Banq", "Banqu"}) {
        field->setStringValue(typed);
        field->textDidChange();
    }
    EXPECT_TRUE(field->searchTimer()->isActive());
    EXPECT_EQ(field->searchTimer()->interval(), 500);
    EXPECT_TRUE(service.requests().isEmpty()) << "nothing before the pause";

    QByteArray many = "[";
    for (int index = 0; index < 25; ++index)
        many += (index ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(index) + R"(,"name":"Bank","country":"FR"})";
    many += "]";
    struct Case {
        QByteArray reply;
        int rows;
    };
    // Three providers stay under the limit and show as three rows; 25 are over it, and the list is
    // only ten rows high.
    for (const Case& c : {Case{R"([{"id":1,"name":"A","country":"FR"},{"id":2,"name":"B"},{"id":3,"name":"C"}])", 3}, Case{many, 10}}) {
        service.expect("GET", "Linxo/providers", ZVScriptedHTTPServer::json(200, c.reply)).query = Fields{{"search", "Banqu"}};
        fire(field->searchTimer());
        EXPECT_NE(field->providersConnection(), nullptr);
        // In the second round the popover is still open from the first, so it alone would end the
        // wait too early. The finished connection shows that the new reply has been taken in.
        ASSERT_TRUE(ZVWaitFor([&] { return field->popover() && field->providersConnection() == nullptr; }));
        QBOutlineView* list = field->providersController()->treeView();
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::NoSelection);
        EXPECT_EQ(field->providersController()->dataSource()->name(), QStringLiteral("Providers"));
        // For reading: a click selects nothing.
        list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_TRUE(field->providersController()->dataSource()->selectedNodes().isEmpty());
        // Rows are separated by one gap less than there are rows: 3 rows have 2 gaps and 10 rows
        // have 9. The list's frame then adds its width at the top and at the bottom.
        const int height = c.rows * ZVLinxoProvidersController::RowHeight + (c.rows - 1) * ZVLinxoProvidersController::IntercellSpacing;
        EXPECT_EQ(field->providersController()->view()->height(), height + 2 * list->frameWidth());
    }
    // The limit concerns the height alone; the model keeps all 25 providers.
    EXPECT_EQ(field->providersController()->treeView()->model()->rowCount(), 25);

    // Clearing the text closes the list without a request; so does a failed search.
    field->setStringValue(QString());
    // Called directly, without the timer. No reply is scripted, because an empty text must not
    // send a request.
    field->search();
    EXPECT_EQ(field->popover(), nullptr);
    field->setStringValue(QStringLiteral("Ban"));
    // A successful search opens the list again first, so that the failed one after it has a list
    // to close.
    service.expect("GET", "Linxo/providers", ZVScriptedHTTPServer::json(200, R"([{"id":1,"name":"A"}])"));
    field->search();
    ASSERT_TRUE(ZVWaitFor([&] { return field->popover() != nullptr; }));
    service.expect("GET", "Linxo/providers", ZVScriptedHTTPServer::json(500, "{}"));
    field->search();
    ASSERT_TRUE(ZVWaitFor([&] { return field->popover() == nullptr; }));
    EXPECT_TRUE(alerts().isEmpty());
}

// Counts one kind of event a widget receives.
class EventCounter : public QObject {
public:
    // Watches the widget from outside by means of an event filter, which Qt drops when the counter
    // is destroyed. The count belongs to the caller and must live at least as long as the counter.
    EventCounter(QObject* watched, QEvent::Type type, int* count) : type_(type), count_(count)
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++*count_;
        // False lets the event go on to the widget, so counting does not keep it from painting.
        return false;
    }

private:
    QEvent::Type type_;
    int* count_;
};

// A logo that comes after its row was drawn shows: the row is drawn again with it.
TEST_F(ZVBankPanesTest, ALateLogoRedrawsItsSearchRow)
{
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    auto logo = ZVScriptedHTTPServer::Response::text(200, png, "image/png");
    // The delay keeps the logo's request running while the row is drawn without it and the counter
    // below is put in place.
    logo.delayMs = 100;
    service.server().route("/logo.png", [logo](const auto&) { return logo; });
    auto provider = std::make_shared<ZVLinxoProvider>(
        QVariantMap{{"id", 1}, {"name", "Bank"}, {"logo", service.url(QStringLiteral("/logo.png")).toString()}});

    // On the stack, so the controller and its view go before the fixture's window does.
    ZVLinxoProvidersController controller;
    controller.view()->setParent(window.get());
    controller.view()->resize(300, 2 * ZVLinxoProvidersController::RowHeight);
    controller.view()->show();
    controller.setProviders({provider});
    QWidget* rows = controller.treeView()->viewport();
    // Painting the row is what starts the logo's request. A running connection therefore means
    // that the row has been painted at least once without its logo.
    ASSERT_TRUE(ZVWaitFor([&] { return provider->iconConnection() != nullptr; })) << "drawing the row asks for the logo";
    int paints = 0;
    // Installed after that first painting, so it counts only what is painted from here on.
    EventCounter counter(rows, QEvent::Paint, &paints);
    ASSERT_TRUE(ZVWaitFor([&] { return provider->iconConnection() == nullptr; }));
    ASSERT_EQ(provider->cachedIcon().size(), QSize(48, 48));
    EXPECT_TRUE(ZVWaitFor([&] { return paints > 0; })) << "the row is drawn again";
}

// A pane or search field that goes while its request runs cancels it: no reply reaches it.
TEST_F(ZVBankPanesTest, ClosingAPaneOrTheSearchCancelsTheRequestInFlight)
{
    // Wraps a reply that comes 300 ms late, which leaves time to destroy the pane or field between
    // the request's arrival and its answer.
    auto slow = [](const QByteArray& body) {
        auto reply = ZVScriptedHTTPServer::json(200, body);
        reply.delayMs = 300;
        return reply;
    };
    relayedProvider = makeProvider<ZVLinxo2ImportDataProvider>();
    service.expect("GET", "user/Linxo/connections", slow(TwoConnections));
    auto* pane = embed(relayed, relayedProvider);
    ASSERT_TRUE(ZVWaitFor([&] { return service.pendingCount() == 0; })) << "asked, not yet answered";
    ASSERT_NE(pane->currentConnection(), nullptr);
    relayed.reset();
    // This count is not tied to one pane, so it also shows that the cancelled request is not kept
    // running elsewhere. The pane can no longer be asked, as it has just been destroyed.
    EXPECT_EQ(QBURLConnection::numberOfRunningConnections(), 0);

    auto field = std::make_unique<ZVLinxoProvidersSearchField>(user.get());
    field->setParent(window.get());
    field->setStringValue(QStringLiteral("Ban"));
    service.expect("GET", "Linxo/providers", slow(R"([{"id":1,"name":"A"}])"));
    field->search();
    ASSERT_TRUE(ZVWaitFor([&] { return service.pendingCount() == 0; }));
    ASSERT_NE(field->providersConnection(), nullptr);
    field.reset();
    EXPECT_EQ(QBURLConnection::numberOfRunningConnections(), 0);
    // The replies' time passes with nothing left to reach.
    ZVWaitFor([] { return false; }, 500);
    // The 500 ms waited above are longer than the 300 ms of delay, so a late reply that still
    // reached someone would have raised its alert by now.
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(ZVBankPanesTest, TheDirectPaneSignsInWithTheTypedMailAndStoresTheTickedAccounts)
{
    auto* provider = makeProvider<ZVLinxoImportDataProvider>();
    auto* pane = embed(direct, provider);
    pane->connectButton()->click();
    EXPECT_NE(pane->connectButton()->findChild<QPropertyAnimation*>(), nullptr) << "no mail: a shake";
    EXPECT_TRUE(service.requests().isEmpty());

    // Tokens of the mail about to be typed: the sign-in needs no window.
    provider->setMail(QStringLiteral("bob@example.com"));
    // Tokens are kept for the mail that is set when they are stored. The mail is emptied again
    // afterwards, and typing the same one later brings them back, as the Bearer header expected
    // below shows.
    ASSERT_TRUE(provider->setAccessToken(QStringLiteral("token-1")));
    ASSERT_TRUE(provider->setAccessTokenExpirationDate(QDateTime::currentDateTimeUtc().addSecs(3600)));
    provider->setMail(QString());
    // Forgets the steps made by this preparation, so that the undo names checked later come from
    // the pane's own changes.
    manager->undoManager()->removeAllActions();
    // As in the program: the field's edit is the event's undo group, which the pane names.
    manager->undoManager()->setGroupsByEvent(true);

    // Typed and confirmed by the click alone.
    window->activateWindow();
    // The field goes into edit only with the focus in an active window, hence the activation, the
    // focus and a round of events before its line editor is looked up.
    QApplication::setActiveWindow(window.get());
    pane->mailField()->setFocus();
    QCoreApplication::processEvents();
    auto* mailEditor = pane->mailField()->findChild<QLineEdit*>();
    ASSERT_NE(mailEditor, nullptr);
    ASSERT_TRUE(mailEditor->isVisible()) << "the field is in edit";
    QTest::keyClicks(mailEditor, QStringLiteral("bob@example.com"));
    // Requiring token-1 in the header ties the request to the typed mail: the provider finds this
    // token only once it has that mail.
    service.expect("GET", "v2.1/accounts", ZVScriptedHTTPServer::json(200, ThreeAccounts)).headers = {{"Authorization", "Bearer token-1"}};
    // A mouse click and not a call of click(): the press has to end the field's edit and hand over
    // the mail before the button acts on it.
    QTest::mouseClick(pane->connectButton(), Qt::LeftButton);
    EXPECT_EQ(provider->mail(), "bob@example.com");
    EXPECT_FALSE(pane->connectButton()->isVisibleTo(window.get())) << "the spinner in its place";
    // Ends the current event and with it the undo group, whose name can then be read.
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->undoManager()->undoActionName(), text("SetMail"));
    manager->undoManager()->setGroupsByEvent(false);
    QBAlert* choice = waitForAlert();
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(pane->connectButton()->isVisibleTo(window.get()));
    QList<QCheckBox*> boxes = boxesOf(choice);
    ASSERT_EQ(boxes.size(), 3);
    boxes[0]->setChecked(true);
    boxes[2]->setChecked(true);
    choice->buttons().first()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(namesOf(provider->accountInfos()), QStringList({"Cheque", "Card"}));
    EXPECT_EQ(pane->accountsField()->stringValue(), "Cheque, Card");
    EXPECT_EQ(manager->undoManager()->undoActionName(), text("SetAccountInfos"));
    // A single undo takes back the whole choice and returns to no choice at all, not to an empty
    // list.
    manager->undoManager()->undo();
    EXPECT_FALSE(provider->accountInfos().has_value());

    service.expect("GET", "v2.1/accounts", ZVScriptedHTTPServer::json(200, "[]"));
    pane->showAvailableAccounts();
    QBAlert* none = waitForAlert();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->informativeText(), text("NoLinxoAccounts"));
}

TEST_F(ZVBankPanesTest, TheGeneralPaneFindsEachPaneByItsProvidersClassName)
{
    ZVImportDataProvider* relayedOne = makeProvider<ZVLinxo2ImportDataProvider>();
    ZVImportDataProvider* directOne = makeProvider<ZVLinxoImportDataProvider>();
    for (ZVImportDataProvider* provider : {relayedOne, directOne}) {
        // "ZV%@SettingsController" with the provider's class name less its prefix.
        const QString name = QStringLiteral("ZV%1SettingsController").arg(provider->objectClass().name().mid(2));
        SCOPED_TRACE(name.toStdString());
        // The lookup goes by name, so the pane's pointer type must be known to the meta-type
        // system; the asterisk is there because the pointer is what is registered. For example,
        // ZVLinxoImportDataProvider loses its first two letters and leads to
        // ZVLinxoImportDataProviderSettingsController.
        const QMetaObject* meta = QMetaType::fromName((name + QLatin1Char('*')).toUtf8()).metaObject();
        ASSERT_NE(meta, nullptr);
        // newInstance finds a constructor by the names of its argument types. The provider is
        // therefore passed as its base type, and a pane whose invokable constructor takes other
        // types would give null here.
        std::unique_ptr<QObject> made(meta->newInstance(Q_ARG(ZVImportDataProvider*, provider), Q_ARG(QObject*, nullptr)));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(QString::fromLatin1(made->metaObject()->className()), name);
    }
}

// The general pane hosts the kind's pane in its accessory view, and moving it to another
// provider of that kind moves the kind's pane too (its fields then show the new provider).
TEST_F(ZVBankPanesTest, TheGeneralPaneHostsTheKindsPaneAndMovesItToTheNextProvider)
{
    auto* first = makeProvider<ZVLinxoImportDataProvider>();
    auto* second = makeProvider<ZVLinxoImportDataProvider>();
    first->setMail(QStringLiteral("ada@example.com"));
    second->setMail(QStringLiteral("bob@example.com"));
    // On the stack, so the general pane and the pane it hosts are gone before TearDown destroys
    // the window.
    ZVImportDataProviderSettingsController general(first);
    general.view()->setParent(window.get());
    general.view()->show();
    ZVImportDataProviderCustomSettingsController* custom = general.customSettingsController();
    ASSERT_NE(custom, nullptr);
    auto* pane = dynamic_cast<ZVLinxoImportDataProviderSettingsController*>(custom->hostedController());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(general.accessoryView()->contentView(), pane->view());
    EXPECT_TRUE(pane->mailField()->isVisibleTo(window.get()));
    EXPECT_EQ(pane->mailField()->stringValue(), "ada@example.com");

    // The pane fetched before the move is the one examined after it: a provider of the same kind
    // keeps the hosted pane, which is given the new provider and not replaced.
    general.setDataProvider(second);
    EXPECT_EQ(pane->dataProvider(), second);
    EXPECT_EQ(custom->dataProvider(), second);
    EXPECT_EQ(pane->mailField()->stringValue(), "bob@example.com");
}

} // namespace
