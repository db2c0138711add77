#include "library/ZVApplicationModalState.h"
#include "shell/ZVModalWindowWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The model hears of an application-modal window from the shell, not by asking
// the screens: up while one is shown, down once it closes; a window that is not
// modal changes nothing.
TEST(ZVModalWindowWatcher, TellsTheModelWhileAnApplicationModalWindowIsUp)
{
    ZVModalWindowWatcher watcher;
    EXPECT_FALSE(ZVApplicationModalState::isModalWindowUp());

    QWindow plain;
    plain.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ZVApplicationModalState::isModalWindowUp());

    QWindow dialog;
    dialog.setModality(Qt::ApplicationModal);
    dialog.show();
    if (!QGuiApplication::modalWindow())
        GTEST_SKIP() << "the platform shows no modal window";
    EXPECT_TRUE(QTest::qWaitFor([] { return ZVApplicationModalState::isModalWindowUp(); }, 2000));

    dialog.close();
    EXPECT_TRUE(QTest::qWaitFor([] { return !ZVApplicationModalState::isModalWindowUp(); }, 2000));
}

} // namespace
