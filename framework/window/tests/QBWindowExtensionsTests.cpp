/*
 * Checks the QB functions that work on a window: its content frame, its position against the
 * screens, its toolbar, its pending edit and its modal run. Geometry, focus and signals come from
 * real widgets, while key presses are sent straight to the field. Screens are passed in as plain
 * rectangles, so that test does not depend on the machine's displays. Modal runs are ended by
 * timers set up beforehand, because the call blocks until then.
 */
#include "window/QBWindowExtensions.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

void type(QWidget* widget, const QString& text)
{
    for (const QChar character : text) {
        // The key code is 0 because the line edit inserts the event's text. Going through key
        // events makes this count as typing, which setText would not.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(widget, &press);
    }
}

TEST(QBWindowExtensions, ContentFrameMovesTheOriginByLeftAndTop)
{
    QMainWindow window;
    auto* content = new QWidget; // owned by the window
    window.setCentralWidget(content);
    window.resize(400, 300);
    window.show();
    // Read after show, when the window's layout has placed the central widget.
    const QRectF central(content->geometry());
    EXPECT_EQ(QB::contentFrame(&window), central);

    // Left and top move the origin, and both sides reduce the size: 10 + 30 = 40 in width and 20 +
    // 40 = 60 in height. A central widget of 400 by 300 at 0,0 would give 10,20 with 360 by 240.
    QB::setContentInsets(&window, QMarginsF(10, 20, 30, 40)); // left, top, right, bottom
    EXPECT_EQ(QB::contentInsets(&window), QMarginsF(10, 20, 30, 40));
    EXPECT_EQ(QB::contentFrame(&window),
              QRectF(central.x() + 10, central.y() + 20, central.width() - 40, central.height() - 60));

    // A widget that is no main window answers with its own area, starting at 0,0.
    QWidget plain;
    plain.resize(100, 50);
    EXPECT_EQ(QB::contentFrame(&plain), QRectF(0, 0, 100, 50));
}

TEST(QBWindowExtensions, OutsideScreenIsJudgedAgainstEveryScreenAndTheOrigin)
{
    // Together they span 0 to 3200 across and 0 to 1050 down. A frame from 3000 to 3400 therefore
    // sticks out, while one from 900 to 1000 down is inside although the second screen ends at
    // 800.
    const QList<QRectF> sideBySide = {QRectF(0, 0, 1920, 1050), QRectF(1920, 0, 1280, 800)};
    const struct {
        QRectF frame;
        QList<QRectF> screens;
        bool outside;
    } cases[] = {
        {QRectF(100, 100, 400, 300), sideBySide, false},
        {QRectF(1800, 100, 400, 300), sideBySide, false}, // spans both screens
        {QRectF(3000, 100, 400, 300), sideBySide, true},  // past the right edge
        {QRectF(-10, 100, 400, 300), sideBySide, true},
        {QRectF(2000, 900, 100, 100), sideBySide, false}, // the bounding rectangle, not each screen
        {QRectF(-500, 0, 400, 300), {QRectF(-1280, 0, 1280, 800), QRectF(0, 0, 1920, 1050)}, false},
        {QRectF(0, 0, 10, 10), {}, true},                     // no screens: only the origin
        {QRectF(0, 0, 0, 0), {QRectF(0, 0, 0, 0)}, false},    // an empty area is skipped
        {QRectF(10, 10, 10, 10), {QRectF(500, 500, 0, 0)}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QB::isOutsideScreen(c.frame, c.screens), c.outside) << c.frame.x() << "," << c.frame.y();
}

TEST(QBWindowExtensions, ToolbarDisabledTwiceAndEnabledOnceGetsTheFirstSavedStateBack)
{
    QMainWindow window;
    QToolBar* toolbar = window.addToolBar(QStringLiteral("Main"));
    QAction* add = toolbar->addAction(QStringLiteral("Add"));
    QAction* remove = toolbar->addAction(QStringLiteral("Remove"));
    QAction* manual = toolbar->addAction(QStringLiteral("Manual"));
    // The three actions start with different pairs of states: add is enabled and validated, remove
    // is disabled and validated, manual is enabled and not validated. Restoring must bring back
    // both values for each action, not just enable everything.
    remove->setEnabled(false);
    QB::setAutovalidates(manual, false);
    EXPECT_TRUE(QB::isToolbarEnabled(&window));

    QB::setToolbarEnabled(&window, false);
    EXPECT_FALSE(QB::isToolbarEnabled(&window));
    for (const QAction* action : {add, remove, manual}) {
        EXPECT_FALSE(action->isEnabled());
        // Disabling also turns autovalidation off, so validation cannot enable an action again in
        // the meantime.
        EXPECT_FALSE(QB::autovalidates(action));
    }
    QB::setToolbarEnabled(&window, false); // must not save the disabled state over the first

    QB::setToolbarEnabled(&window, true);
    EXPECT_TRUE(QB::isToolbarEnabled(&window));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(QB::autovalidates(add));
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(QB::autovalidates(remove));
    EXPECT_TRUE(manual->isEnabled());
    EXPECT_FALSE(QB::autovalidates(manual));

    // An action added while disabled has nothing saved and is left as it is.
    QB::setToolbarEnabled(&window, false);
    QAction* late = toolbar->addAction(QStringLiteral("Late"));
    late->setEnabled(false);
    QB::setToolbarEnabled(&window, true);
    EXPECT_FALSE(late->isEnabled());
    EXPECT_TRUE(add->isEnabled());

    // The enabled state is remembered for the window itself, even with no toolbar to act on.
    QWidget noToolbar;
    QB::setToolbarEnabled(&noToolbar, false);
    EXPECT_FALSE(QB::isToolbarEnabled(&noToolbar));
    QB::setToolbarEnabled(&noToolbar, true);
    EXPECT_TRUE(QB::isToolbarEnabled(&noToolbar));
}

TEST(QBWindowExtensions, EndingTheEditCommitsThePendingTextOnlyInsideTheView)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window); // owned by the window
    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    auto* amount = new QLineEdit;
    formLayout->addWidget(amount);
    auto* elsewhere = new QLineEdit;
    layout->addWidget(form);
    layout->addWidget(elsewhere);
    window.show();

    QStringList committed;
    // The field is captured by value because the loop variable is gone by the time the signal
    // arrives; the list is shared by reference.
    for (QLineEdit* edit : {amount, elsewhere})
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [&committed, edit] { committed.append(edit->text()); });

    amount->setFocus();
    type(amount, QStringLiteral("12.50"));
    // The focus is in amount, which lies in form, so naming another view must leave the typed text
    // pending.
    QB::endCurrentEditingInView(&window, elsewhere);
    EXPECT_TRUE(committed.isEmpty()) << "the focused field is not inside that view";

    QB::endCurrentEditingInView(&window, form);
    EXPECT_EQ(committed, QStringList{QStringLiteral("12.50")});
    QB::endCurrentEditingInView(&window, form);
    EXPECT_EQ(committed.size(), 1) << "nothing pending any more";

    // A null view or a null window must be accepted; these calls only have to return.
    QB::endCurrentEditingInView(&window, nullptr);
    QB::endCurrentEditingInView(nullptr, form);
}

TEST(QBWindowExtensions, ModalRunsAnswerStopAbortOrTheDialogsResult)
{
    QDialog dialog;
    // A zero timer fires only once an event loop runs, so it is set before runModal blocks and
    // goes off inside it.
    QTimer::singleShot(0, &dialog, [&] { QB::stopModal(&dialog); });
    EXPECT_EQ(QB::runModal(&dialog), QBModalResponseStop);
    EXPECT_FALSE(dialog.isVisible());

    // The same dialog is run again, so the answer of the earlier run must not carry over.
    QTimer::singleShot(0, &dialog, [&] { QB::abortModal(&dialog); });
    EXPECT_EQ(QB::runModal(&dialog), QBModalResponseAbort);

    // When the dialog closes itself, its own result is returned instead of one of the two modal
    // responses.
    QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
    EXPECT_EQ(QB::runModal(&dialog), QDialog::Accepted);
}

} // namespace
