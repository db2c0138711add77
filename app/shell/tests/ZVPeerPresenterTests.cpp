/*
 * Checks the alerts and peer list that a user sees while two devices synchronize. The first tests
 * drive a presenter alone, pressing its buttons and watching which callbacks run. The last one
 * runs two complete panes in one process and connects them over the loopback address, from pairing
 * through getting and sending whole documents. Alerts are found through the presenter's current
 * alert, which changes as the conversation advances, so they are fetched again after each step.
 */
#include "shell/ZVPeerPresenter.h"

#include "PeerDocumentSupport.h"
#include "PeerPaneSupport.h"

#include "accounts/ZVPerson.h"
#include "controls/QBAlert.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVDocument.h"
#include "shell/ZVPeerDocument.h"
#include "shell/ZVSynchronizationController.h"
#include "sync/peer/QBPeerIdentity.h"
#include "sync/peer/QBTCPClientController.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringListModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Mode = QBTCPClientControllerPresenter::Mode;
using ZVTestEnvironment::waitUntil;

// Gives an empty list for no alert, or for one without radio buttons, so a wait can poll it until
// the mode question appears. Callers count on the order: 0 synchronizes, 1 sends, 2 gets.
QList<QRadioButton*> modeRows(QBAlert* alert)
{
    return alert && alert->accessoryView() ? alert->accessoryView()->findChildren<QRadioButton*>() : QList<QRadioButton*>();
}

// Finds a button by its visible text and needs a non-null alert. A missing title records a failure
// but lets the test run on.
void press(QBAlert* alert, const QString& title)
{
    for (QPushButton* button : alert->buttons())
        if (button->text() == title) {
            // Returns right after the click, because the click may close the alert that owns these
            // buttons.
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << title.toStdString();
}

TEST(ZVPeerPresenter, TheResolveSpinnerSitsOnTheChosenRowOnly)
{
    ZVPeerPresenter presenter;
    QStringListModel peers({QStringLiteral("Kitchen (laptop)"), QStringLiteral("Office (desktop)"),
                            QStringLiteral("Attic (tablet)")});
    QListView* list = presenter.peerList();
    list->setModel(&peers);
    // The list needs a real size and has to be shown before its row rectangles mean anything.
    presenter.resize(400, 300);
    presenter.show();
    // The row is chosen before resolving starts, as the spinner belongs to the current row.
    list->setCurrentIndex(peers.index(1));

    presenter.setResolving(true);
    QProgressBar* spinner = presenter.resolvingIndicator();
    EXPECT_TRUE(presenter.isResolving());
    EXPECT_EQ(spinner->parentWidget(), list->viewport());
    EXPECT_EQ(spinner->minimum(), spinner->maximum()) << "indeterminate";
    // Row rectangles are in viewport coordinates, and so is the spinner's geometry because the
    // viewport is its parent. They can be compared directly.
    const QRect chosen = list->visualRect(peers.index(1));
    EXPECT_TRUE(chosen.contains(spinner->geometry())) << "on the chosen row";
    EXPECT_GT(spinner->geometry().left(), chosen.center().x()) << "at its right end, the name stays readable";
    EXPECT_FALSE(list->visualRect(peers.index(0)).intersects(spinner->geometry()));

    presenter.setResolving(false);
    EXPECT_FALSE(presenter.isResolving());
    EXPECT_TRUE(spinner->isHidden());
}

TEST(ZVPeerPresenter, AnswersFollowTheButtonPressedAndAReplacedAlertNeverAnswers)
{
    QWidget window;
    ZVPeerPresenter presenter;
    presenter.setWindowForSheet(&window);

    struct Case {
        const char* name;
        bool synchronizeEnabled;
        // Index of the row to check, or -1 to leave the preselected one.
        int row;
        const char* button;
        std::optional<Mode> expected;
    };
    const Case cases[] = {
        {"get", true, 2, "OK", Mode::Get},
        {"send", false, 1, "OK", Mode::Send},
        {"disabled synchronize stays chosen", false, -1, "OK", Mode::Synchronize},
        {"cancel", true, 1, "Cancel", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outer optional tells whether the callback ran, the inner one what it said. Cancel
        // therefore gives a filled outer value holding nullopt, which differs from no answer at
        // all.
        std::optional<std::optional<Mode>> answer;
        presenter.chooseMode(QStringLiteral("Peer"), c.synchronizeEnabled, [&](std::optional<Mode> mode) { answer = mode; });
        QBAlert* alert = presenter.currentAlert();
        const QList<QRadioButton*> rows = modeRows(alert);
        ASSERT_EQ(rows.size(), 3);
        EXPECT_TRUE(rows[0]->isChecked());
        // Synchronize is preselected even when disabled, so pressing OK without another choice
        // still answers with it, as the third case expects.
        EXPECT_EQ(rows[0]->isEnabled(), c.synchronizeEnabled);
        if (c.row >= 0)
            rows[c.row]->setChecked(true);
        press(alert, QString::fromLatin1(c.button));
        // Checked without waiting: the callback must have run by the time the click returns.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.expected);
        EXPECT_EQ(presenter.currentAlert(), nullptr);
    }

    for (const bool agree : {true, false}) {
        std::optional<bool> agreed;
        presenter.confirmPairing(QStringLiteral("Peer"), QStringLiteral("123456"), [&](bool value) { agreed = value; });
        ASSERT_NE(presenter.currentAlert(), nullptr);
        EXPECT_TRUE(presenter.currentAlert()->informativeText().contains(QStringLiteral("123456")));
        press(presenter.currentAlert(), agree ? QStringLiteral("The Codes Agree") : QStringLiteral("The Codes Differ"));
        // An unanswered question leaves agreed empty, which equals neither true nor false, so a
        // lost callback fails here too.
        EXPECT_EQ(agreed, agree);
    }

    // The conversation moved on: the mode question gave way to an error and is never answered.
    bool answered = false;
    presenter.chooseMode(QStringLiteral("Peer"), true, [&](std::optional<Mode>) { answered = true; });
    presenter.showError(QStringLiteral("The connection to the other device was lost."));
    ASSERT_NE(presenter.currentAlert(), nullptr);
    EXPECT_EQ(presenter.currentAlert()->informativeText(), QStringLiteral("The connection to the other device was lost."));
    bool cancelled = false;
    presenter.showProgress(QStringLiteral("Peer"), QStringLiteral("Receiving"), [&] { cancelled = true; });
    presenter.setProgress(0.5F);
    presenter.dismissAlert();
    EXPECT_EQ(presenter.currentAlert(), nullptr);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(cancelled) << "a progress alert the program dismissed is no cancel";
    // Carries out pending deleteLater calls now, while the presenter and its window still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One copy of the program: its window-less document, its pane shown, its settings.
struct PaneCopy {
    PaneCopy(ZVDocument& document, const QString& settingsPath) : defaults(settingsPath)
    {
        pane.setWindowForSheet(&window);
        pane.setPeerDefaults(&defaults);
        // Creates a new identity whenever asked, so nothing is read from or stored on the machine
        // running the test.
        pane.setPeerIdentityProvider([](QBError*) { return QBPeerIdentity::create(QStringLiteral("test")); });
        pane.setPeerDiscoveryFactory([] { return std::make_unique<SilentDiscovery>(); });
        pane.setPeerDocument(std::make_unique<ZVPeerDocument>(&document));
        // Shown last, once the settings, identity, discovery and document are all in place.
        pane.view()->show();
    }
    ~PaneCopy() { pane.view()->hide(); }
    ZVPeerPresenter* presenter() const { return pane.peerPresenter(); }
    QBAlert* alert() const { return presenter()->currentAlert(); }
    quint16 port() const { return quint16(pane.peerBrowser()->server()->port()); }
    // A pane without a controller does not count as idle, so waits cannot succeed before one
    // exists.
    bool idle() const { return pane.BonjourController() && !pane.BonjourController()->activeConnection(); }

    // The pane holds pointers to the window and the defaults. Both are declared before it, so they
    // are destroyed after it.
    QWidget window;
    QBUserDefaults defaults;
    ZVSynchronizationController pane;
};

class ZVPeerPaneTest : public PeerDocumentsTest {
protected:
    // Tells the pairing alert from the progress and mode alerts by its object name, and is false
    // while no alert is up.
    static bool showsPairing(const PaneCopy& copy)
    {
        return copy.alert() && copy.alert()->objectName() == QStringLiteral("pairingAlert");
    }

    QTemporaryDir settings;
};

TEST_F(ZVPeerPaneTest, TwoPanesPairThroughTheirAlertsThenEveryConversationShowsOnBothSides)
{
    ZVDocument a;
    ZVDocument b;
    ASSERT_TRUE(makeTwoCopies(a, b));
    // This person exists only in B, so finding it in A later proves that the content travelled
    // from B to A.
    addPerson(b, QStringLiteral("Only on B"));
    {
        // The inner scope destroys both panes before the documents they refer to are closed.
        PaneCopy paneA(a, settings.filePath("a.ini"));
        PaneCopy paneB(b, settings.filePath("b.ini"));
        ASSERT_GT(paneB.port(), 0);
        EXPECT_FALSE(paneA.presenter()->ownPortLabel()->text().isEmpty());

        // A's user types B's address.
        paneA.presenter()->hostField()->setText(QStringLiteral("127.0.0.1"));
        paneA.presenter()->portField()->setValue(paneB.port());
        paneA.presenter()->connectButton()->click();

        ASSERT_TRUE(waitUntil([&] { return showsPairing(paneA) && showsPairing(paneB); }));
        EXPECT_EQ(paneA.alert()->informativeText(), paneB.alert()->informativeText()) << "both screens show one code";
        // Each side has to confirm the code for itself before the conversation goes on.
        press(paneA.alert(), QStringLiteral("The Codes Agree"));
        press(paneB.alert(), QStringLiteral("The Codes Agree"));
        ASSERT_NE(paneB.alert(), nullptr) << "the answering side's progress comes back after the code";
        EXPECT_EQ(paneB.alert()->accessoryView()->objectName(), QStringLiteral("synchronizationProgressIndicator"));

        ASSERT_TRUE(waitUntil([&] { return !modeRows(paneA.alert()).isEmpty(); }));
        EXPECT_TRUE(modeRows(paneA.alert())[0]->isEnabled()) << "two copies of one document may synchronize";
        // Row 2 is get, so A takes over B's content.
        modeRows(paneA.alert())[2]->setChecked(true);
        press(paneA.alert(), QStringLiteral("OK"));

        // Waits for the content and for both connections to end, since the data may arrive before
        // the conversation is over.
        ASSERT_TRUE(waitUntil([&] { return holdsPerson(a, QStringLiteral("Only on B")) && paneA.idle() && paneB.idle(); }))
            << "A's document is replaced by B's";
        EXPECT_EQ(paneA.alert(), nullptr) << "no error after the get";
        // Each side has remembered one peer, which is why the connections below ask for no code.
        EXPECT_EQ(paneA.defaults.stringArrayForKey(QBTCPServer::AuthorizedIDsKey).size(), 1);
        EXPECT_EQ(paneB.defaults.stringArrayForKey(QBTCPServer::AuthorizedIDsKey).size(), 1);

        // Paired now: later conversations ask no code, and the answering side shows each of
        // them, also once its document was replaced by the peer's.
        addPerson(a, QStringLiteral("Sent by A"));
        // The first turn sends A's document to B, so B gains the person added just above. The
        // second gets it back from B, whose document has by then been replaced.
        const struct {
            const char* name;
            int row;
        } turns[] = {{"send", 1}, {"after the replacement", 2}};
        for (const auto& turn : turns) {
            SCOPED_TRACE(turn.name);
            paneA.presenter()->connectButton()->click();
            // Once A is asked for the mode, B must already show its progress alert; the checks
            // below do not wait for it.
            ASSERT_TRUE(waitUntil([&] { return !modeRows(paneA.alert()).isEmpty(); }));
            EXPECT_FALSE(showsPairing(paneB));
            QBAlert* shown = paneB.alert();
            ASSERT_NE(shown, nullptr) << "the answering side shows the conversation";
            auto* bar = qobject_cast<QProgressBar*>(shown->accessoryView());
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->width(), ZVPeerPresenter::progressBarWidth);
            for (QBAlert* alert : {shown, paneA.alert()}) {
                const auto* icon = alert->findChild<QLabel*>(QStringLiteral("alertIcon"));
                ASSERT_NE(icon, nullptr) << "the program's icon heads every peer alert";
                EXPECT_FALSE(icon->pixmap().isNull());
            }
            modeRows(paneA.alert())[turn.row]->setChecked(true);
            press(paneA.alert(), QStringLiteral("OK"));
            // Both sides must be idle before the next turn presses connect again.
            ASSERT_TRUE(waitUntil([&] { return paneA.idle() && paneB.idle(); }));
        }
        EXPECT_TRUE(holdsPerson(b, QStringLiteral("Sent by A")));
        EXPECT_EQ(paneA.alert(), nullptr) << "no error in either conversation";
    }
    a.close();
    b.close();
}

} // namespace
