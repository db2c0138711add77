/*
 * Exercises how a library cell paints its image and how fonts and the section row height react to
 * a new interface size. The fixture stores sizes in the shared user defaults and then posts the
 * notification. The cells must exist before that call, because the tests read their fonts straight
 * afterwards.
 */
#include <gtest/gtest.h>

#include "controls/QBBadgeView.h"
#include "controls/QBColorExtensions.h"
#include "document/QBLibraryCell.h"
#include "document/QBLibraryControllerItem.h"
#include "document/QBLibrarySectionCell.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBUserDefaults.h"
#include "window/QBViewController.h"

#include <QLabel>
#include <QLineEdit>

namespace {

class LibraryCellTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The defaults are shared by the whole process, so a size left here would reach later
        // tests.
        for (const QString& key : {QBLibraryCell::FontSizeKey, QBLibraryCell::BadgeFontSizeKey,
                                   QBLibrarySectionCell::FontSizeKey})
            QBUserDefaults::standardUserDefaults()->removeObjectForKey(key);
    }

    static void changeInterfaceSize(double text, double badge, double section)
    {
        QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
        defaults->setDouble(text, QBLibraryCell::FontSizeKey);
        defaults->setDouble(badge, QBLibraryCell::BadgeFontSizeKey);
        defaults->setDouble(section, QBLibrarySectionCell::FontSizeKey);
        // Posted once all three values are stored, so an observer that reads the defaults now
        // finds the complete set.
        QBNotificationCenter::defaultCenter().post(QBUserInterfaceSizeDidChangeNotification);
    }
};

TEST_F(LibraryCellTest, TheImageIsTintedWithTheSecondaryTextColour)
{
    QImage red(16, 16, QImage::Format_ARGB32_Premultiplied);
    // An image painted without the tint would show up as pure red at the sampled pixel.
    red.fill(Qt::red);
    QBLibraryControllerItem item(QStringLiteral("Accounts"), red);
    QBLibraryCell cell;
    cell.setImageKeyPath(QStringLiteral("image"));
    cell.setValueKeyPath(QStringLiteral("name"));
    cell.resize(200, 20);
    cell.setObjectValue(&item);
    const QImage shown = cell.grab().toImage();
    // Geometry is in logical pixels and the grab in device pixels: at a ratio of 2, a centre of
    // (10, 10) is read at (20, 20).
    const QPoint centre = cell.imageView()->geometry().center() * shown.devicePixelRatio();
    const QColor expected = QB::libraryColorNamed(QBLibraryCell::TintColorName, &cell);
    ASSERT_TRUE(expected.isValid());
    const QColor pixel = shown.pixelColor(centre);
    EXPECT_NEAR(pixel.red(), expected.red(), 2);
    EXPECT_NEAR(pixel.green(), expected.green(), 2);
    EXPECT_NEAR(pixel.blue(), expected.blue(), 2);
}

TEST_F(LibraryCellTest, TextAndBadgesFollowTheInterfaceSize)
{
    QBLibraryCell plain;
    QBLibraryCell badged;
    auto* badge = new QBBadgeView(&badged);
    badged.setBadgeView(badge);
    QBLibrarySectionCell section;
    const int sectionHeight = section.height();
    changeInterfaceSize(15, 9, 16);
    EXPECT_DOUBLE_EQ(plain.textField()->font().pointSizeF(), 15);
    EXPECT_DOUBLE_EQ(badged.textField()->font().pointSizeF(), 15);
    EXPECT_DOUBLE_EQ(badge->font().pointSizeF(), 9);
    EXPECT_DOUBLE_EQ(section.textField()->font().pointSizeF(), 16);
    EXPECT_EQ(section.height(), section.fittingRowHeight());
    EXPECT_GE(section.height(), sectionHeight);
}

} // namespace
