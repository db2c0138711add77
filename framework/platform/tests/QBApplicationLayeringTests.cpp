/*
 * Scans a source tree for includes and names that cross layers and reports them as a sorted list
 * of violations. placeOf turns a path into a layer, brokenRule judges one include between two
 * places, and checkApplication and checkFramework apply this to their half of the tree. The tests
 * run the same violations function on a planted tree, a clean tree and the real sources, so a rule
 * is seen to work before its silence on the real tree counts for anything.
 */
#include "QBIncludeScan.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

// The application's layers over app/: the ledger core (accounts, transactions,
// library) includes no feature and no screen; the features (import, budgets,
// reports, securities, invoicing, export, bank, legacy) keep their screens in
// their own screens/ folder and reach no other feature's screens; model files
// draw nothing; the shell sits on top of every screen. Beneath it all the
// framework knows no application class. Each rule is shown firing on a
// planted fixture tree, and the real tree is held to all of them.
namespace {

// The last enumerator serves as the count in the planted test. A new rule belongs before it, or
// that test has to name the new last one. The order also breaks ties when violations are sorted.
enum class Rule {
    CoreIncludesFeature,
    CoreIncludesScreen,
    ModelIncludesDrawing,
    FeatureIncludesOtherFeaturesScreen,
    ScreenIncludesShell,
    FrameworkIncludesApplication,
    FrameworkNamesApplicationClass,
};

const char* describe(Rule rule)
{
    switch (rule) {
    case Rule::CoreIncludesFeature:
        return "the core includes a feature";
    case Rule::CoreIncludesScreen:
        return "the core includes a screen";
    case Rule::ModelIncludesDrawing:
        return "a model file includes a drawing header";
    case Rule::FeatureIncludesOtherFeaturesScreen:
        return "a feature includes another feature's screen";
    case Rule::ScreenIncludesShell:
        return "a screen includes the shell";
    case Rule::FrameworkIncludesApplication:
        return "the framework includes an application header";
    case Rule::FrameworkNamesApplicationClass:
        return "the framework names an application class";
    }
    return "";
}

// Where a file of app/ sits in the application's layers.
struct Place {
    // Other covers files outside app/, files directly in app/, and subsystems in neither list,
    // such as the shell.
    enum Kind { Core, Feature, Other };
    Kind kind = Other;
    QString subsystem;
    // Built with the widgets: a screens/ folder, the transaction list and editor, the shell.
    bool drawing = false;

    // Files of kind Other are not models even when they draw nothing, so the drawing rule leaves
    // them alone.
    bool isModel() const { return kind != Other && !drawing; }
};

// Takes a path relative to the tree's root, with forward slashes.
// "app/reports/screens/ZVReportView.h" gives Feature, "reports" and drawing;
// "app/reports/ZVReport.cpp" gives the same without drawing.
Place placeOf(const QString& path)
{
    static const QSet<QString> core{QStringLiteral("accounts"), QStringLiteral("transactions"), QStringLiteral("library")};
    static const QSet<QString> features{QStringLiteral("import"),     QStringLiteral("budgets"),
                                        QStringLiteral("reports"),    QStringLiteral("securities"),
                                        QStringLiteral("invoicing"),  QStringLiteral("export"),
                                        QStringLiteral("bank"),       QStringLiteral("legacy")};
    static const QSet<QString> screens{QStringLiteral("transaction-list"), QStringLiteral("transaction-editor"),
                                       QStringLiteral("shell")};
    const QStringList parts = path.split(u'/');
    Place place;
    // A path needs app, a subsystem and a file name; anything shorter or outside app/ keeps the
    // default place, which breaks no rule as the includer.
    if (parts.size() < 3 || parts.first() != QLatin1String("app"))
        return place;
    place.subsystem = parts.at(1);
    place.kind = core.contains(place.subsystem) ? Place::Core : features.contains(place.subsystem) ? Place::Feature : Place::Other;
    // Looks at the folders between subsystem and file name, at any depth. Four parts give mid(2,
    // 1), the one folder; three parts give an empty list. A file that is itself called "screens"
    // does not count.
    place.drawing = screens.contains(place.subsystem) || parts.mid(2, parts.size() - 3).contains(QStringLiteral("screens"));
    return place;
}

bool isDrawingFrameworkHeader(const QString& target)
{
    // Folder names directly below framework/: "framework/controls/QBPopUpButton.h" matches through
    // "controls". A new framework folder that draws has to be added here for the model rule to see
    // it.
    static const QSet<QString> drawing{QStringLiteral("window"), QStringLiteral("controls"), QStringLiteral("document"),
                                       QStringLiteral("editors")};
    return target.startsWith(QStringLiteral("framework/")) && drawing.contains(target.section(u'/', 1, 1));
}

// The first rule an include of an app/ file breaks, if any.
std::optional<Rule> brokenRule(const Place& from, const QBSourceInclude& include)
{
    // An include with a header name is judged solely by whether it is a widget header; the checks
    // on target further down are for the project's own files.
    if (!include.header.isEmpty())
        return from.isModel() && QBIncludeScan::isWidgetHeader(include.header) ? std::optional(Rule::ModelIncludesDrawing)
                                                                                : std::nullopt;
    if (from.isModel() && isDrawingFrameworkHeader(include.target))
        return Rule::ModelIncludesDrawing;
    if (!include.target.startsWith(QStringLiteral("app/")))
        return std::nullopt;
    const Place to = placeOf(include.target);
    const bool coreModel = from.kind == Place::Core && from.isModel();
    // The order decides which rule is reported, since one include yields at most one. A core model
    // including a budgets screen breaks both core rules and is reported as including a feature.
    if (coreModel && to.kind == Place::Feature)
        return Rule::CoreIncludesFeature;
    if (coreModel && to.drawing)
        return Rule::CoreIncludesScreen;
    // Applies to a feature's models and screens alike. It comes before the general model check so
    // that a model reaching into another feature's screens gets this more specific rule.
    if (from.kind == Place::Feature && to.kind == Place::Feature && to.subsystem != from.subsystem && to.drawing)
        return Rule::FeatureIncludesOtherFeaturesScreen;
    // Core models have returned by now if the target draws, so this catches feature models,
    // including those that include a screen of their own feature, the transaction list or the
    // shell.
    if (from.isModel() && to.drawing)
        return Rule::ModelIncludesDrawing;
    // Reached by screens, since a model including the shell has already been caught as including
    // something that draws. Files of the shell may include each other.
    if (from.drawing && from.subsystem != QLatin1String("shell") && to.subsystem == QLatin1String("shell"))
        return Rule::ScreenIncludesShell;
    return std::nullopt;
}

struct Violation {
    QString file;
    // The include as written, or the application name the framework uses.
    QString what;
    Rule rule;

    // Compares all three fields, so two lists with the same violations sort into the same sequence
    // and can be compared as text.
    bool operator<(const Violation& other) const
    {
        return std::tie(file, what, rule) < std::tie(other.file, other.what, other.rule);
    }
};

void checkApplication(const QBIncludeScan& scan, QList<Violation>& found)
{
    for (const QString& file : scan.sourceFiles(QStringLiteral("app"))) {
        const Place from = placeOf(file);
        for (const QBSourceInclude& include : scan.includes(file))
            if (const std::optional<Rule> rule = brokenRule(from, include))
                found.append({file, include.line, *rule});
    }
}

// Comments may use application classes as examples; code and strings may not
// (includes are told apart above).
void checkFramework(const QBIncludeScan& scan, QList<Violation>& found)
{
    // Include lines are blanked before the search for names. Otherwise an include of
    // "library/ZVLibrary.h" would be reported a second time as the name ZVLibrary.
    static const QRegularExpression includeLine(QStringLiteral(R"(^\s*#\s*include\b.*$)"),
                                                QRegularExpression::MultilineOption);
    // Takes the whole word around ZV and a capital letter, so QBZVClient is found as well as
    // ZVClient. ZV_SOURCE_DIR does not match, as an underscore follows ZV.
    static const QRegularExpression applicationName(QStringLiteral(R"(\w*ZV[A-Z]\w*)"));
    for (const QString& file : scan.sourceFiles(QStringLiteral("framework"))) {
        for (const QBSourceInclude& include : scan.includes(file))
            if (include.target.startsWith(QStringLiteral("app/")))
                found.append({file, include.line, Rule::FrameworkIncludesApplication});
        // Starts afresh for each file: a name used ten times in one file is reported once, and
        // again for the next file that uses it.
        QSet<QString> named;
        const QString code = scan.code(file).replace(includeLine, QString());
        for (auto it = applicationName.globalMatch(code); it.hasNext();) {
            const QString name = it.next().captured();
            if (!named.contains(name)) {
                named.insert(name);
                found.append({file, name, Rule::FrameworkNamesApplicationClass});
            }
        }
    }
}

QList<Violation> violations(const QString& root)
{
    const QBIncludeScan scan(root);
    QList<Violation> found;
    checkApplication(scan, found);
    checkFramework(scan, found);
    std::sort(found.begin(), found.end());
    return found;
}

// Gives one line of text per violation, so a failed comparison shows file, include and rule. No
// violations give an empty string, which the clean tree's test compares against.
std::string listed(const QList<Violation>& violations)
{
    std::string text;
    for (const Violation& violation : violations)
        text += violation.file.toStdString() + ": " + violation.what.toStdString() + " (" + describe(violation.rule) + ")\n";
    return text;
}

const QString fixture = QStringLiteral(ZV_TEST_DATA_DIR "/layering");

TEST(ApplicationLayering, EveryRuleFiresOnItsPlantedIncludeAndNothingElseDoes)
{
    // One file per planted fault; the fixture's tests folder breaks every rule unscanned.
    const QList<Violation> planted{
        {"app/accounts/ZVLedger.cpp", "#include \"budgets/ZVBudget.h\"", Rule::CoreIncludesFeature},
        {"app/transactions/ZVTransactionList.cpp", "#include \"library/screens/ZVLibraryMenu.h\"",
         Rule::CoreIncludesScreen},
        {"app/library/ZVLibraryMenus.cpp", "#include <QMenu>", Rule::ModelIncludesDrawing},
        {"app/library/ZVPicker.h", "#include \"controls/QBPopUpButton.h\"", Rule::ModelIncludesDrawing},
        {"app/reports/ZVChart.cpp", "#include <QtWidgets/QLabel>", Rule::ModelIncludesDrawing},
        {"app/reports/ZVReport.cpp", "#include \"screens/ZVReportView.h\"", Rule::ModelIncludesDrawing},
        {"app/reports/screens/ZVReportView.h", "#include \"budgets/screens/ZVBudgetView.h\"",
         Rule::FeatureIncludesOtherFeaturesScreen},
        {"app/budgets/screens/ZVBudgetView.h", "#include \"shell/ZVDocument.h\"", Rule::ScreenIncludesShell},
        {"app/library/screens/ZVLibraryMenu.h", "#include \"../../shell/ZVDocument.h\"", Rule::ScreenIncludesShell},
        {"app/transaction-editor/ZVTransactionEditor.cpp", "#include \"shell/ZVDocument.h\"",
         Rule::ScreenIncludesShell},
        {"framework/sync/QBQueue.cpp", "#include \"library/ZVLibrary.h\"", Rule::FrameworkIncludesApplication},
        {"framework/store/QBResultSet.cpp", "QBZVClient", Rule::FrameworkNamesApplicationClass},
        {"framework/store/QBResultSet.cpp", "ZVClient", Rule::FrameworkNamesApplicationClass},
    };
    // The planted list is grouped by rule for reading, while violations returns its result sorted,
    // so the copy is sorted the same way before comparing.
    QList<Violation> expected = planted;
    std::sort(expected.begin(), expected.end());
    const QList<Violation> found = violations(fixture + QStringLiteral("/planted"));
    EXPECT_EQ(listed(found), listed(expected));

    std::set<Rule> shown;
    for (const Violation& violation : planted)
        shown.insert(violation.rule);
    // Enumerators count from 0, so the last one plus 1 is the number of rules, 7 here. Adding a
    // rule ahead of the last without planting a case for it makes this fail.
    EXPECT_EQ(shown.size(), size_t(Rule::FrameworkNamesApplicationClass) + 1) << "a rule without a planted case";
}

TEST(ApplicationLayering, ACleanTreeBreaksNoRule)
{
    EXPECT_EQ(listed(violations(fixture + QStringLiteral("/clean"))), "");
}

TEST(ApplicationLayering, TheSourceTreeBreaksNoRule)
{
    // Without a list of widget headers, a model's include of QMenu could pass unnoticed and the
    // test would succeed for the wrong reason, so it stops here first.
    ASSERT_TRUE(QBIncludeScan::widgetHeaders().contains(QStringLiteral("QMenu"))) << "Qt Widgets' headers not found";
    // Adds a separate failure per violation, so one run shows them all.
    for (const Violation& violation : violations(QStringLiteral(ZV_SOURCE_DIR)))
        ADD_FAILURE() << violation.file.toStdString() << ": " << violation.what.toStdString() << " ("
                      << describe(violation.rule) << ")";
}

} // namespace
