/*
 * Checks how a table cell lays out, draws and edits the object handed to it. A test sets key paths
 * on a cell, gives it an object value, and reads the geometry, text or colours that follow.
 * Picture supplies values by property name, while ListFixture supplies stored objects with a
 * manager. The last test joins the pieces: a data source goes to a sections controller, which
 * fills an outline view whose rows are painted by one registered cell and edited through a line
 * edit. The test that stores a font size in the shared user defaults removes it again.
 */
#include "WindowTestSupport.h"

#include "controls/QBBadgeView.h"
#include "platform/QBClass.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBUserDefaults.h"
#include "window/QBCellTextField.h"
#include "window/QBOutlineView.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBStandardTableCellView.h"
#include "window/QBTableCellView.h"
#include "window/QBTableRowView.h"
#include "window/QBTreeNode.h"
#include "window/QBViewController.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

// A plain object with an optional image.
class Picture : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Picture)
public:
    QImage image() const { return image_; }
    QString title() const { return title_; }
    QImage image_;
    QString title_ = QStringLiteral("title");
};

// The cells look values up by these strings, so they must match the key paths "image" and "title"
// that the tests set.
QB_DEFINE_RUNTIME_CLASS(Picture, QBRuntimeObject, [](QBClassBuilder<Picture>& c) {
    c.property("image", &Picture::image);
    c.property("title", &Picture::title);
})

namespace {

TEST(TableCellView, TextTakesTheImagesPlaceWithoutAnImage)
{
    QBTableCellView cell;
    cell.resize(200, 20);
    cell.setImageKeyPath(QStringLiteral("image"));
    cell.setValueKeyPath(QStringLiteral("title"));
    Picture with, without;
    with.image_ = QImage(16, 16, QImage::Format_ARGB32);
    with.image_.fill(Qt::red);
    cell.setObjectValue(&with);
    EXPECT_EQ(cell.textField()->x(), cell.imageView()->x() + cell.imageView()->width() + QBTableCellView::ImageGap);
    EXPECT_EQ(cell.textField()->text(), QStringLiteral("title"));
    // There is no new resize here: a changed object value alone must redo the layout.
    cell.setObjectValue(&without);
    EXPECT_EQ(cell.textField()->x(), cell.imageView()->x());
    cell.setObjectValue(&with);
    // 24 is the image view's width plus ImageGap, the sum the first expectation used; the text
    // moves back when an object with an image returns.
    EXPECT_EQ(cell.textField()->x(), cell.imageView()->x() + 24);
}

// A name was cut at the field's edge ("Househ"), also where it would have fitted.
TEST(TableCellView, ANameIsShownWholeWhenItFitsAndElidedOnlyWhenNarrower)
{
    QBTableCellView cell;
    cell.setValueKeyPath(QStringLiteral("title"));
    Picture household;
    household.title_ = QStringLiteral("Household");
    const int needed = cell.textField()->fontMetrics().horizontalAdvance(household.title_);
    // Widths are those of the text field, from ample room down to 8 pixels too few; an exact fit
    // still counts as whole.
    const struct {
        int width;
        bool whole;
    } cases[] = {{needed + 40, true}, {needed + 2, true}, {needed, true}, {needed - 8, false}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.width);
        // Without an image key path the field is 2 pixels narrower than the cell, which the width
        // assertion below confirms.
        cell.resize(entry.width + 2, 20);
        cell.setObjectValue(&household);
        auto* field = qobject_cast<QBCellTextField*>(cell.textField());
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->width(), entry.width);
        EXPECT_EQ(field->text(), household.title_) << "the value itself is never cut";
        if (entry.whole) {
            EXPECT_EQ(field->shownText(), household.title_);
        } else {
            // U+2026 is the ellipsis; once it is chopped off, the rest must be a prefix of the
            // name.
            EXPECT_TRUE(field->shownText().endsWith(QChar(0x2026)));
            EXPECT_TRUE(household.title_.startsWith(field->shownText().chopped(1)));
        }
    }
}

TEST(TableCellView, DatabaseManagerIsTheStoredObjectsOnly)
{
    ListFixture fixture;
    QBTableCellView cell;
    cell.setObjectValue(fixture.root);
    EXPECT_EQ(cell.databaseManager(), fixture.manager.get());
    // A plain object has no manager, so the cell must not keep answering the previous object's.
    Picture plain;
    cell.setObjectValue(&plain);
    EXPECT_EQ(cell.databaseManager(), nullptr);
}

TEST(TableCellView, BadgesTakeTheSelectionTintByFocus)
{
    QBTableCellView cell;
    auto* badge = new QBBadgeView(&cell);
    badge->setText(QStringLiteral("3"));
    cell.setBadgeView(badge);
    cell.resize(120, 20);
    // The first argument is selection, the second focus. Focus without selection, tried last, must
    // leave the badge no valid tint.
    cell.setBackgroundStyle(true, true);
    EXPECT_EQ(badge->backgroundSelectionColor(), QColor::fromRgbF(0.065f, 0.37f, 0.74f));
    cell.setBackgroundStyle(true, false);
    EXPECT_EQ(badge->backgroundSelectionColor(), QColor::fromRgbF(0.54f, 0.54f, 0.54f));
    // Drawn behind the badge.
    const QImage image = badge->grab().toImage();
    // Compared through rgb() because a grabbed pixel holds 8 bits a channel, while fromRgbF keeps
    // finer values.
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), QColor::fromRgbF(0.54f, 0.54f, 0.54f).rgb());
    cell.setBackgroundStyle(false, true);
    EXPECT_FALSE(badge->backgroundSelectionColor().isValid());
}

TEST(TableCellView, StandardRowHeightFollowsTheFontSize)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    QList<double> heights;
    for (int size : {11, 12, 13}) {
        defaults->setInteger(size, QBStandardTableCellView::FontSizeKey);
        heights << QBStandardTableCellView::standardRowHeight();
    }
    // The defaults are shared by the whole process, so a stored size left behind would reach later
    // tests.
    defaults->removeObjectForKey(QBStandardTableCellView::FontSizeKey);
    EXPECT_LT(heights.at(0), heights.at(2));
    QFont font;
    font.setPointSizeF(13);
    EXPECT_DOUBLE_EQ(heights.at(2), QFontMetricsF(font).boundingRect(QRectF(), Qt::TextSingleLine, " ").height() + 6);

    // A cell re-fonts when the interface size changes.
    QBStandardTableCellView cell;
    // The size is stored before the notification is posted, so a cell that reads it in response
    // finds 13.
    defaults->setInteger(13, QBStandardTableCellView::FontSizeKey);
    QBNotificationCenter::defaultCenter().post(QBUserInterfaceSizeDidChangeNotification);
    EXPECT_EQ(cell.textField()->font().pointSizeF(), 13);
    defaults->removeObjectForKey(QBStandardTableCellView::FontSizeKey);
}

TEST(TableRowView, NodeSelectionFollowsTheRow)
{
    QBTreeNode first(true, nullptr, QStringLiteral("1"), QString());
    QBTreeNode second(true, nullptr, QStringLiteral("2"), QString());
    QBTableRowView row;
    row.setNode(&first);
    row.setSelected(true);
    EXPECT_TRUE(first.isSelected());
    row.setNode(&second); // the row's state goes to the new node
    EXPECT_TRUE(second.isSelected());
    row.setSelected(false);
    EXPECT_FALSE(second.isSelected());
    // The first node keeps its state: the row stopped writing to it once it was given the second.
    EXPECT_TRUE(first.isSelected());
}

// A cell that counts how many of it exist.
class CountedCell : public QBStandardTableCellView {
public:
    CountedCell() { ++made; }
    // Counts constructions and is not lowered on destruction. Being static it outlives a test, so
    // the test sets it to 0 first.
    static inline int made = 0;
};

TEST(TableCellView, OneCellPaintsEveryRowOfItsIdentifierAndEditsThroughABinder)
{
    ListFixture fixture;
    for (int i = 0; i < 40; ++i)
        fixture.add(QStringLiteral("row%1").arg(i))->setLeaf(true);
    auto dataSource = fixture.makeDataSource();
    dataSource->observer()->makeUpdates();
    dataSource->setCanEdit(true);
    CountedCell::made = 0;
    QBSingleDataSourceSectionsController controller;
    controller.setDataSource(std::move(dataSource));
    auto* view = new QBOutlineView;
    view->registerCellView(QStringLiteral("Items"), [] {
        auto cell = std::make_unique<CountedCell>();
        cell->setValueKeyPath(QStringLiteral("name"));
        return cell;
    });
    controller.setTreeView(view);
    controller.loadSections();
    view->resize(300, 400);
    view->show();
    // Grabbing renders the view at once, so the rows in sight have been painted before the cells
    // are counted.
    view->grab();
    EXPECT_EQ(CountedCell::made, 1);
    EXPECT_EQ(view->viewport()->findChildren<QBTableCellView*>().size(), 0);

    // The edited row gets an editor bound to its object.
    const QModelIndex row3 = view->indexForRow(3);
    view->setCurrentIndex(row3);
    view->edit(row3);
    const QList<QLineEdit*> editors = view->viewport()->findChildren<QLineEdit*>();
    ASSERT_EQ(editors.size(), 1);
    QLineEdit* editor = editors.first();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("row3"));
    editor->setText(QStringLiteral("renamed"));
    // QLineEdit does not emit this signal from setText, so it is emitted by hand to commit the new
    // text to the object.
    emit editor->editingFinished();
    EXPECT_EQ(static_cast<ListItem*>(controller.dataSource()->nodes().at(3)->representedObject())->name(),
              QStringLiteral("renamed"));
}

} // namespace
