/*
 * Checks how widget keys are parsed, how templates turn them into controls bound to a record, and
 * how the guarded regular expression replacement limits time and output. It also holds the
 * property registration of TemplateTarget and the bodies of the scoped helpers. A key names a kind
 * of control and a key path; the template builds the control from it, and edits travel back
 * through the control into the target. The scoped helpers change process-wide state and put it
 * back in their destructors, so they must live as long as the code that relies on them.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "QBTemplateTestSupport.h"
#include "platform/QBLocalizedString.h"
#include "rules/QBRegularExpressionGuard.h"
#include "rules/QBTemplate.h"

// The names registered here are the key paths used in the widget keys below, so "TextField:payee"
// reads payee() and writes setPayee(). They match the names that the setters announce.
QB_DEFINE_RUNTIME_CLASS(TemplateTarget, QBRuntimeObject, [](QBClassBuilder<TemplateTarget>& c) {
    c.property(QStringLiteral("payee"), &TemplateTarget::payee, &TemplateTarget::setPayee);
    c.property(QStringLiteral("memo"), &TemplateTarget::memo, &TemplateTarget::setMemo);
    c.property(QStringLiteral("category"), &TemplateTarget::category, &TemplateTarget::setCategory);
    c.property(QStringLiteral("amount"), &TemplateTarget::amount, &TemplateTarget::setAmount);
})

ScopedApplicationStrings::ScopedApplicationStrings(const QString& table)
{
    QFile file(folder_.filePath(QStringLiteral("Localizable.strings")));
    if (file.open(QIODevice::WriteOnly))
        file.write(table.toUtf8());
    // Closing flushes the text to disk before the folder is announced as the place to read strings
    // from.
    file.close();
    QBSetApplicationStringsFolder(folder_.path());
}

ScopedApplicationStrings::~ScopedApplicationStrings()
{
    // A destructor body runs before the members are destroyed, so the application leaves the
    // folder before QTemporaryDir removes it.
    QBSetApplicationStringsFolder(QString());
}

namespace {
// Qt takes a plain function as message handler, without room for an object, so the list has to be
// shared by all captures.
QStringList capturedMessages;
// Nothing is passed on to the previous handler, so captured messages do not reach the usual log
// output.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages.append(message);
}
} // namespace

ScopedLogCapture::ScopedLogCapture() : previous_(qInstallMessageHandler(captureMessage))
{
    // Each capture starts empty. A nested capture would therefore also wipe what the outer one had
    // collected.
    capturedMessages.clear();
}

ScopedLogCapture::~ScopedLogCapture()
{
    // The list is left filled; it is emptied when the next capture begins. Nested captures must
    // end in reverse order, or the wrong handler stays installed.
    qInstallMessageHandler(previous_);
}

const QStringList& ScopedLogCapture::messages()
{
    return capturedMessages;
}

namespace {

TEST(WidgetKey, SplitsAtTheFirstColonOnly)
{
    struct Case {
        QString key;
        bool hasKind;
        QString kind;
        QString argument;
        QString keyPath;
    };
    // The kind ends at the first colon, so the one in "lib:" stays in the argument. The key path
    // is the argument up to the first bar: "parameter1.value|a;b|c" gives "parameter1.value".
    // hasKind tells a key without a colon from one whose kind is empty, as in ":empty".
    const Case cases[] = {
        {"Label:lib:SetVarAction.with", true, "Label", "lib:SetVarAction.with", "lib:SetVarAction.with"},
        {"TextField:parameter1.value", true, "TextField", "parameter1.value", "parameter1.value"},
        {"Button:parameter1.value|a;b|c", true, "Button", "parameter1.value|a;b|c", "parameter1.value"},
        {"Button:parameter2.value", true, "Button", "parameter2.value", "parameter2.value"},
        {"NoColon", false, "", "", ""},
        {":empty", true, "", "empty", "empty"},
    };
    for (const Case& c : cases) {
        const QBWidgetKey key(c.key);
        EXPECT_EQ(key.hasKind(), c.hasKind) << c.key.toStdString();
        EXPECT_EQ(key.kind(), c.kind) << c.key.toStdString();
        EXPECT_EQ(key.argument(), c.argument) << c.key.toStdString();
        EXPECT_EQ(key.keyPath(), c.keyPath) << c.key.toStdString();
    }
}

// Builds an expected menu entry in the shape menuItems() returns, so whole lists can be compared
// at once.
QVariantMap item(const QString& title, const QString& value)
{
    return {{"title", title}, {"value", value}};
}

TEST(WidgetKey, MenuSourceItemsAreLocalizedTitleAndLastPieceAsValue)
{
    ScopedApplicationStrings strings(QStringLiteral("\"ActionKeyPath.memo\" = \"Memo\";\n"));
    // Bars separate the items and semicolons the pieces of an item. "a;b;c" gives title "a" and
    // value "c", "plain" serves as both, and "Unknown.key" stays as its own title because no table
    // has it.
    const QBWidgetKey key(QStringLiteral("Button:parameter1.value|lib:SimpleAction.var;var|ActionKeyPath.memo;memo"
                                         "|plain|a;b;c|Unknown.key;x"));
    const QVariantList expected{item("to the variable", "var"), item("Memo", "memo"), item("plain", "plain"),
                                item("a", "c"), item("Unknown.key", "x")};
    EXPECT_EQ(key.menuItems(), expected);
    // A button key without a menu source has no items.
    EXPECT_TRUE(QBWidgetKey(QStringLiteral("Button:parameter2.value")).menuItems().isEmpty());
    // The pattern is repeated for each name, and both %1 and %2 take that same name.
    EXPECT_EQ(qbMenuSource(QStringLiteral("|lib:SimpleAction.%1;%2"), {"value", "keyPath"}),
              QStringLiteral("|lib:SimpleAction.value;value|lib:SimpleAction.keyPath;keyPath"));
}

TEST(Template, IdentifierAndTitle)
{
    ScopedApplicationStrings strings(QStringLiteral("\"payee\" = \"Payee\";\n"));
    EXPECT_EQ(QBTemplate(QStringLiteral("payee")).ID(), QStringLiteral("QBTemplate.payee"));
    EXPECT_EQ(QBTemplate(QStringLiteral("payee")).title(), QStringLiteral("Payee"));
    // The table has no entry for "memo", so the title falls back to the identifier.
    EXPECT_EQ(QBTemplate(QStringLiteral("memo")).title(), QStringLiteral("memo"));
}

TEST(Template, ControlsMadeFromKeys)
{
    struct Case {
        QString key;
        bool made;
        QBTemplateWidget::Kind kind;
        QBTemplateWidget::Control control;
        bool formatted;
    };
    // Labels and fields share the text field control and differ in kind. Number and percentage
    // fields get a formatter, while dates and durations have controls of their own. In rows that
    // make no control, the remaining columns are not looked at.
    const Case cases[] = {
        {"Label:lib:SetVarAction.with", true, QBTemplateWidget::Label, QBTemplateWidget::Control::TextField, false},
        {"TextField:payee", true, QBTemplateWidget::Field, QBTemplateWidget::Control::TextField, false},
        {"NumberField:amount", true, QBTemplateWidget::Field, QBTemplateWidget::Control::TextField, true},
        {"PercentageField:amount", true, QBTemplateWidget::Field, QBTemplateWidget::Control::TextField, true},
        {"DateField:amount", true, QBTemplateWidget::Field, QBTemplateWidget::Control::DateField, false},
        {"DurationField:amount", true, QBTemplateWidget::Field, QBTemplateWidget::Control::DurationField, false},
        {"Button:payee|a;a", true, QBTemplateWidget::PopUp, QBTemplateWidget::Control::PopUpButton, false},
        {"Button:payee", true, QBTemplateWidget::PopUp, QBTemplateWidget::Control::PopUpButton, false},
        {"ColorField:payee", false, {}, {}, false},
        {"Slider:payee", false, {}, {}, false},
        {"widget", false, {}, {}, false},
    };
    const QBTemplate owner(QStringLiteral("t"));
    TemplateTarget target;
    for (const Case& c : cases) {
        const QBTemplateWidgetPointer widget = owner.createWidgetForKey(c.key, &target);
        ASSERT_EQ(bool(widget), c.made) << c.key.toStdString();
        if (!widget)
            continue;
        EXPECT_EQ(widget->kind(), c.kind) << c.key.toStdString();
        EXPECT_EQ(widget->control(), c.control) << c.key.toStdString();
        EXPECT_EQ(widget->formatter() != nullptr, c.formatted) << c.key.toStdString();
    }
    // With "lib:" the text comes from the library's strings; a text found nowhere is shown as its
    // key.
    EXPECT_EQ(owner.createWidgetForKey(QStringLiteral("Label:lib:SetVarAction.with"), &target)->text(), QStringLiteral("with"));
    EXPECT_EQ(owner.createWidgetForKey(QStringLiteral("Label:No.text"), &target)->text(), QStringLiteral("No.text"));
}

// A template whose active keys are set by the test; counts its updates.
class KeysTemplate : public QBTemplate {
public:
    using QBTemplate::QBTemplate;
    // Ignores the object, so a test can change the active keys between two builds.
    QStringList activeKeysForObject(QBRuntimeObject*) const override { return keys; }
    void updateObject(QBRuntimeObject* object) const override
    {
        ++updates;
        // Copies the category at the moment of the call, which lets a test see whether the value
        // was written before the update. The cast is unchecked, so the object must be a
        // TemplateTarget.
        lastCategory = static_cast<TemplateTarget*>(object)->category();
    }
    QStringList keys;
    // Mutable because updateObject is const and still has to record its calls.
    mutable int updates = 0;
    mutable QString lastCategory;
};

TEST(Template, RebuildingReusesControlsOfKeysStillActive)
{
    KeysTemplate owner(QStringLiteral("t"));
    TemplateTarget target;
    target.setPayee(QStringLiteral("Shop"));
    // The slider key makes no control and is missing from the map. The others keep the order given
    // here: payee stays before memo, which sorting would reverse.
    owner.keys = {"Label:lib:SetVarAction.with", "TextField:payee", "Slider:payee", "TextField:memo"};
    const QBTemplateWidgetMap first = owner.widgetsForObject(&target);
    EXPECT_EQ(first.keys(), (QList<QString>{"Label:lib:SetVarAction.with", "TextField:payee", "TextField:memo"}));
    EXPECT_EQ(first["TextField:payee"]->objectValue(), QVariant("Shop"));

    target.setPayee(QStringLiteral("Bakery"));
    owner.keys = {"TextField:payee", "Button:category|a;x|b;y"};
    // Passing the first map offers its controls for reuse. The payee control is the same object,
    // refreshed from "Shop" to "Bakery", and keys no longer active are dropped.
    const QBTemplateWidgetMap second = owner.widgetsForObject(&target, &first);
    EXPECT_EQ(second.keys(), (QList<QString>{"TextField:payee", "Button:category|a;x|b;y"}));
    EXPECT_EQ(second["TextField:payee"].get(), first["TextField:payee"].get());
    EXPECT_EQ(second["TextField:payee"]->objectValue(), QVariant("Bakery"));
}

TEST(Template, ControlsWriteIntoTheRecord)
{
    KeysTemplate owner(QStringLiteral("t"));
    TemplateTarget target;
    target.setCategory(QStringLiteral("y"));
    owner.keys = {"TextField:payee", "Button:category|a;x|b;y", "Button:memo"};
    const QBTemplateWidgetMap widgets = owner.widgetsForObject(&target);

    widgets["TextField:payee"]->editField(QStringLiteral("Corner shop"));
    EXPECT_EQ(target.payee(), QStringLiteral("Corner shop"));

    QBTemplateWidget& popUp = *widgets["Button:category|a;x|b;y"];
    EXPECT_EQ(popUp.titles(), (QStringList{"a", "b"}));
    // The selection is found by value: the category "y" belongs to the second item, "b".
    EXPECT_EQ(popUp.selectedIndex(), 1);
    // The value is written before the template reshapes the record.
    popUp.chooseItemAtIndex(0);
    EXPECT_EQ(target.category(), QStringLiteral("x"));
    // The count is one after both the text edit and the choice, so editing a field does not call
    // updateObject.
    EXPECT_EQ(owner.updates, 1);
    EXPECT_EQ(owner.lastCategory, QStringLiteral("x"));

    target.setCategory(QStringLiteral("z"));
    // The record was changed directly, so the control is refreshed by hand. No item has the value
    // "z", hence no selection.
    owner.updateWidget(popUp, QStringLiteral("Button:category|a;x|b;y"), &target);
    EXPECT_EQ(popUp.selectedIndex(), -1);

    // A button without items shows nothing and chooses nothing.
    QBTemplateWidget& empty = *widgets["Button:memo"];
    EXPECT_TRUE(empty.items().isEmpty());
    empty.chooseItemAtIndex(0);
    EXPECT_EQ(owner.updates, 1);
}

TEST(Template, ControlsOutlivingTheirRecordDoNothing)
{
    KeysTemplate owner(QStringLiteral("t"));
    owner.keys = {"TextField:payee", "Button:category|a;x"};
    QBTemplateWidgetMap widgets;
    {
        // The target is destroyed at the end of this block, while the map declared outside keeps
        // its controls alive.
        TemplateTarget target;
        widgets = owner.widgetsForObject(&target);
    }
    widgets["TextField:payee"]->editField(QStringLiteral("late"));
    widgets["Button:category|a;x"]->chooseItemAtIndex(0);
    // updateObject reads from the record it is given, so it must not be called once that record is
    // gone.
    EXPECT_EQ(owner.updates, 0);
}

TEST(RegularExpressionGuard, ReplacesOrRefuses)
{
    struct Case {
        QString text;
        QString pattern;
        QString replacement;
        // No value means the replacement was refused. A pattern that merely finds nothing returns
        // the text unchanged, as "abc" with "z" does.
        std::optional<QString> expected;
    };
    // The final "!" keeps the nested repetitions below from matching, and the run of forty letters
    // can be split in exponentially many ways before the engine gives up.
    const QString hostileText = QString(40, u'a') + u'!';
    const Case cases[] = {
        {"Card 1234 paid", "\\d+", "#", QString("Card # paid")},
        {"ab AB", "a", "x", QString("xb AB")},               // case-sensitive
        {"2026-12-21", "(\\d+)-(\\d+)-(\\d+)", "$3.$2.$1", QString("21.12.2026")},
        {"price", "price", "\\$5", QString("$5")},
        {"abc", "z", "y", QString("abc")},
        {"abc", "(", "x", std::nullopt},                    // does not compile
        {"abc", "(b)", "$2", std::nullopt},                  // no such group
        {hostileText, "(a+)+$", "x", std::nullopt},          // runs out of time
        {hostileText, "(?:(a|aa)+)+b", "x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qbReplaceAllMatches(c.text, c.pattern, c.replacement), c.expected) << c.pattern.toStdString();
}

TEST(RegularExpressionGuard, ReplacementOutputIsBounded)
{
    const QString text(100000, u'a');
    // "a+" takes the whole text as one match, so five copies give 5 × 100,000 characters, which is
    // still accepted.
    const auto fiveTimes = qbReplaceAllMatches(text, QStringLiteral("a+"), QStringLiteral("$0").repeated(5));
    ASSERT_TRUE(fiveTimes);
    EXPECT_EQ(fiveTimes->size(), 500000);
    // Twenty copies pass the bound; thirty thousand must be refused just as fast.
    EXPECT_EQ(qbReplaceAllMatches(text, QStringLiteral("a+"), QStringLiteral("$0").repeated(20)), std::nullopt);
    // This would come to three billion characters, more than a 32-bit signed integer can count.
    EXPECT_EQ(qbReplaceAllMatches(text, QStringLiteral("a+"), QStringLiteral("$0").repeated(30000)), std::nullopt);
    // Many small matches add up the same way.
    EXPECT_EQ(qbReplaceAllMatches(text, QStringLiteral("a"), QStringLiteral("bbbbbbbbbbbb")), std::nullopt);
    // Two characters for each of 100,000 matches stay within the bound, while the twelve above
    // would make 1,200,000.
    EXPECT_EQ(qbReplaceAllMatches(text, QStringLiteral("a"), QStringLiteral("bb"))->size(), 200000);
    // A pattern refused for its output is not refused for the next text.
    EXPECT_EQ(qbReplaceAllMatches(QStringLiteral("aa"), QStringLiteral("a+"), QStringLiteral("$0").repeated(20))->size(), 40);
}

TEST(RegularExpressionGuard, PatternThatRanOutOfTimeIsRefusedAfterwards)
{
    // The order of the three calls matters: the pattern works, runs out of time on a long text,
    // and is then refused even for the short text it handled before. The refusal outlasts the
    // call, so a pattern used this way should not be shared with a test that needs it to work.
    const QString pattern = QStringLiteral("(b+)+$");
    EXPECT_EQ(qbReplaceAllMatches(QStringLiteral("bb"), pattern, QStringLiteral("x")), QString("x"));
    EXPECT_EQ(qbReplaceAllMatches(QString(40, u'b') + u'!', pattern, QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(qbReplaceAllMatches(QStringLiteral("bb"), pattern, QStringLiteral("x")), std::nullopt);
    // An invalid template is no reason to refuse the pattern later.
    EXPECT_EQ(qbReplaceAllMatches(QStringLiteral("cc"), QStringLiteral("c"), QStringLiteral("$9")), std::nullopt);
    EXPECT_EQ(qbReplaceAllMatches(QStringLiteral("cc"), QStringLiteral("c"), QStringLiteral("d")), QString("dd"));
}

TEST(RegularExpressionGuard, EscapedTextsMatchAndInsertLiterally)
{
    // Mixes pattern operators with "\E", which ends a quoted section in many regular expression
    // dialects, and an emoji that takes two UTF-16 units.
    const QString key = QStringLiteral("a.b(c)*[d]{2}\\E$ é😀");
    // The ending "aXb(c)" begins like the key if the dot matches any character, and must stay
    // untouched.
    const QString text = QStringLiteral("x ") + key + QStringLiteral(" aXb(c)");
    EXPECT_EQ(qbReplaceAllMatches(text, qbEscapedPattern(key), QStringLiteral("K")), QStringLiteral("x K aXb(c)"));
    // Unescaped, "$1" would refer to a group that the pattern "p" does not have.
    EXPECT_EQ(qbReplaceAllMatches(QStringLiteral("p"), QStringLiteral("p"), qbEscapedReplacementTemplate("$1 \\n")),
              QStringLiteral("$1 \\n"));
}

} // namespace
