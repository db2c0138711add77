#include "window/QBTableHeaderView.h"

#include "controls/QBPopover.h"
#include "platform/QBUserDefaults.h"
#include "window/QBColumn.h"
#include "window/QBColumnsSet.h"
#include "window/QBColumnsSetDelegate.h"
#include "window/QBOutlineView.h"
#include "window/QBViewController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ColumnPtr = std::shared_ptr<QBColumn>;
using SetPtr = QBTableHeaderView::ColumnsSetPtr;

// Keeps the clicked columns' names in order of arrival, so a test can tell a missing report from a
// doubled one.
class ClickRecorder : public QBColumnsSetDelegate {
public:
    QStringList clicks;
    void columnsSetColumnWasClicked(QBColumnsSet*, QBColumn* column) override { clicks.append(column->name()); }
};

// The limits passed here decide how far a drag can go; the widths the tests see come from the
// header's fitting or from a saved state.
ColumnPtr column(const QString& name, double minWidth, double maxWidth, qint64 priority = 1)
{
    return std::make_shared<QBColumn>(name, 0, 0, priority, minWidth, maxWidth, true, false);
}

// Both columns may be 100 to 400 wide, so in a 410 point header they have room to shrink and grow.
// The 10 is the space between them.
SetPtr twoColumnSet(const QString& name, QBColumnsSetDelegate* delegate = nullptr, bool customizable = true)
{
    return std::make_shared<QBColumnsSet>(name, QList<ColumnPtr>{column("Payee", 100, 400), column("Amount", 100, 400)},
                                          0, 0, 10, customizable, delegate);
}

QList<double> widths(const QBColumnsSet* set)
{
    QList<double> list;
    for (const ColumnPtr& c : set->columns())
        list.append(c->width());
    return list;
}

// Delivers the event synchronously, so its effects can be checked on the next line. Qt names no
// button for a move and lists the held ones in buttons; a release no longer lists the released
// button, which is why callers pass NoButton there.
void send(QWidget* widget, QEvent::Type type, const QPointF& point, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget->mapToGlobal(point), button, buttons, {});
    QApplication::sendEvent(widget, &event);
}

class QBTableHeaderViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline.setAutosaveName("Register");
        // Cleared before the header meets the table view, so that widths saved by an earlier run
        // are not restored into this one.
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(key());
        // The width fits two columns of 200 and the 10 between them. The height starts at 0 and is
        // set by the header from its number of lines.
        header.resize(410, 0);
        header.setTableView(&outline);
    }
    void TearDown() override { QBUserDefaults::standardUserDefaults()->removeObjectForKey(key()); }

    static QString key() { return QStringLiteral("QBTableHeaderView Register"); }
    // Counts separators only, since seen++ runs just for pieces that are one. With too few
    // separators it returns a null point, which the drag test rules out before using it.
    QPointF separatorCentre(qsizetype index = 0) const
    {
        qsizetype seen = 0;
        for (const auto& piece : header.pieces())
            if (piece.isSeparator && seen++ == index)
                return piece.rect.center();
        return {};
    }

    QBOutlineView outline;
    QBTableHeaderView header;
    ClickRecorder recorder;
};

TEST_F(QBTableHeaderViewTest, OneLinePerSetAndTheSameListChangesNothing)
{
    const QList<SetPtr> sets{twoColumnSet("One"), twoColumnSet("Two"), twoColumnSet("Three")};
    header.setColumnsSets(sets);
    // Three lines of 18.
    EXPECT_EQ(header.height(), 54);
    EXPECT_EQ(sets[1]->parentView(), &header);
    EXPECT_TRUE(outline.header()->isHidden());
    // The first layout fitted the sets to the header: 200 + 10 + 200.
    EXPECT_EQ(widths(sets[0].get()), QList<double>({200, 200}));

    // A width the header would not choose itself, so a second fitting or restoring would show up
    // as a change from 150.
    sets[0]->columns()[0]->setWidth(150);
    header.setColumnsSets(sets);
    EXPECT_EQ(sets[0]->columns()[0]->width(), 150);
    header.resize(header.size()); // the same size: neither restores nor fits
    EXPECT_EQ(sets[0]->columns()[0]->width(), 150);

    header.setColumnsSets({sets[0]});
    EXPECT_EQ(header.height(), 18);
    // A set that is taken out must lose its link to the header, as the caller still holds the set.
    EXPECT_EQ(sets[2]->parentView(), nullptr);
}

TEST_F(QBTableHeaderViewTest, SeparatorDragRestartsFromThePressEveryStep)
{
    header.setColumnsSets({twoColumnSet("Main")});
    QBColumnsSet* set = header.columnsSets().first().get();
    const QPointF start = separatorCentre();
    ASSERT_FALSE(start.isNull());

    send(&header, QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(&header, QEvent::MouseMove, start + QPointF(30, 0), Qt::LeftButton);
    EXPECT_EQ(widths(set), QList<double>({230, 170}));
    send(&header, QEvent::MouseMove, start + QPointF(60, 0), Qt::LeftButton);
    EXPECT_EQ(widths(set), QList<double>({260, 140})); // not 290: each step starts from the press
    // Moving back to the press point undoes the drag, so the second drag can begin at the same
    // separator position.
    send(&header, QEvent::MouseMove, start, Qt::LeftButton);
    send(&header, QEvent::MouseButtonRelease, start, Qt::NoButton);
    EXPECT_EQ(widths(set), QList<double>({200, 200}));

    // Beyond the room the columns stop at their limits and the total stays.
    send(&header, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The left column would become 200 - 300 = -100 and stops at its minimum of 100. The right one
    // takes only the 100 given up, reaching 300, so the sum stays 400.
    send(&header, QEvent::MouseMove, start + QPointF(-300, 0), Qt::LeftButton);
    send(&header, QEvent::MouseButtonRelease, start + QPointF(-300, 0), Qt::NoButton);
    EXPECT_EQ(widths(set), QList<double>({100, 300}));
    const QVariantMap saved = QBUserDefaults::standardUserDefaults()->dictionaryForKey(key());
    // Saved widths are nested by set name, then column name, then "width".
    EXPECT_EQ(saved.value("Main").toMap().value("Payee").toMap().value("width").toDouble(), 100);
}

TEST_F(QBTableHeaderViewTest, TitleClickIsReportedOnReleaseOnlyForSingleClicks)
{
    header.setColumnsSets({twoColumnSet("Main", &recorder)});
    // Halfway down the 18 point line and inside the first column.
    const QPointF payee(20, 9);
    send(&header, QEvent::MouseButtonPress, payee, Qt::LeftButton);
    EXPECT_TRUE(recorder.clicks.isEmpty());
    // The report names the column that was pressed, even though the release falls over the other
    // one.
    send(&header, QEvent::MouseButtonRelease, QPointF(350, 9), Qt::NoButton); // released elsewhere
    EXPECT_EQ(recorder.clicks, QStringList({"Payee"}));

    // A double click: the first click reports, the second does not.
    send(&header, QEvent::MouseButtonPress, payee, Qt::LeftButton);
    send(&header, QEvent::MouseButtonRelease, payee, Qt::NoButton);
    // Qt sends the second press of a double click as MouseButtonDblClick, so the sequence holds
    // two releases but must add one report.
    send(&header, QEvent::MouseButtonDblClick, payee, Qt::LeftButton);
    send(&header, QEvent::MouseButtonRelease, payee, Qt::NoButton);
    EXPECT_EQ(recorder.clicks, QStringList({"Payee", "Payee"}));

    send(&header, QEvent::MouseButtonPress, QPointF(20, 25), Qt::LeftButton); // below the only line
    send(&header, QEvent::MouseButtonRelease, QPointF(20, 25), Qt::NoButton);
    EXPECT_EQ(recorder.clicks.size(), 2);
}

TEST_F(QBTableHeaderViewTest, SecondaryClickOpensTheEditorForCustomizableSetsOnly)
{
    QList<QList<QBColumnsSet*>> asked;
    // The factory is shared by all headers and captures a local list by reference, so it is set
    // back to null before the test ends.
    QBTableHeaderView::setColumnsSetsEditorFactory([&asked](const QList<QBColumnsSet*>& sets) {
        asked.append(sets);
        return std::unique_ptr<QBViewController>(); // nothing to show
    });
    const auto rightClick = [this] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 9), header.mapToGlobal(QPoint(20, 9)));
        QApplication::sendEvent(&header, &event);
    };
    // With no customizable set the factory must not be asked at all; in the mixed list below it
    // gets only the open set.
    header.setColumnsSets({twoColumnSet("Fixed", nullptr, false)});
    rightClick();
    EXPECT_TRUE(asked.isEmpty());

    const SetPtr open = twoColumnSet("Open");
    header.setColumnsSets({twoColumnSet("Fixed", nullptr, false), open});
    rightClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QList<QBColumnsSet*>({open.get()}));
    QBTableHeaderView::setColumnsSetsEditorFactory(nullptr);
}

TEST_F(QBTableHeaderViewTest, ClosingTheEditorSavesTheState)
{
    QBTableHeaderView::setColumnsSetsEditorFactory(
        [](const QList<QBColumnsSet*>&) { return std::make_unique<QBViewController>(); });
    header.setColumnsSets({twoColumnSet("Main")});
    QWidget window;
    header.setParent(&window);
    window.show();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 9), header.mapToGlobal(QPoint(20, 9)));
    QApplication::sendEvent(&header, &event);
    QBPopover* popover = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QBPopover*>(widget); candidate && candidate->isVisible())
            popover = candidate;
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->preferredEdge(), QBPopover::MaxYEdge);
    // Opening the editor stores nothing; the state is written when the popover closes.
    EXPECT_FALSE(QBUserDefaults::standardUserDefaults()->hasStoredValue(key()));
    popover->close();
    EXPECT_TRUE(QBUserDefaults::standardUserDefaults()->dictionaryForKey(key()).contains("Main"));
    // The header is a member of the fixture. Left as a child of the local window, it would be
    // deleted by the window's destructor and then destroyed again with the fixture.
    header.setParent(nullptr);
    QBTableHeaderView::setColumnsSetsEditorFactory(nullptr);
}

TEST_F(QBTableHeaderViewTest, SavedStatesKeepOtherSetsAndIgnoreUnknownEntries)
{
    // Three entries the header must cope with: a set it does not show, a column its set lacks, and
    // a value that is no map.
    QBUserDefaults::standardUserDefaults()->setObject(
        QVariantMap{{"Elsewhere", QVariantMap{{"Columns", QStringList{"X"}}}},
                    {"Main", QVariantMap{{"Payee", QVariantMap{{"width", 150.0}}},
                                         {"Amount", QVariantMap{{"width", 250.0}}},
                                         {"Ghost", QVariantMap{{"width", 50.0}}}}},
                    {"Other", QString("not a map")}},
        key());
    const SetPtr main = twoColumnSet("Main");
    const SetPtr other = twoColumnSet("Other");
    header.setColumnsSets({main, other});
    // Restored, then fitted from the saved widths (which already fill 410 points).
    EXPECT_EQ(widths(main.get()), QList<double>({150, 250}));
    EXPECT_EQ(widths(other.get()), QList<double>({200, 200}));

    header.saveState();
    const QVariantMap saved = QBUserDefaults::standardUserDefaults()->dictionaryForKey(key());
    EXPECT_TRUE(saved.contains("Elsewhere"));
    // The string stored for this set has been replaced by a proper map.
    EXPECT_TRUE(saved.value("Other").toMap().contains("Columns"));

    QVariantMap restorable;
    header.encodeRestorableState(restorable);
    // Unlike the saved defaults, this map holds only the header's own sets. QVariantMap sorts its
    // keys, so their order is fixed.
    EXPECT_EQ(restorable.keys(), QStringList({"Main", "Other"}));
    // 300 is within the column's limits and differs from the encoded width, so only a real restore
    // brings the old value back.
    main->columns()[0]->setWidth(300);
    header.restoreState(restorable);
    EXPECT_EQ(main->columns()[0]->width(), restorable.value("Main").toMap().value("Payee").toMap().value("width").toDouble());
}

// The share of the title colour's pixels in the painted header.
int darkPixels(const QImage& shot)
{
    // Lightness runs from 0 to 255. The bottom line's light gray (192) and the separator's 0.8
    // grey (204) stay above 100 and are not counted.
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            count += shot.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    return count;
}

TEST_F(QBTableHeaderViewTest, ColoursFollowTheAppearance)
{
    header.setColumnsSets({twoColumnSet("Main")});
    QPalette light;
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    light.setColor(QPalette::WindowText, Qt::black);
    header.setPalette(light);
    QImage shot = header.grab().toImage();
    EXPECT_EQ(shot.pixelColor(405, 0), QColor(Qt::white));   // gradient start
    EXPECT_EQ(shot.pixelColor(405, 17), QColor(Qt::lightGray)); // bottom line
    const QPointF separator = separatorCentre();
    // The centre may fall between whole coordinates; floor gives the pixel column that contains
    // it.
    const int lineX = int(std::floor(separator.x()));
    EXPECT_EQ(shot.pixelColor(lineX, 9).rgb(), QColor::fromRgbF(0.8f, 0.8f, 0.8f).rgb());
    EXPECT_EQ(shot.pixelColor(lineX, 2), shot.pixelColor(lineX + 3, 2)); // 10 points long
    EXPECT_GT(darkPixels(shot), 0); // the titles

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, Qt::white);
    header.setPalette(dark);
    shot = header.grab().toImage();
    // 0.24 becomes 61 of 255 in the image, so both sides are compared at 8 bits a channel.
    EXPECT_EQ(shot.pixelColor(405, 0).rgb(), QColor::fromRgbF(0.24f, 0.24f, 0.24f).rgb());
    EXPECT_EQ(shot.pixelColor(405, 17), QColor(Qt::black));
    EXPECT_EQ(header.titleColor(), QColor::fromRgbF(0.85f, 0.85f, 0.85f));
}

} // namespace
