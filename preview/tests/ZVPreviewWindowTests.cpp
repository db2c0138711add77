/*
 * Checks the preview window through its widgets and key events: the title, the keys that close it,
 * and the labels it holds with and without an image. Events are sent directly, so their effect can
 * be checked on the next line.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <gtest/gtest.h>

#include "ZVPreviewWindow.h"

namespace {

TEST(PreviewWindow, TitledWithTheFileNameAndClosedByEscapeOrSpace)
{
    QImage preview(200, 100, QImage::Format_ARGB32_Premultiplied);
    preview.fill(Qt::transparent);
    // Each key gets a window of its own, because the first accepted key closes it.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Space}) {
        ZVPreviewWindow window(preview, QStringLiteral("/tmp/Family budget.zdb"));
        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Family budget.zdb"));
        // A key with no meaning here must leave the window open.
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&window, &other);
        EXPECT_TRUE(window.isVisible());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        EXPECT_FALSE(window.isVisible()) << key;
    }
}

TEST(PreviewWindow, NothingToDrawShowsTheTypeIconAndTheName)
{
    ZVPreviewWindow window(QImage(), QStringLiteral("/tmp/Locked.zdb"));
    QStringList texts;
    bool hasIcon = false;
    // Icon and name sit in separate labels, so both are gathered over all of them.
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        texts.append(label->text());
        hasIcon = hasIcon || !label->pixmap().isNull();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Locked.zdb"))) << texts.join(',').toStdString();
    EXPECT_TRUE(hasIcon);
}

TEST(PreviewWindow, ShowsThePreviewAtItsPixelRatio)
{
    QImage preview(400, 300, QImage::Format_ARGB32_Premultiplied);
    preview.fill(Qt::red);
    // 400 by 300 pixels at ratio 2 are 200 by 150 points.
    preview.setDevicePixelRatio(2);
    ZVPreviewWindow window(preview, QStringLiteral("/tmp/A.zdb"));
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->pixmap().deviceIndependentSize(), QSizeF(200, 150));
}

} // namespace
