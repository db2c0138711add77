/*
 * Drives edit controllers, attached sheets and the accessory view as real widgets and checks their
 * fonts, sizes, visibility and completion blocks. FormController serves both the font test and the
 * sheet tests, while ListController supplies content that can stretch. A sheet is begun on a
 * document widget and then ended or cancelled, and its block records that. The animated tests do
 * not wait for the clock: they look up the QPropertyAnimation children and set their time by hand.
 * The standard user defaults are shared by all tests, so a test that writes a key removes it
 * before it returns.
 */
#include "platform/QBActivityQueue.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBUserDefaults.h"
#include "window/QBAccessoryView.h"
#include "window/QBAttachedWindow.h"
#include "window/QBEditViewController.h"
#include "window/QBEditViewControllerLabel.h"
#include "window/QBViewController.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPropertyAnimation>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class FormController : public QBEditViewController {
public:
    // Null until loadView has run, so the view must be loaded before a test touches it.
    QLineEdit* field = nullptr;

protected:
    void loadView() override
    {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        layout->addWidget(new QBEditViewControllerLabel(QStringLiteral("Amount")));
        field = new QLineEdit;
        layout->addWidget(field);
        view->resize(240, 80);
        setView(view);
    }
};

TEST(EditViewController, ViewsTakeTheEditFontSizeOnLoadAndOnEveryChange)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // Stored before the view exists, so the first expectation covers loading and the second covers
    // the notification.
    defaults->setInteger(11, QBEditViewController::FontSizeKey);
    FormController controller;
    controller.view();
    EXPECT_EQ(controller.field->font().pointSizeF(), 11);
    defaults->setInteger(13, QBEditViewController::FontSizeKey);
    QBNotificationCenter::defaultCenter().post(QBUserInterfaceSizeDidChangeNotification);
    EXPECT_EQ(controller.field->font().pointSizeF(), 13);
    // The defaults outlive the controller; a leftover 13 would reach later tests that read this
    // key.
    defaults->removeObjectForKey(QBEditViewController::FontSizeKey);
}

TEST(EditViewControllerLabel, IsARightAlignedReadOnlyLabelWithTheLabelsTag)
{
    QBEditViewControllerLabel label(QStringLiteral("A rather long label text"));
    EXPECT_EQ(label.tag(), 10000);
    // The tag is also readable as a dynamic property. It is the number that the accessory tests
    // pass to setLabelsTag to find these labels.
    EXPECT_EQ(label.property("qbTag").toLongLong(), 10000);
    EXPECT_TRUE(label.isLabel());
    // The alignment is a set of flags, so only the right bit is tested and the vertical part may
    // be anything.
    EXPECT_TRUE(label.alignment() & Qt::AlignRight);
    EXPECT_EQ(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(label.text()) + 4);
}

TEST(AttachedWindow, ValidateEndsOnlyWhenTheFocusedFieldAcceptsItsValue)
{
    QWidget document;
    document.show();
    auto controller = std::make_unique<FormController>();
    // Taken before the move, because the unique_ptr is empty once the controller has been handed
    // to the sheet.
    FormController* form = controller.get();
    auto* sheet = QBAttachedWindow::attachedWindowWithRootViewController(std::move(controller), QStringLiteral("Test Sheet"), &document);
    int ended = 0;
    sheet->beginSheetInWindow(&document, [&](QBAttachedWindow*) { ++ended; });
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    form->field->setValidator(new QIntValidator(0, 10, form->field));
    // 99 lies above the range 0 to 10. A validator restricts typing but not setText, so the field
    // now holds a value it does not accept.
    form->field->setText(QStringLiteral("99"));
    form->field->setFocus();
    QApplication::setActiveWindow(sheet);
    sheet->activateWindow();
    form->field->setFocus();
    // Whether the field really gets the focus depends on the platform activating the window, so
    // the refusal is checked only when it did.
    if (QApplication::focusWidget() == form->field) {
        EXPECT_FALSE(sheet->validateSheet());
        EXPECT_EQ(ended, 0);
    }
    // Cancelling does not ask the field: the sheet closes and the block runs although 99 is still
    // in it.
    sheet->cancelSheet();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(sheet->isVisible());
    sheet->endSheet(); // the block ran once and is gone
    EXPECT_EQ(ended, 1);
    // The key is built from the sheet's name; removing it keeps a stored frame from being read by
    // a later sheet with that name.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("NSWindow Frame Test Sheet"));
}

// A list's sheet: its content stretches.
class ListController : public QBViewController {
protected:
    void loadView() override
    {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        // A list view has an expanding size policy, so extra height goes to it, whereas a line
        // edit keeps its height.
        layout->addWidget(new QListView);
        setView(view);
    }
};

// A saved frame taller than a form of fields left a blank area under its buttons.
TEST(AttachedWindow, ASheetOfFieldsTakesItsContentsHeightAListKeepsItsFrame)
{
    QWidget document;
    document.show();
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    const QString name = QStringLiteral("Fitting Sheet");
    const QString key = QStringLiteral("NSWindow Frame %1").arg(name);
    defaults->setObject(QSize(400, 700), key);

    auto* form = QBAttachedWindow::attachedWindowWithRootViewController(std::make_unique<FormController>(), name, &document);
    EXPECT_EQ(form->size(), QSize(400, 700)) << "the saved frame is read";
    // No block is given here, so ending the sheet must cope with an empty one.
    form->beginSheetInWindow(&document, {});
    // The saved width survives, while the saved height of 700 gives way to the height the contents
    // ask for.
    EXPECT_EQ(form->width(), 400);
    EXPECT_EQ(form->height(), form->sizeHint().height());
    EXPECT_LT(form->height(), 200);
    form->endSheet();

    // Written again so that the list starts from the same 400 by 700, whatever the form's run left
    // under the key.
    defaults->setObject(QSize(400, 700), key);
    auto* list = QBAttachedWindow::attachedWindowWithRootViewController(std::make_unique<ListController>(), name, &document);
    list->beginSheetInWindow(&document, {});
    EXPECT_EQ(list->size(), QSize(400, 700));
    list->endSheet();
    defaults->removeObjectForKey(key);
    // A QObject that is deleted early leaves its parent's child list, so the document's destructor
    // does not delete it a second time.
    delete form;
    delete list;
}

TEST(AttachedWindow, SheetsOfOneDocumentShowOneAfterTheOther)
{
    QWidget document;
    document.show();
    QBActivityQueue activities;
    auto* first = new QBAttachedWindow(std::make_unique<QBViewController>(), &document);
    auto* second = new QBAttachedWindow(std::make_unique<QBViewController>(), &document);
    QStringList order;
    // Both sheets go through the same queue, which is what holds the second one back while the
    // first is open.
    first->beginSheetInWindow(&document, activities, [&](QBAttachedWindow*) { order << "first"; });
    second->beginSheetInWindow(&document, activities, [&](QBAttachedWindow*) { order << "second"; });
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    first->endSheet();
    // No event loop runs in between, so ending the first sheet must show the second one directly.
    EXPECT_TRUE(second->isVisible());
    second->endSheet();
    EXPECT_EQ(order, (QStringList{"first", "second"}));
    EXPECT_FALSE(activities.isRunning());
}

class AccessoryViewTest : public ::testing::Test {
protected:
    AccessoryViewTest()
    {
        auto* layout = new QVBoxLayout(&window);
        // Added before the accessory, so findChildren lists this label first; the width tests rely
        // on that when they take first().
        layout->addWidget(new QBEditViewControllerLabel(QStringLiteral("Name")));
        accessory = new QBAccessoryView;
        layout->addWidget(accessory);
        window.show();
    }
    // The view comes back without a parent, so the caller owns it and keeps it in a unique_ptr.
    static QWidget* labelled(const QString& text)
    {
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        layout->addWidget(new QBEditViewControllerLabel(text));
        return view;
    }
    static int labelWidth(const QString& text) { return QBEditViewControllerLabel(text).sizeHint().width(); }
    static void finishAnimations(QObject* owner)
    {
        // Finishing one animation can start the next, so one pass is not enough: the three rounds
        // cover the fade out, the resize and the fade in. Setting the time to the full duration
        // ends an animation.
        for (int round = 0; round < 3; ++round)
            for (auto* animation : owner->findChildren<QPropertyAnimation*>())
                animation->setCurrentTime(animation->duration());
    }

    QWidget window;
    QBAccessoryView* accessory = nullptr;
};

TEST_F(AccessoryViewTest, EmptyItKeepsItsDefaultHeight)
{
    accessory->setDefaultHeight(30);
    accessory->setContentView(nullptr);
    EXPECT_EQ(accessory->height(), 30);
    EXPECT_EQ(accessory->minimumWidth(), 0);
}

TEST_F(AccessoryViewTest, LabelsShareTheWidthOfTheIncomingContentNotTheOutgoing)
{
    accessory->setLabelsTag(10000);
    std::unique_ptr<QWidget> wide(labelled(QStringLiteral("A very much wider label")));
    // "Id" is shorter than the window's own "Name", so after this swap the shared width must fall
    // back to that of "Name". If the outgoing view still counted, the wide width would stay.
    std::unique_ptr<QWidget> narrow(labelled(QStringLiteral("Id")));
    accessory->setContentView(wide.get());
    EXPECT_EQ(window.findChildren<QBEditViewControllerLabel*>().first()->minimumWidth(), labelWidth("A very much wider label"));
    accessory->setContentView(narrow.get());
    EXPECT_EQ(window.findChildren<QBEditViewControllerLabel*>().first()->minimumWidth(), labelWidth("Name"));
    // The outgoing view is released from the accessory, which leaves the unique_ptr as its only
    // owner.
    EXPECT_EQ(wide->parentWidget(), nullptr);

    // Without a labels tag nothing is measured.
    accessory->setLabelsTag(-1);
    std::unique_ptr<QWidget> other(labelled(QStringLiteral("Something much much longer")));
    accessory->setContentView(other.get());
    EXPECT_EQ(window.findChildren<QBEditViewControllerLabel*>().first()->minimumWidth(), labelWidth("Name"));
    // Takes the view out before its unique_ptr destroys it at the end of the test.
    accessory->setContentView(nullptr);
}

TEST_F(AccessoryViewTest, AnAnimatedSwapResizesBetweenTheFades)
{
    std::unique_ptr<QWidget> small(labelled("small"));
    std::unique_ptr<QWidget> tall(labelled("tall"));
    tall->setMinimumHeight(120);
    accessory->setContentView(small.get());
    // Lets the pending layout settle, so that the height read next is the one the small content
    // really gets.
    QApplication::processEvents();
    const int before = accessory->height();
    accessory->setContentView(tall.get(), true);
    auto animations = [this] { return accessory->findChildren<QPropertyAnimation*>(); };
    // Only the fade out exists at first. The assertion also guards the first() below against an
    // empty list.
    ASSERT_EQ(animations().size(), 1);
    animations().first()->setCurrentTime(QBAccessoryView::FadeDurationMs); // the fade out ends
    QPropertyAnimation* resize = nullptr;
    // The list is fetched anew because the resize starts only when the fade ends; the property
    // name tells it from any fade still present.
    for (QPropertyAnimation* animation : animations())
        if (animation->propertyName() == "animatedSize")
            resize = animation;
    ASSERT_TRUE(resize);
    EXPECT_EQ(tall->parentWidget() == accessory, false) << "not shown while the size moves";
    EXPECT_EQ(resize->endValue().toSize(), accessory->targetSizeForContent(tall.get()));
    EXPECT_GE(resize->endValue().toSize().height(), 120);
    resize->setCurrentTime(QBAccessoryView::ResizeDurationMs / 2);
    // Halfway, the height must not be under the smaller of the two heights: with 40 before, it
    // must be above 39. It must also still be short of the end value.
    EXPECT_GT(accessory->height(), std::min(before, 120) - 1);
    EXPECT_LT(accessory->height(), resize->endValue().toSize().height());
    finishAnimations(accessory);
    EXPECT_EQ(accessory->contentView(), tall.get());
    EXPECT_EQ(tall->parentWidget(), accessory);
    // A fade's effect must not stay on the view once the swap is over.
    EXPECT_EQ(tall->graphicsEffect(), nullptr);
    accessory->setContentView(nullptr);
}

TEST_F(AccessoryViewTest, TheLastOfQuickAnimatedSwapsWins)
{
    std::unique_ptr<QWidget> a(labelled("a")), b(labelled("b")), c(labelled("c"));
    accessory->setContentView(a.get());
    accessory->setContentView(a.get(), true); // the same view: nothing
    EXPECT_TRUE(accessory->findChildren<QPropertyAnimation*>().isEmpty());
    accessory->setContentView(b.get(), true);
    // Asked for while the swap to b is still running, so b must give way without ending up in the
    // accessory.
    accessory->setContentView(c.get(), true);
    finishAnimations(accessory);
    EXPECT_EQ(accessory->contentView(), c.get());
    EXPECT_EQ(c->parentWidget(), accessory);
    EXPECT_NE(b->parentWidget(), accessory);
    EXPECT_NE(a->parentWidget(), accessory);
    EXPECT_EQ(a->graphicsEffect(), nullptr);
    EXPECT_EQ(b->graphicsEffect(), nullptr);
    EXPECT_EQ(c->graphicsEffect(), nullptr);
    accessory->setContentView(nullptr);
}

} // namespace
