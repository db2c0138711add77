/*
 * Renders a list of templates with both the engine and Jinja2 and expects the same text from each.
 * The variables are converted to JSON and sent with the templates to a Python process, which
 * renders them all in one run and prints the results in the same order. The engine then renders
 * each template from the original variables and must report no error. The test is skipped where
 * Python or Jinja2 is not installed.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "invoicing/ZVTemplateEngine.h"

// The engine against Jinja2 (autoescape on, safe texts as markup) on the
// subset both share: values without quotes or line breaks, where the two
// escapers agree.
namespace {

// Reads the input from stdin and prints one JSON list of results. An object with the key
// "__safe__" becomes markup, which Jinja2 doesn't escape again. Jinja2 drops a final line break by
// default, so keep_trailing_newline is needed for the last template to match.
const char* const JinjaRunner = R"(
import json, sys
import jinja2, markupsafe
def value(v):
    if isinstance(v, dict):
        if '__safe__' in v:
            return markupsafe.Markup(v['__safe__'])
        return {k: value(x) for k, x in v.items()}
    if isinstance(v, list):
        return [value(x) for x in v]
    return v
data = json.load(sys.stdin)
env = jinja2.Environment(autoescape=True, keep_trailing_newline=True)
variables = value(data['variables'])
print(json.dumps([env.from_string(t).render(**variables) for t in data['templates']]))
)";

// Maps and lists are walked by hand, because a safe text may sit at any depth and has to become
// the marked object the script looks for.
QJsonValue toJson(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<ZVTemplateSafeText>())
        return QJsonObject{{"__safe__", value.value<ZVTemplateSafeText>().text}};
    if (value.typeId() == QMetaType::QVariantMap) {
        QJsonObject object;
        // Kept in a variable because toMap returns a new map at each call, and both iterators must
        // come from the same one.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QJsonArray array;
        for (const QVariant& element : value.toList())
            array.append(toJson(element));
        return array;
    }
    return QJsonValue::fromVariant(value);
}

TEST(ZVTemplateEngineJinjaTest, BothEnginesRenderTheSharedSubsetAlike)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo::exists(python))
        GTEST_SKIP() << "no /usr/bin/python3";
    QProcess probe;
    // Importing the module is the real check: Python may be there without Jinja2, and then the
    // exit code is not zero.
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import jinja2")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-jinja2 is not installed (scripts/deps.sh installs it)";

    // Covers plain and safe texts side by side, nested ones included, and the values that count as
    // false: 0, an empty text, list or map. The second item has no amount, so a key is also
    // missing inside a loop.
    const QVariantMap variables{
        {"name", "A&B <Ltd> > 3"},
        {"markup", ZVTemplateEngine::safeText("<b>bold</b> &amp;")},
        {"company", QVariantMap{{"name", ZVTemplateEngine::safeText("Acme &amp; Co")}, {"city", "Paris & Lyon"}}},
        {"items", QVariantList{QVariantMap{{"title", "One <1>"}, {"free", 0}, {"amount", "€10.00"}},
                               QVariantMap{{"title", ZVTemplateEngine::safeText("Two &lt;2&gt;")}, {"free", 1}}}},
        {"empty", QVariantList{}},
        {"emptyMap", QVariantMap{}},
        {"zero", 0},
        {"count", 42},
        {"blank", ""},
    };
    // Missing values must render as nothing and count as false. In the template looping over
    // "name", the loop variable hides the outer one only until the loop ends.
    const QStringList templates{
        "",
        "plain text & <tags> stay",
        "{{ name }}",
        "{{ markup }}|{{ name|safe }}",
        "{{ company.name }} / {{ company.city }}",
        "[{{ missing }}][{{ company.missing }}]",
        "{% for item in items %}<li>{{ item.title }} {{ item.amount }}</li>{% endfor %}",
        "{% for item in items %}{% if item.free %}free{% else %}paid{% endif %},{% endfor %}",
        "{% if zero %}a{% endif %}{% if blank %}b{% endif %}{% if empty %}c{% endif %}{% if emptyMap %}d{% endif %}"
        "{% if missing %}e{% endif %}",
        "{% if count %}a{% endif %}{% if name %}b{% endif %}{% if items %}c{% endif %}{% if company %}d{% endif %}",
        "{% if not missing %}absent{% endif %}{% if not count %}none{% else %}{{ count }}{% endif %}",
        "{% for a in items %}{% for b in items %}{{ a.title }}+{{ b.title }};{% endfor %}{% endfor %}",
        "{% for name in items %}{{ name.title }}{% endfor %}{{ name }}",
        "{% for item in empty %}never{% endfor %}after",
        "line one\n{% if count %}\n  {{ count }}\n{% endif %}\nend\n",
    };

    QJsonArray templateArray;
    for (const QString& text : templates)
        templateArray.append(text);
    const QJsonObject input{{"variables", toJson(variables)}, {"templates", templateArray}};
    QProcess jinja;
    jinja.start(python, {QStringLiteral("-c"), QString::fromUtf8(JinjaRunner)});
    ASSERT_TRUE(jinja.waitForStarted(30000));
    jinja.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // The script reads until the end of its input, so without closing the channel it would wait
    // until the timeout.
    jinja.closeWriteChannel();
    ASSERT_TRUE(jinja.waitForFinished(60000));
    ASSERT_EQ(jinja.exitCode(), 0) << jinja.readAllStandardError().toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(jinja.readAllStandardOutput()).array();
    // Output that can't be parsed gives an empty array; stopping here keeps the loop from
    // comparing against results that don't exist.
    ASSERT_EQ(expected.size(), templates.size());
    for (qsizetype i = 0; i < templates.size(); ++i) {
        // A new engine for each template, so that the errors and settings of one can't reach the
        // next.
        ZVTemplateEngine engine;
        QStringList errors;
        engine.setErrorHandler([&errors](const ZVTemplateError& error, bool) { errors.append(error.localizedDescription()); });
        EXPECT_EQ(engine.processTemplate(templates[i], variables), expected[i].toString()) << templates[i].toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
}

} // namespace
