/*
 * Checks the debit and credit sign of a currency field, first as a bare sign object, then in a
 * live field inside a shown window. The window tests share a fixture that binds the field's value
 * to a model object and counts the actions sent, so a committed edit can be seen at three ends:
 * field, model and action. Amounts are typed through real key and focus events, because an edit
 * begins and ends with focus. The test currency and the model are runtime classes, whose
 * registered property names let the binding and the reformatting follow changes.
 */
#include "controls/QBCurrencyField.h"

#include "foundation/QBCurrency.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBObjectExtensions.h"
#include "platform/QBClass.h"
#include "ZVTestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A stored currency: announces its symbol and fraction digits.
class TestCurrency : public QBRuntimeObject, public QBCurrencyProtocol {
    QB_RUNTIME_CLASS(TestCurrency)
public:
    TestCurrency(QString code = "EUR", QString symbol = "€", std::int16_t digits = 2, QBDecimal rate = QBDecimal(1))
        : code_(std::move(code)), symbol_(std::move(symbol)), digits_(digits), rate_(rate)
    {
    }
    QString code() const override { return code_; }
    QString symbol() const override { return symbol_; }
    std::int16_t fractionDigits() const override { return digits_; }
    QBDecimal changeRate() const override { return rate_; }
    int digits() const { return digits_; }
    // The announced key equals the name under which the property is registered below, so an
    // observer of "symbol" hears this change; the two strings must stay in step.
    void setSymbol(const QString& symbol) { setAndNotify(symbol_, symbol, u"symbol"); }
    void setDigits(int digits) { setAndNotify(digits_, std::int16_t(digits), u"fractionDigits"); }

private:
    QString code_;
    QString symbol_;
    std::int16_t digits_;
    QBDecimal rate_;
};

// The model end of the binding: its amount receives what the field commits, so tests can tell a
// commit from a mere change on screen.
class Entry : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Entry)
public:
    const QVariant& amount() const { return amount_; }
    void setAmount(const QVariant& amount)
    {
        ++writes;
        setAndNotify(amount_, amount, u"amount");
    }
    int writes = 0;

private:
    QVariant amount_;
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(TestCurrency, QBRuntimeObject, [](QBClassBuilder<TestCurrency>& c) {
    c.property("symbol", &TestCurrency::symbol, &TestCurrency::setSymbol);
    // Getter and setter share the type int here, while the protocol's fractionDigits() returns
    // std::int16_t.
    c.property("fractionDigits", &TestCurrency::digits, &TestCurrency::setDigits);
})

QB_DEFINE_RUNTIME_CLASS(Entry, QBRuntimeObject, [](QBClassBuilder<Entry>& c) {
    c.property("amount", &Entry::amount, &Entry::setAmount);
})

namespace {

// Amounts are built from text so that 12.5 or 1234.5 is an exact decimal and equality checks need
// no tolerance.
QBDecimal dec(const char* text)
{
    return QBDecimal::fromString(QString::fromLatin1(text));
}

QVariant amount(const char* text)
{
    return QVariant::fromValue(dec(text));
}

// Handling one event can post further ones, as a focus change does, so the queue is run several
// times before a test looks at the result.
void settle()
{
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
}

TEST(QBCurrencyFieldSign, ZeroTakesTheDefaultPlusTurnsDebitToCreditMinusTurnsEitherToDebit)
{
    QBCurrencyFieldSign sign;
    EXPECT_TRUE(sign.isDebit());
    // The amount comes back without its sign, 5 for -5, and the sign object remembers the side:
    // debit here, credit after the positive 5 below.
    EXPECT_EQ(sign.takeAmount(dec("-5")), dec("5"));
    EXPECT_TRUE(sign.isDebit());
    EXPECT_EQ(sign.takeAmount(dec("5")), dec("5"));
    EXPECT_FALSE(sign.isDebit());
    sign.setDebitByDefault(false);
    // Zero has no side of its own. With credit as the default it leaves the sign at credit; with
    // debit as the default the second zero turns it back.
    sign.takeAmount(dec("0"));
    EXPECT_FALSE(sign.isDebit());
    sign.setDebitByDefault(true);
    sign.takeAmount(dec("0"));
    EXPECT_TRUE(sign.isDebit());

    struct Typed {
        bool debit;
        const char* parsed;
        const char* text;
        const char* expected;
    };
    // A bare 12 takes the current side and becomes -12 under debit. An explicit sign in the text
    // wins: " +12" parses to the same 12, so the text alone, read past its leading space, tells
    // that it is a credit.
    const Typed cases[] = {
        {true, "12", "12", "-12"},   {true, "12", " +12", "12"}, {true, "-12", "-12", "-12"},
        {false, "12", "12", "12"},   {false, "-12", "-12", "-12"}, {true, "0", "0", "0"},
    };
    for (const Typed& c : cases) {
        sign.setDebit(c.debit);
        EXPECT_EQ(sign.typedAmount(dec(c.parsed), c.text), dec(c.expected)) << c.text;
    }

    // An edit on an empty (hidden) or zero amount resets the sign; on another amount it keeps it.
    sign.setShown(false);
    sign.setDebit(false);
    // The first argument says that the amount is zero, the second that the field is editable. Here
    // the amount isn't zero, so it is the hidden sign that causes the reset to debit.
    sign.editingDidBegin(false, true);
    EXPECT_TRUE(sign.isShown());
    EXPECT_TRUE(sign.isDebit());
    sign.setDebit(false);
    sign.editingDidBegin(true, true);
    EXPECT_TRUE(sign.isDebit());
    sign.setDebit(false);
    sign.editingDidBegin(false, true);
    EXPECT_FALSE(sign.isDebit());
    sign.setShown(false);
    sign.editingDidBegin(false, false); // not editable: shown, sign untouched
    EXPECT_FALSE(sign.isDebit());
    // Ending an edit without a value hides the sign again.
    sign.editingDidEnd(false);
    EXPECT_FALSE(sign.isShown());
}

// The window owns the three widgets as their Qt parent. The currency is declared before the window
// and so is destroyed after it, which keeps it alive as long as the field.
class CurrencyFieldTest : public testing::Test {
public:
    ZVTestEnvironment::ScopedLocale locale{"en_US"};
    TestCurrency euro;
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    QBCurrencyField* field = new QBCurrencyField(&window);
    QLineEdit* after = new QLineEdit(&window);
    Entry entry;
    int actions = 0;

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(field);
        layout->addWidget(after);
        field->setCurrency(&euro);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        // Keyboard focus goes to widgets of the active window, so the typing helper depends on
        // this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QB::bindProperty(field, "objectValue", &entry, "amount");
        QObject::connect(field, &QBTextField::action, [this] { ++actions; });
        entry.writes = 0;
        settle();
    }
    void TearDown() override { field->setCurrency(nullptr); }
    // Expected texts come from the formatter itself, so the tests don't depend on how the locale
    // places symbol and separators.
    QString shown(const char* value) const { return QBCurrencyFormatter::formatValue(dec(value), &euro); }
    // Goes the user's way: Tab from the line edit before the field starts the edit, Ctrl+A makes
    // the typed text replace the old one, and a second Tab ends the edit and commits.
    void type(const QString& text)
    {
        before->setFocus();
        settle();
        QTest::keyClick(before, Qt::Key_Tab);
        settle();
        ASSERT_TRUE(field->isEditing());
        QTest::keyClick(field->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field->editor(), text);
        QTest::keyClick(field->editor(), Qt::Key_Tab);
        settle();
    }
};

TEST_F(CurrencyFieldTest, TypedAmountsTakeTheirSign)
{
    struct Case {
        bool startDebit;
        const char* typed;
        const char* value;
        bool debit;
    };
    // The starting side decides for texts without a sign: "10 + 2.5" is worked out to 12.5 first
    // and then becomes -12.5 under debit. Zero ends as debit, the default.
    const Case cases[] = {
        {true, "12", "-12", true},
        {true, "+12", "12", false},
        {false, "-12", "-12", true},
        {false, "12", "12", false},
        {true, "10 + 2.5", "-12.5", true},
        {true, "0", "0", true},
    };
    for (const Case& c : cases) {
        field->setObjectValue(amount(c.startDebit ? "-1" : "1"));
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(field->objectValue(), amount(c.value)) << c.typed;
        EXPECT_EQ(field->isDebit(), c.debit) << c.typed;
        EXPECT_EQ(entry.amount(), amount(c.value)) << c.typed;
    }
    // One action per typed edit. Setting the start value from code sends none, or the count would
    // exceed the number of cases.
    EXPECT_EQ(actions, int(std::size(cases)));
}

TEST_F(CurrencyFieldTest, ValuesShowWithoutTheirSignAndNoneHidesTheSign)
{
    field->setObjectValue(amount("-5"));
    EXPECT_EQ(field->stringValue(), shown("5"));
    EXPECT_TRUE(field->isDebit());
    EXPECT_TRUE(field->isSignShown());
    EXPECT_FALSE(field->signButton()->icon().isNull());
    field->setObjectValue(amount("5"));
    EXPECT_FALSE(field->isDebit());
    field->setObjectValue(amount("0"));
    EXPECT_TRUE(field->isDebit());
    field->setObjectValue(QVariant());
    EXPECT_FALSE(field->isSignShown());
    EXPECT_TRUE(field->signButton()->icon().isNull());
    EXPECT_EQ(field->stringValue(), "");

    // An edit on the empty field shows the sign again, reset to the default.
    field->setDebitByDefault(false);
    field->makeFirstResponder();
    settle();
    EXPECT_TRUE(field->isSignShown());
    EXPECT_FALSE(field->isDebit());
    // Moving the focus away ends the edit.
    after->setFocus();
    settle();
    EXPECT_FALSE(field->isSignShown()); // ended with no value
}

TEST_F(CurrencyFieldTest, BadTextIsKeptAsTypedWithoutAValue)
{
    // Text that can't be read becomes the value itself, as a string instead of a decimal, so the
    // typing isn't lost. Starting from -3 shows that the old amount doesn't survive.
    for (const char* bad : {"lunch", "12 +", "99999999999999999999999999999999999999999999", "£10"}) {
        field->setObjectValue(amount("-3"));
        type(QString::fromLatin1(bad));
        EXPECT_EQ(field->objectValue(), QVariant(QString::fromLatin1(bad))) << bad;
        EXPECT_EQ(field->stringValue(), QString::fromLatin1(bad));
    }
}

TEST_F(CurrencyFieldTest, SignButtonFlipsAndCommitsOutsideAnEditAndMarksAnEdit)
{
    field->setObjectValue(amount("-4"));
    // With no edit running, a click turns -4 into 4, writes it to the model and sends the action
    // at once.
    QTest::mouseClick(field->signButton(), Qt::LeftButton);
    EXPECT_FALSE(field->isDebit());
    EXPECT_EQ(entry.amount(), amount("4"));
    EXPECT_EQ(actions, 1);

    field->makeFirstResponder();
    settle();
    ASSERT_TRUE(field->isEditing());
    // During an edit the click changes the side and marks the edit, but the action count stays at
    // 1. The model gets -4 when the focus leaves.
    QTest::mouseClick(field->signButton(), Qt::LeftButton);
    EXPECT_TRUE(field->isDebit());
    EXPECT_TRUE(field->isEdited());
    EXPECT_TRUE(field->isEditing()); // the edit goes on
    EXPECT_EQ(actions, 1);
    after->setFocus();
    settle();
    EXPECT_EQ(entry.amount(), amount("-4"));
    EXPECT_EQ(actions, 2);

    field->setEditable(false);
    QTest::mouseClick(field->signButton(), Qt::LeftButton);
    EXPECT_TRUE(field->isDebit());
    EXPECT_EQ(actions, 2);

    // An empty field starts an edit instead of flipping.
    field->setEditable(true);
    field->setObjectValue(QVariant());
    QTest::mouseClick(field->signButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(actions, 2);
}

TEST_F(CurrencyFieldTest, ReformatsWhenTheCurrencyChangesAndReadsOtherCurrencies)
{
    field->setObjectValue(amount("-1234.5"));
    // Inside this test the name hides the fixture's line edit. The helper type() is a member of
    // the fixture and still uses the line edit.
    const QString before = field->stringValue();
    euro.setSymbol("EU");
    EXPECT_NE(field->stringValue(), before);
    EXPECT_TRUE(field->stringValue().contains("EU"));
    // Fewer digits change the display alone: the value keeps its .5.
    euro.setDigits(0);
    EXPECT_EQ(field->stringValue(), QBCurrencyFormatter::formatValue(dec("1234.5"), &euro));
    EXPECT_EQ(field->objectValue(), amount("-1234.5"));

    {
        QBCurrencyField alone;
        auto pound = std::make_unique<TestCurrency>("GBP", "£", 2);
        alone.setCurrency(pound.get());
        alone.setObjectValue(amount("-7"));
        // The field doesn't own its currency. When the currency goes first, the field's pointer
        // turns null and the amount stays.
        pound.reset(); // deleted first
        EXPECT_EQ(alone.currency(), nullptr);
        EXPECT_EQ(alone.objectValue(), amount("-7"));
    }

    TestCurrency dollar("USD", "$", 2, QBDecimal(2));
    euro.setDigits(2);
    field->setCurrencies({&euro, &dollar});
    // The rate of 2 converts 10 dollars to 20, and the field still stands at debit from -1234.5,
    // so the value is -20.
    type("$10");
    EXPECT_EQ(field->objectValue(), amount("-20"));
}

TEST_F(CurrencyFieldTest, DebitAndCreditTextColoursOnABorderlessField)
{
    field->setBezeled(false);
    field->setObjectValue(amount("-2"));
    EXPECT_EQ(field->assignedTextColor(), field->debitColor());
    field->setObjectValue(amount("2"));
    EXPECT_EQ(field->assignedTextColor(), field->creditColor());
    field->setCreditColor(Qt::darkGreen);
    EXPECT_EQ(field->assignedTextColor(), QColor(Qt::darkGreen));
    field->setBackgroundStyle(QBTextField::Emphasized);
    EXPECT_EQ(field->textColor(), QColor(Qt::white));
    // The sign picture follows the emphasized style too: the probed pixel lies on the drawn sign.
    const QImage white = field->signButton()->property("qbSignImage").value<QImage>();
    EXPECT_EQ(white.pixelColor(6, 5), QColor(Qt::white));
}

TEST_F(CurrencyFieldTest, TheSignButtonSitsInsideTheRightEdgeAndCanBeRemoved)
{
    field->resize(200, 24);
    settle();
    QToolButton* button = field->signButton();
    // QRect::right() is the last column inside the rectangle, hence the + 1: the button ends at
    // 196, 4 points short of the field's edge.
    EXPECT_EQ(button->geometry().right() + 1, 200 - 4);
    const int narrowed = field->drawingRectForBounds(field->rect()).width();
    field->setShowsAccessoryView(false);
    EXPECT_FALSE(field->showsAccessoryView());
    EXPECT_GT(field->drawingRectForBounds(field->rect()).width(), narrowed);
    field->setShowsAccessoryView(true);
    EXPECT_EQ(field->rightAccessoryView(), button);
}

} // namespace
