/*
 * Drives alerts the way a user would, by clicks, the Escape key and dismiss(), and checks the
 * index handed to the block. That index is the button's position in buttons(), where the cancel
 * button comes last; ending without a button gives the negative DismissedIndex. Sheets return at
 * once and answer later, while the modal run blocks until it is answered, so its input has to be
 * queued beforehand.
 */
#include "controls/QBAlert.h"

#include "platform/QBActivityQueue.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Records what the block receives; calls lets a test show that it ran exactly once.
struct Answer {
    int calls = 0;
    qint64 index = -1;
    QBAlert::Block block()
    {
        // Captures this, so the Answer must stay in place for as long as the alert may call the
        // block.
        return [this](QBAlert*, qint64 chosen) {
            ++calls;
            index = chosen;
        };
    }
};

QStringList titles(const QBAlert& alert)
{
    QStringList result;
    for (QPushButton* button : alert.buttons())
        result << button->text();
    return result;
}

TEST(QBAlert, ButtonsInOrderWithTheCancelButtonLast)
{
    QBAlert alert("Delete?", "It cannot be undone.", "Cancel", {"Delete", "Keep"});
    EXPECT_EQ(titles(alert), QStringList({"Delete", "Keep", "Cancel"}));
    EXPECT_EQ(alert.cancelButtonIndex(), 2);
    EXPECT_EQ(alert.messageText(), "Delete?");
    EXPECT_EQ(alert.informativeText(), "It cannot be undone.");

    QBAlert noCancel("T", "M", QString(), {"A"});
    // Without a cancel title the index is 0, which is also the position of "A", so 0 alone does
    // not prove that there is a cancel button.
    EXPECT_EQ(noCancel.cancelButtonIndex(), 0);
}

TEST(QBAlert, MissingTextsAreEmptyAndOutsideTextStaysPlain)
{
    QBAlert alert(QString(), QString(), QString(), {});
    EXPECT_EQ(alert.messageText(), "");
    EXPECT_EQ(alert.informativeText(), "");
    // Plain text format shows markup in a name as typed instead of interpreting it.
    for (QLabel* label : alert.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    QBAlert payee("<b>Smith & Co</b>", "", "Cancel", {"Tom & Jerry"});
    // A single "&" in a button text marks a shortcut in Qt, so it is doubled to appear as a
    // character.
    EXPECT_EQ(payee.buttons().first()->text(), "Tom && Jerry");
}

TEST(QBAlert, SheetAnswersEachButtonByIndexOnceAndReleasesTheBlock)
{
    QWidget window;
    window.show();
    struct Case {
        const char* name;
        std::function<void(QBAlert&)> answer;
        qint64 expected;
    };
    // Two buttons take 0 and 1, so Escape must answer 2, the place of the cancel button.
    const Case cases[] = {
        {"first button", [](QBAlert& a) { QTest::mouseClick(a.buttons()[0], Qt::LeftButton); }, 0},
        {"second button", [](QBAlert& a) { QTest::mouseClick(a.buttons()[1], Qt::LeftButton); }, 1},
        {"escape", [](QBAlert& a) { QTest::keyClick(&a, Qt::Key_Escape); }, 2},
        {"dismissed", [](QBAlert& a) { a.dismiss(); }, QBAlert::DismissedIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created on the heap and deleted in each round, because showInWindow makes the window its
        // parent and the window would otherwise delete it.
        auto* alert = new QBAlert("T", "M", "Cancel", {"One", "Two"});
        Answer answer;
        alert->showInWindow(&window, answer.block());
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_EQ(alert->parentWidget(), &window);
        c.answer(*alert);
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.index, c.expected);
        // A sheet lets go of its block after answering, which frees whatever the block captured.
        // The modal run further down keeps its block.
        EXPECT_FALSE(alert->block());
        delete alert;
    }
    EXPECT_LT(QBAlert::DismissedIndex, 0);
}

TEST(QBAlert, EscapeWithoutCancelButtonDoesNotEndTheAlert)
{
    QWidget window;
    window.show();
    QBAlert alert("T", "M", QString(), {"One"}, &window);
    Answer answer;
    alert.showInWindow(&window, answer.block());
    // Escape has no button to stand for here, so the sheet stays open and unanswered until
    // dismiss() ends it.
    QTest::keyClick(&alert, Qt::Key_Escape);
    EXPECT_TRUE(alert.isVisible());
    EXPECT_EQ(answer.calls, 0);
    alert.dismiss();
    EXPECT_EQ(answer.index, QBAlert::DismissedIndex);
}

TEST(QBAlert, WithoutButtonsShowsOneOkAnsweringZero)
{
    QWidget window;
    window.show();
    QBAlert alert("Done", QString(), QString(), {}, &window);
    Answer answer;
    alert.showInWindow(&window, answer.block());
    // ASSERT stops the test here if the list has another size, before [0] is used on it.
    ASSERT_EQ(alert.buttons().size(), 1);
    EXPECT_EQ(alert.buttons()[0]->text(), "OK");
    QTest::mouseClick(alert.buttons()[0], Qt::LeftButton);
    EXPECT_EQ(answer.index, 0);
}

TEST(QBAlert, ModalRunAnswersAndKeepsItsBlock)
{
    QBAlert alert("T", "M", "Cancel", {"One"});
    Answer answer;
    // showUsingBlock returns only after the answer, so the click is queued first and fires once
    // the alert's own event loop runs.
    QTimer::singleShot(0, &alert, [&alert] { QTest::mouseClick(alert.buttons()[0], Qt::LeftButton); });
    alert.showUsingBlock(answer.block());
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.index, 0);
    EXPECT_TRUE(alert.block());

    QTimer::singleShot(0, &alert, [&alert] { QTest::keyClick(&alert, Qt::Key_Escape); });
    // Running again with the kept block raises calls to 2. Escape answers 1, the cancel button
    // after "One".
    alert.showUsingBlock(alert.block());
    EXPECT_EQ(answer.calls, 2);
    EXPECT_EQ(answer.index, 1);
}

TEST(QBAlert, SheetsInTheDocumentsActivitiesWaitForTheAnswer)
{
    QWidget window;
    window.show();
    QBActivityQueue activities;
    QBAlert first("First", QString(), QString(), {"OK"}, &window);
    QBAlert second("Second", QString(), QString(), {"OK"}, &window);
    QStringList answered;
    // Each sheet occupies the queue until it is answered: the first shows at once, the second
    // waits for it, and the save waits for both.
    first.showInWindow(&window, activities, [&](QBAlert* a, qint64) { answered << a->messageText(); });
    second.showInWindow(&window, activities, [&](QBAlert* a, qint64) { answered << a->messageText(); });
    bool saved = false;
    activities.performActivity([&](QBActivityQueue::Completion done) {
        saved = true;
        // The activity must report its end through done(); the sheets do so by being answered.
        done();
    });

    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
    QTest::mouseClick(first.buttons()[0], Qt::LeftButton);
    EXPECT_TRUE(second.isVisible());
    EXPECT_FALSE(saved);
    // Dismissing counts as an answer too: the block runs and the queue moves on to the save.
    second.dismiss();
    EXPECT_EQ(answered, QStringList({"First", "Second"}));
    EXPECT_TRUE(saved);
}

TEST(QBAlert, ScrollingAccessoryIsAtMostTheMaximumHighWithItsTopVisible)
{
    struct Case {
        int viewHeight;
        double maxHeight;
        int expectedHeight;
    };
    // The height is the smaller of view and maximum: 300 is cut to 200, while 120 stays. The view
    // keeps its full height inside the scroll area.
    for (const Case& c : {Case{300, 200, 200}, Case{120, 200, 120}}) {
        SCOPED_TRACE(c.viewHeight);
        QBAlert alert("T", "M", QString(), {});
        auto* view = new QWidget;
        view->resize(250, c.viewHeight);
        alert.setAccessoryView(view, c.maxHeight);
        auto* scroll = qobject_cast<QScrollArea*>(alert.accessoryView());
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->widget(), view);
        EXPECT_EQ(scroll->height(), c.expectedHeight);
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
        EXPECT_EQ(view->height(), c.viewHeight);
    }
}

TEST(QBAlert, TextFieldAccessoryTakesTheFocusAndSpinnerRuns)
{
    QWidget window;
    window.show();
    QBAlert alert("Password", QString(), "Cancel", {"OK"}, &window);
    auto* field = new QLineEdit;
    alert.setAccessoryView(field);
    alert.showInWindow(&window, nullptr);
    // Focus arrives through events, so they are processed before the check.
    QApplication::processEvents();
    // hasFocus() needs an active window, which a test platform may not provide; focusWidget()
    // names the chosen field even then.
    EXPECT_TRUE(field->hasFocus() || alert.focusWidget() == field);
    alert.dismiss();

    QBAlert busy("Synchronizing", QString(), QString(), {});
    busy.addActivityIndicator();
    auto* spinner = qobject_cast<QProgressBar*>(busy.accessoryView());
    ASSERT_NE(spinner, nullptr);
    // A progress bar with minimum and maximum both 0 shows a running busy indicator.
    EXPECT_EQ(spinner->maximum(), 0);
}

} // namespace

// A box titled only with the program's name, as narrow as its text, showed "Z…o".
TEST(QBAlert, TheTitleBarNamesTheDocumentOrTheMessageAndTheBoxIsWideEnoughForIt)
{
    QWidget window;
    // "[*]" is Qt's place for the modified mark; the alert's title must come without it.
    window.setWindowTitle(QStringLiteral("Household[*]"));
    const struct {
        const char* name;
        QWidget* parent;
        QString message;
        QString title;
    } cases[] = {
        {"document's sheet", &window, QStringLiteral("Delete?"), QStringLiteral("Household")},
        {"command", nullptr, QStringLiteral("Updates"), QStringLiteral("Updates")},
        {"first line only", nullptr, QStringLiteral("Not saved\nThe disk is full."), QStringLiteral("Not saved")},
        {"long message", nullptr, QString(200, u'x'), QString(79, u'x') + QChar(0x2026)},
    };
    // The long message of 200 characters is cut to 79 plus an ellipsis, 80 in all.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        QBAlert alert(entry.message, QStringLiteral("Details"), QString(), {QStringLiteral("OK")}, entry.parent);
        EXPECT_EQ(alert.windowTitle(), entry.title);
        alert.adjustSize();
        // A title 50 wide needs a box of at least 150, and beyond a text width of 220 the required
        // width stays at 320.
        EXPECT_GE(alert.width(), std::min(alert.fontMetrics().horizontalAdvance(entry.title) + 100, 320));
    }
    // A sheet shown later on a window takes that window's title.
    QBAlert later(QStringLiteral("Save?"), QString(), QString(), {QStringLiteral("OK")});
    // This alert was built without a parent, so its title can only change to the window's when it
    // is shown.
    later.showInWindow(&window, {});
    EXPECT_EQ(later.windowTitle(), QStringLiteral("Household"));
    later.dismiss();
}
