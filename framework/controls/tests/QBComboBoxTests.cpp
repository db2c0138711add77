/*
 * Tests a combo box that completes typing inline, optionally narrows its list, and takes its
 * completions from a list or a counted set. The fixture drives it by key presses in a focused,
 * active window; the plain tests call the matching methods directly. Typed text, the completed
 * field text and the remembered user string are separate things, and many checks tell them apart.
 * Changes to an attached set reach the list later through the event loop, so settle() has to run
 * before they are visible.
 */
#include "controls/QBComboBox.h"

#include "foundation/QBNumberFormatter.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

void settle()
{
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
}

QStringList shown(const QBComboBox& box)
{
    QStringList texts;
    // Goes through displayString(), the text form of a completion, which need not be a string
    // itself.
    for (const QVariant& completion : box.currentCompletions())
        texts.append(box.displayString(completion));
    return texts;
}

class ComboBoxTest : public testing::Test {
public:
    QWidget window;
    // Both widgets are children of window, so it has to be declared before them and it deletes
    // them.
    QLineEdit* other = new QLineEdit(&window);
    QBComboBox* box = new QBComboBox(&window);

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(box);
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window; without one, setFocus() below would not put the
        // editor in focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        box->setCompletions({"Market", "Mairie", "Garage"});
        box->lineEdit()->setFocus();
        settle();
    }
    QLineEdit* editor() const { return box->lineEdit(); }
    void type(const char* text) { QTest::keyClicks(editor(), QString::fromUtf8(text)); }
};

TEST_F(ComboBoxTest, TypingCompletesInlineAndNarrowsTheList)
{
    box->setUpdatesCompletions(true);
    type("ma");
    EXPECT_EQ(editor()->text(), "Market");
    // The added part is selected, so the next key replaces it. Typing "i" turns "ma" + "rket" into
    // "mai", which then completes to "Mairie".
    EXPECT_EQ(editor()->selectedText(), "rket");
    EXPECT_EQ(shown(*box), QStringList({"Market", "Mairie"}));
    EXPECT_EQ(box->count(), 2);
    type("i");
    EXPECT_EQ(editor()->text(), "Mairie");
    EXPECT_EQ(shown(*box), QStringList({"Mairie"}));
    EXPECT_EQ(box->userString(), "mai");
}

TEST_F(ComboBoxTest, WithoutNarrowingTheListKeepsEveryCompletionInOrder)
{
    type("ga");
    EXPECT_EQ(editor()->text(), "Garage");
    EXPECT_EQ(shown(*box), QStringList({"Market", "Mairie", "Garage"}));
}

TEST_F(ComboBoxTest, NoMatchLeavesTheUsersOwnTypingAndAnEmptyList)
{
    box->setUpdatesCompletions(true);
    type("mX");
    EXPECT_EQ(editor()->text(), "mX");
    EXPECT_TRUE(box->currentCompletions().isEmpty());
    other->setFocus();
    settle();
    // Leaving the field forgets the typing entirely: the string is null, not just empty.
    EXPECT_TRUE(box->userString().isNull());
}

TEST_F(ComboBoxTest, DeletionsShortenTheRememberedTyping)
{
    type("mar");
    EXPECT_EQ(editor()->text(), "Market");
    // After "mar" the selected part is "ket", so the first key leaves "Mar" and the second "Ma".
    QTest::keyClick(editor(), Qt::Key_Backspace); // the completed part
    QTest::keyClick(editor(), Qt::Key_Backspace);
    EXPECT_EQ(editor()->text(), "Ma");
    EXPECT_EQ(box->userString(), "ma");
    type("z");
    // The field showed "Ma" with the capital of "Market", but the remembered typing is "ma". With
    // no match for "maz", the user's own letters come back.
    EXPECT_EQ(editor()->text(), "maz");
}

TEST(QBComboBox, DiacriticsAndCaseAreIgnoredButLookupIsExact)
{
    QBComboBox box;
    box.setCompletions({"Zèbre", "École", "ete", "Été"});
    box.setUpdatesCompletions(true);
    // Folding turns "é" into "e", and the first entry in list order that starts with it wins, so
    // "École" comes before "ete".
    EXPECT_EQ(box.completedString(QString::fromUtf8("é")), QVariant(QString::fromUtf8("École")));
    EXPECT_EQ(shown(box), QStringList({"École", "ete", "Été"}));
    EXPECT_EQ(box.completedString(QString::fromUtf8("ZE")), QVariant(QString::fromUtf8("Zèbre")));
    EXPECT_EQ(box.completedString(QString::fromUtf8("e\u0301t")), QVariant("ete")); // decomposed accent

    box.setCompletions({"Market", "Mairie", "Garage"});
    EXPECT_EQ(box.indexOfItemWithStringValue("market"), -1);
    box.completedString(QString());
    // Index 1 is the place of "Mairie" in the full list of three, so an empty prefix must not
    // narrow it.
    EXPECT_EQ(box.indexOfItemWithStringValue("Mairie"), 1);
    EXPECT_EQ(QBComboBox::foldedString(QString::fromUtf8("Ça Été")), "ca ete");
}

TEST(QBComboBox, ABurstOfSetChangesReloadsTheListOnce)
{
    QBCountedSet set;
    set.addObject("Rent");
    QBComboBox box;
    box.setCompletionsSet(&set);
    EXPECT_EQ(box.completions(), QVariantList({"Rent"}));
    // Created after the set is attached, so the first load is not counted.
    QSignalSpy reloads(box.model(), &QAbstractItemModel::modelReset);
    for (int i = 0; i < 100; ++i)
        set.addObject(QStringLiteral("Payee %1").arg(i));
    set.addObject("Rent");
    EXPECT_EQ(reloads.count(), 0); // not before the burst ends
    settle();
    EXPECT_EQ(reloads.count(), 1);
    // One "Rent" plus 100 payees; the second "Rent" raises its count and adds no entry, which also
    // puts it first.
    EXPECT_EQ(box.completions().size(), 101);
    EXPECT_EQ(box.completions().first(), QVariant("Rent")); // most used first
    box.setCompletionsSet(nullptr);
    // The set is detached by now, so this addition must not reach the combo box, though it does
    // stay in the set.
    set.addObject("Later");
    settle();
    EXPECT_TRUE(box.completions().isEmpty());

    // A set that goes first leaves the combo box safe.
    auto shortLived = std::make_unique<QBCountedSet>();
    shortLived->addObject("Gone");
    box.setCompletionsSet(shortLived.get());
    shortLived.reset();
    // The set is already destroyed, so updating has to end with an empty list and not read through
    // the old pointer.
    box.updateCompletions();
    EXPECT_TRUE(box.completions().isEmpty());
    box.setCompletionsSet(&set);
    // The 101 entries from before plus "Later", loaded as soon as the set is attached, without
    // waiting for the event loop.
    EXPECT_EQ(box.completions().size(), 102);
}

TEST(QBComboBox, CompletionsThatAreNotTextShowThroughTheFormatter)
{
    QBNumberFormatter formatter;
    QBComboBox box;
    box.setFormatter(&formatter);
    box.setCompletions({QVariant::fromValue(QBDecimal(1250)), QVariant::fromValue(QBDecimal(3))});
    EXPECT_EQ(box.displayString(box.completions().first()), "1,250");
    // Typing is matched against the formatted text "1,250", but the result is the number itself.
    EXPECT_EQ(box.completedString("1,2"), QVariant::fromValue(QBDecimal(1250)));
    EXPECT_EQ(box.indexOfItemWithStringValue("3"), 1);
    box.setFormatter(nullptr);
    // No match gives an empty result, with no value in it.
    EXPECT_FALSE(box.completedString("x").has_value());
}

} // namespace
