/*
 * Checks the template engine by rendering small templates against one fixed set of variables and
 * comparing both the text and the reported errors. A helper builds a fresh engine per render, so
 * no state passes from one case to the next, and gathers what the error handler receives. Two
 * table tests cover correct templates and faulty ones, where rendering carries on past the fault.
 * Two more push nesting, output size and step count over their limits, where rendering has to
 * stop.
 */
#include <gtest/gtest.h>

#include <QDateTime>


#include "invoicing/ZVTemplateEngine.h"
#include "platform/QBDecimal.h"

namespace {

// What one render produced. The errors are kept as their full localized descriptions, position
// included, so that a test can compare them as plain strings.
struct Rendered {
    QString text;
    QStringList errors;
    bool stopped = false;
};

// Renders with an engine of its own. The handler has to be installed before processTemplate,
// because errors are reported through it while the template is being processed.
Rendered render(const QString& text, const QVariantMap& variables = {})
{
    Rendered result;
    ZVTemplateEngine engine;
    engine.setErrorHandler([&result](const ZVTemplateError& error, bool continuing) {
        result.errors.append(error.localizedDescription());
        // Once set, the flag stays set: a later error reported with continuing true cannot hide an
        // earlier stop.
        result.stopped = result.stopped || !continuing;
    });
    result.text = engine.processTemplate(text, variables);
    return result;
}

// The variables shared by the table tests. The name is raw text with characters that HTML escapes,
// while safeName and company.name are escaped already and marked as such, so a second escaping
// would show up as "&amp;lt;".
QVariantMap sample()
{
    return {
        {"name", "A&B <Ltd>"},
        {"safeName", ZVTemplateEngine::safeText("&lt;b&gt;")},
        {"company", QVariantMap{{"name", ZVTemplateEngine::safeText("Acme &amp; Co")}, {"city", "Paris"}}},
        {"items", QVariantList{QVariantMap{{"title", "One"}, {"free", false}}, QVariantMap{{"title", "Two"}, {"free", true}}}},
        {"empty", QVariantList{}},
        {"emptyMap", QVariantMap{}},
        {"zero", 0},
        {"one", 1},
        {"no", false},
        {"blank", ""},
        {"quantity", QVariant::fromValue(QBDecimal::fromString(u"1234.5"))},
        {"rate", 0.25},
        {"date", QDateTime(QDate(2026, 2, 3), QTime(0, 0), Qt::UTC)},
    };
}

TEST(ZVTemplateEngineTest, RendersVariablesBlocksAndFilters)
{
    // Each row must render without an error. The rows fix that a missing path gives empty text,
    // that zero, false, blank text, an empty list, an empty map and a missing variable count as
    // false, and that a loop variable hides an outer one just inside its loop: name is an item
    // during the loop and "A&B <Ltd>" again after it.
    const struct {
        const char* text;
        const char* output;
    } cases[] = {
        {"", ""},
        {"plain { text }", "plain { text }"},
        {"{{ name }}", "A&amp;B &lt;Ltd&gt;"},
        {"{{name}}|{{ safeName }}", "A&amp;B &lt;Ltd&gt;|&lt;b&gt;"},
        {"{{ company.name }} in {{ company.city }}", "Acme &amp; Co in Paris"},
        {"{{ name|safe }}", "A&B <Ltd>"},
        {"[{{ missing }}][{{ company.missing.deeper }}][{{ name.length }}]", "[][][]"},
        {"{% for item in items %}<{{ item.title }}>{% endfor %}", "<One><Two>"},
        {"{% for item in items %}{% if item.free %}free{% else %}{{ item.title }}{% endif %};{% endfor %}", "One;free;"},
        {"{% for item in missing %}x{% endfor %}{% for item in empty %}x{% endfor %}", ""},
        {"{% if zero %}a{% endif %}{% if no %}b{% endif %}{% if blank %}c{% endif %}{% if empty %}d{% endif %}"
         "{% if emptyMap %}e{% endif %}{% if missing %}f{% endif %}",
         ""},
        {"{% if one %}a{% endif %}{% if name %}b{% endif %}{% if items %}c{% endif %}{% if company %}d{% endif %}", "abcd"},
        {"{% if not missing %}absent{% else %}present{% endif %}", "absent"},
        {"{% for a in items %}{% for b in items %}{{ a.title }}{{ b.title }} {% endfor %}{% endfor %}",
         "OneOne OneTwo TwoOne TwoTwo "},
        {"{% for name in items %}{{ name.title }}{% endfor %}{{ name }}", "OneTwoA&amp;B &lt;Ltd&gt;"},
        {"{{ quantity }} {{ rate }} {{ one }}", "1234.5 0.25 1"},
        {"{{ date|date:\"yyyy-MM-dd\" }} {{ date|date:\"d MMM y\" }}", "2026-02-03 3 Feb 2026"},
        {"{{ date }}|{{ date|date }}", "2/3/26|2/3/26"},
        {"{{ name|safe|date:\"y\" }}", "A&B <Ltd>"},
    };
    for (const auto& test : cases) {
        const Rendered rendered = render(QString::fromUtf8(test.text), sample());
        // The template is streamed into the message because the loop would otherwise not tell
        // which row failed.
        EXPECT_EQ(rendered.text, QString::fromUtf8(test.output)) << test.text;
        EXPECT_TRUE(rendered.errors.isEmpty()) << test.text << ": " << rendered.errors.join(u'\n').toStdString();
    }
}

TEST(ZVTemplateEngineTest, ErrorsAreLocatedAndTheOutputStaysDefined)
{
    // Each row holds one fault. Lines and columns count from 1 and point at the start of the tag:
    // in "{% if one %}a{% endfor %}" the first tag takes 12 characters and the letter one, so the
    // stray tag is at column 14. An unclosed block still renders its body, and an unknown filter
    // passes the value through with its usual escaping.
    const struct {
        const char* text;
        const char* output;
        const char* error;
    } cases[] = {
        {"a{% for item in items %}{{ item.title }}", "aOneTwo", "line 1, column 2: Unclosed block \"for\""},
        {"a\n {% if one %}b", "a\n b", "line 2, column 2: Unclosed block \"if\""},
        {"x{% endif %}y", "xy", "line 1, column 2: Unexpected \"endif\""},
        {"{% if one %}a{% endfor %}b{% endif %}", "ab", "line 1, column 14: Unexpected \"endfor\""},
        {"{% else %}", "", "line 1, column 1: Unexpected \"else\""},
        {"a{% include \"/etc/passwd\" %}b", "ab", "line 1, column 2: Unknown statement \"include\""},
        {"{% %}", "", "line 1, column 1: Unknown statement \"\""},
        {"{{ name|upper }}", "A&amp;B &lt;Ltd&gt;", "line 1, column 1: Unknown filter \"upper\""},
        {"{% for x in name %}y{% endfor %}z", "z", "line 1, column 1: \"name\" is not a list"},
        {"{{ 1 + 2 }}", "", "line 1, column 1: Invalid expression \"1 + 2\""},
        {"{% if one == 1 %}a{% endif %}", "", "line 1, column 1: Invalid statement \"if one == 1\""},
        {"{% for x items %}a{% endfor %}", "", "line 1, column 1: Invalid statement \"for x items\""},
        {"ab{{ name", "ab{{ name", "line 1, column 3: Unclosed tag"},
        {"{% if one %}a{% else %}b{% else %}c{% endif %}", "a", "line 1, column 25: Unexpected \"else\""},
    };
    for (const auto& test : cases) {
        const Rendered rendered = render(QString::fromUtf8(test.text), sample());
        EXPECT_EQ(rendered.text, QString::fromUtf8(test.output)) << test.text;
        // Comparing the whole list also proves that the fault is reported once, with no follow-up
        // errors.
        EXPECT_EQ(rendered.errors, QStringList{QString::fromUtf8(test.error)}) << test.text;
        // These faults are recoverable, so the handler must have been told that processing
        // continues.
        EXPECT_FALSE(rendered.stopped) << test.text;
    }
}

TEST(ZVTemplateEngineTest, NestingBeyondTheDepthStopsThere)
{
    QString text;
    // Opens exactly as many blocks as the limit permits. The same text with one more block in
    // front is then the smallest input that must be refused.
    for (int i = 0; i < ZVTemplateEngine::MaxDepth; ++i)
        text += QStringLiteral("{% if one %}");
    text += QStringLiteral("deep");
    const Rendered allowed = render(text + QStringLiteral("{% endif %}").repeated(ZVTemplateEngine::MaxDepth), sample());
    EXPECT_EQ(allowed.text, "deep");
    EXPECT_TRUE(allowed.errors.isEmpty());
    const Rendered refused = render(QStringLiteral("{% if one %}") + text + QStringLiteral("tail"), sample());
    EXPECT_TRUE(refused.stopped);
    // Each opening tag is 12 characters long, so 64 of them fill columns 1 to 768 and the 65th,
    // the first one too deep, starts at column 769.
    EXPECT_EQ(refused.errors.first(), "line 1, column 769: Blocks nested deeper than 64");
    // The stop comes before "deep" is reached, and neither it nor "tail" may appear in the output.
    EXPECT_EQ(refused.text, "");
}

TEST(ZVTemplateEngineTest, OutputAndWorkAreBounded)
{
    QVariantList many;
    for (int i = 0; i < 3000; ++i)
        many.append(i);
    // The loop asks for 3000 times 8192 characters, about 24.6 million, and the output is expected
    // to be cut at exactly MaxOutput.
    const QVariantMap variables{{"many", many}, {"text", QString(8192, u'x')}};
    const Rendered large = render(QStringLiteral("{% for a in many %}{{ text }}{% endfor %}"), variables);
    EXPECT_EQ(large.text.size(), ZVTemplateEngine::MaxOutput);
    EXPECT_TRUE(large.stopped);
    // Three nested loops over 3000 values make 27 billion rounds that write nothing, so the output
    // limit cannot end them and the step limit has to.
    const Rendered busy = render(
        QStringLiteral("{% for a in many %}{% for b in many %}{% for c in many %}{% endfor %}{% endfor %}{% endfor %}"),
        variables);
    EXPECT_TRUE(busy.stopped);
    EXPECT_EQ(busy.errors.last(), "line 1, column 1: The template takes too many steps");
}

} // namespace
