/*
 * Drives the CSV import controller through its real widgets and checks what it reads, shows, hands
 * over and saves. The fixture builds controllers whose completion handler copies its arguments
 * into a shared result, so a test can inspect them after the controller is gone. A full import
 * runs in a fixed order: the open panel is shown, settings are chosen, a path is confirmed, and
 * the mapping alert is answered. Controllers in a test share one autosave name, so settings saved
 * by one are the starting point of the next. The remaining tests call openFile or mappingView
 * directly, without any panel.
 */
#include "ZVTestEnvironment.h"

#include <gtest/gtest.h>

#include "controls/QBAlert.h"
#include "controls/QBPopUpButton.h"
#include "controls/QBTextField.h"
#include "editors/QBCSVImportController.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"
#include "platform/QBUserDefaults.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Sep = QBCharacterSeparator;

// Holds the last answer of a completion handler and the number of answers so far.
// guessesSeparators starts as true, so a test that expects false can pass only if the handler
// really wrote the field.
struct Completion {
    int calls = 0;
    bool gotRows = false;
    QVariantList rows;
    QVariantMap mapping;
    QString dateFormat;
    bool guessesSeparators = true;
    QString decimal;
    QString grouping;
};

// Handlers made here capture the fixture and write into its result, so a controller must not
// outlive the fixture. The tests meet this by holding controllers in local variables.
class CSVImportControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // The settings live in the shared standard defaults, not in the temporary folder. Without this
    // removal, the separator or mapping saved by one test would become the starting state of the
    // next.
    void TearDown() override
    {
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBCSVImportController::settingsKey(name));
    }

    // Builds a controller with two key paths and the common autosave name, then loads its view.
    // Settings that a test wants restored must be in the defaults before this call.
    std::unique_ptr<QBCSVImportController> makeController(bool dates = true, bool numbers = true)
    {
        auto controller = std::make_unique<QBCSVImportController>(
            [this](QBCSVImportController*, const QVariantList* rows, const QVariantMap* mapping,
                   const QBDateFormatter* dates, const QBNumberFormatter* numbers) {
                // Counted ahead of the null check, so a cancelled import counts as an answer too.
                // The cancel test depends on this to see exactly one call.
                ++result.calls;
                result.gotRows = rows != nullptr;
                // The four pointers must be null together or set together. The single check of
                // rows below relies on that before it dereferences the other three.
                EXPECT_EQ(rows == nullptr, mapping == nullptr);
                EXPECT_EQ(rows == nullptr, dates == nullptr);
                EXPECT_EQ(rows == nullptr, numbers == nullptr);
                if (!rows)
                    return;
                // Values are copied out because the confirmed import test reads them after the
                // controller has been destroyed.
                result.rows = *rows;
                result.mapping = *mapping;
                result.dateFormat = dates->dateFormat();
                result.guessesSeparators = numbers->guessesSeparators();
                result.decimal = numbers->decimalSeparator();
                result.grouping = numbers->groupingSeparator();
            });
        controller->setHasDates(dates);
        controller->setHasNumbers(numbers);
        // The order matters to the mapping tests: the first pop-up of the mapping view belongs to
        // "date" and the second to "amount".
        controller->setKeyPaths({QStringLiteral("date"), QStringLiteral("amount")});
        controller->setAutosaveName(name);
        controller->view();
        return controller;
    }

    // Opening with WriteOnly truncates, so a table of cases can reuse one file name. No text mode
    // is set, so CR and LF bytes reach the disk unchanged. The file is flushed and closed when it
    // goes out of scope, before the caller uses the path.
    QString writeFile(const QString& fileName, const QByteArray& bytes)
    {
        const QString path = folder.filePath(fileName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Finds the item by the constant name stored in its data, not by its visible title, and emits
    // the menu's own signal so that connected slots run as for a user's pick. An empty name
    // matches an item without data, which is how the tests clear a separator. A name that is not
    // found fails the test but does not stop it.
    static void choose(QBPopUpButton* button, const QString& constantName)
    {
        for (qsizetype index = 0; index < button->numberOfItems(); ++index) {
            if (button->itemAtIndex(index)->data().toString() == constantName) {
                button->itemsMenu()->triggered(button->itemAtIndex(index));
                return;
            }
        }
        ADD_FAILURE() << "no item " << constantName.toStdString();
    }

    static QVariantMap savedSettings(const QString& autosaveName)
    {
        return QBUserDefaults::standardUserDefaults()->dictionaryForKey(QBCSVImportController::settingsKey(autosaveName));
    }

    // Answers the open panel with the file and OK; the mapping alert then shows.
    static void confirmOpenPanel(QBCSVImportController& controller, const QString& path)
    {
        // A fatal assertion leaves just this helper, not the calling test, so callers still check
        // mappingAlert() themselves where they need it.
        QDialog* panel = controller.openPanel();
        ASSERT_NE(panel, nullptr);
        panel->findChild<QLineEdit*>(QStringLiteral("QBCSVImportControllerPath"))->setText(path);
        panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // Runs pending events before the caller asks for the mapping alert.
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    // Shared by each controller that makeController builds, which lets a second controller in the
    // same test pick up what the first one saved.
    const QString name = QStringLiteral("Tests");
    Completion result;
    QWidget window;
};

TEST_F(CSVImportControllerTest, opensOnTheDefaultsAndHidesUnusedRowsWithoutGaps)
{
    // Both flags are off, so the date row and the two separator rows must be hidden while the
    // other settings keep their defaults.
    const auto controller = makeController(false, false);
    EXPECT_EQ(controller->selectedEncoding(), QBStringEncoding::UTF8StringEncoding());
    EXPECT_EQ(controller->selectedSeparator(), Sep::semicolonSeparator());
    EXPECT_EQ(controller->firstLineField()->stringValue(), "1");
    EXPECT_EQ(controller->dateFormatField()->stringValue(), "MM/dd/yyyy");
    EXPECT_EQ(controller->selectedDecimalSeparator(), nullptr);
    EXPECT_EQ(controller->selectedGroupingSeparator(), nullptr);
    EXPECT_FALSE(controller->hasHeaderButton()->isChecked());
    EXPECT_EQ(controller->encodingButton()->numberOfItems(), QBStringEncoding::constants().size());

    auto* layout = controller->view()->findChild<QFormLayout*>();
    EXPECT_FALSE(layout->isRowVisible(controller->dateFormatField()));
    EXPECT_FALSE(layout->isRowVisible(controller->decimalSeparatorButton()));
    EXPECT_FALSE(layout->isRowVisible(controller->groupingSeparatorButton()));
    const auto dates = makeController(true, false);
    const auto both = makeController(true, true);
    // Turning on dates shows one more row, and turning on numbers shows two more. If the heights
    // were 100 without rows and 130 with dates, both together should give about 190, since 190 -
    // 130 = 2 * 30. Space reserved for hidden rows would make the heights equal and fail the
    // comparisons.
    const int heightNone = controller->view()->sizeHint().height();
    const int heightDates = dates->view()->sizeHint().height();
    const int heightBoth = both->view()->sizeHint().height();
    // One shown row adds one row's height; two add twice as much: no room kept for hidden rows.
    EXPECT_GT(heightDates, heightNone);
    EXPECT_GT(heightBoth, heightDates);
    // The tolerance of 4 pixels allows for rows whose heights differ slightly.
    EXPECT_NEAR(heightBoth - heightDates, 2 * (heightDates - heightNone), 4);
}

TEST_F(CSVImportControllerTest, separatorPopUpsKeepEachOtherFilledButNeverEqual)
{
    // One pick in one pop-up: decimalFirst says which of the two is used, and expectedOther is
    // what the untouched one must show afterwards, with null meaning empty.
    struct Case {
        const char* locale;
        bool decimalFirst;
        const Sep* chosen;
        const Sep* expectedOther;
    };
    // The untouched pop-up takes the locale's own separator unless that equals the pick. In en_US
    // the decimal separator is a dot, so picking a dot for grouping leaves the decimal side empty,
    // while picking a quote lets the dot fill in.
    const Case cases[] = {
        {"en_US", true, Sep::dotSeparator(), Sep::commaSeparator()},
        {"en_US", true, Sep::commaSeparator(), nullptr}, // the locale's grouping comma would equal it
        {"de_DE", true, Sep::commaSeparator(), Sep::dotSeparator()},
        {"fr_FR", true, Sep::commaSeparator(), Sep::spaceSeparator()}, // a narrow no-break space counts as a space
        {"de_DE", false, Sep::dotSeparator(), Sep::commaSeparator()},
        {"en_US", false, Sep::dotSeparator(), nullptr},
        {"en_US", false, Sep::quoteSeparator(), Sep::dotSeparator()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.chosen->name().toStdString());
        // Set before the controller is built and held until the end of the iteration, so both the
        // construction and the pick run under the case's locale.
        ZVTestEnvironment::ScopedLocale locale(QString::fromLatin1(c.locale));
        const auto controller = makeController();
        if (c.decimalFirst) {
            choose(controller->decimalSeparatorButton(), c.chosen->name());
            EXPECT_EQ(controller->selectedDecimalSeparator(), c.chosen);
            EXPECT_EQ(controller->selectedGroupingSeparator(), c.expectedOther);
        } else {
            choose(controller->groupingSeparatorButton(), c.chosen->name());
            EXPECT_EQ(controller->selectedGroupingSeparator(), c.chosen);
            EXPECT_EQ(controller->selectedDecimalSeparator(), c.expectedOther);
        }
    }

    // Clearing one pop-up must leave the other empty as well, whatever the first pick had filled
    // in. The same is tried from the grouping side with a space.
    const auto controller = makeController();
    choose(controller->decimalSeparatorButton(), Sep::dotSeparator()->name());
    choose(controller->decimalSeparatorButton(), QString());
    EXPECT_EQ(controller->selectedGroupingSeparator(), nullptr);
    choose(controller->groupingSeparatorButton(), Sep::spaceSeparator()->name());
    choose(controller->groupingSeparatorButton(), QString());
    EXPECT_EQ(controller->selectedDecimalSeparator(), nullptr);
}

TEST_F(CSVImportControllerTest, readsTheFileAsTheSettingsSay)
{
    // firstLine is text because it is typed into a field. rows counts data rows without the
    // header, and firstField is compared only when at least one row is expected.
    struct Case {
        const char* label;
        QByteArray bytes;
        const char* firstLine;
        bool hasHeader;
        QStringList header;
        int rows;
        QString firstField;
    };
    const Case cases[] = {
        {"header, CRLF", "Date;Amount\r\n01/02/2026;12.5\r\n01/03/2026;-3\r\n", "1", true, {"Date", "Amount"}, 2,
         "01/02/2026"},
        {"no header: made names", "01/02/2026;12.5\n", "1", false, {"0 (01/02/2026)", "1 (12.5)"}, 1, "01/02/2026"},
        {"first line 3 skips physical lines through quotes", "\"a\nb\";x\nDate;Amount\n1;2\n", "3", true,
         {"Date", "Amount"}, 1, "1"},
        {"first line past the end", "Date;Amount\n1;2\n", "9", true, {}, 0, {}},
        {"empty file", "", "1", true, {}, 0, {}},
        {"header only", "Date;Amount\n", "1", true, {"Date", "Amount"}, 0, {}},
        {"CRLF in quotes reads as LF", "\"Da\r\nte\";Amount\r\n\"x\r\ny\";2\r\n", "1", true, {"Da\nte", "Amount"}, 1,
         "x\ny"},
        {"CRLF in quotes after skipped lines", "Title\r\n\"Da\r\nte\";Amount\r\n\"x\r\ny\";2\r\n", "2", true,
         {"Da\nte", "Amount"}, 1, "x\ny"},
        {"no header, CRLF in quotes", "\"x\r\ny\";2\r\n", "1", false, {"0 (x\ny)", "1 (2)"}, 1, "x\ny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto controller = makeController();
        // The fields are filled before openFile because the file is read according to the settings
        // at that moment.
        controller->firstLineField()->setStringValue(QString::fromLatin1(c.firstLine));
        controller->hasHeaderButton()->setChecked(c.hasHeader);
        QBError error;
        ASSERT_TRUE(controller->openFile(QUrl::fromLocalFile(writeFile("file.csv", c.bytes)), &error));
        EXPECT_EQ(controller->header(), c.header);
        ASSERT_EQ(controller->rows().size(), c.rows);
        if (c.rows > 0) {
            // Each row is a map keyed by header name, so the first column is looked up by its
            // name, made up or real, rather than by position.
            const QString firstColumn = controller->header().value(0);
            EXPECT_EQ(controller->rows().first().toMap().value(firstColumn).toString(), c.firstField);
        }
    }
}

TEST_F(CSVImportControllerTest, readsInTheChosenEncodingAndReportsInvalidBytes)
{
    // Byte E9 is é in Latin-1. In UTF-8 it announces a three-byte sequence, and the semicolon
    // after it cannot continue one, so the default encoding must reject the file.
    const QString path = writeFile("latin.csv", QByteArray("Caf\xE9;1\n"));
    const auto controller = makeController();
    QBError error;
    EXPECT_FALSE(controller->openFile(QUrl::fromLocalFile(path), &error));
    EXPECT_EQ(error.domain(), QBTextEncodingErrorDomain);
    EXPECT_EQ(error.code(), QBTextEncodingInvalidBytesError);

    // The same controller is used again, which shows that a failed read does not block a later one
    // with another encoding.
    controller->selectEncoding(QBStringEncoding::ISOLatin1StringEncoding());
    ASSERT_TRUE(controller->openFile(QUrl::fromLocalFile(path), &error));
    EXPECT_EQ(controller->rows().first().toMap().value(controller->header().first()).toString(), u"Café");

    EXPECT_FALSE(controller->openFile(QUrl::fromLocalFile(folder.filePath("missing.csv")), &error));
    EXPECT_FALSE(error.isNull());
}

TEST_F(CSVImportControllerTest, mappingViewOffersTheColumnsAndKeepsAbsentSavedEntries)
{
    const auto controller = makeController();
    // The mapping goes from key path to column name. "Gone" stands for a column saved from an
    // earlier file that this file lacks.
    controller->setMapping({{"date", "Date"}, {"amount", "Gone"}});
    controller->hasHeaderButton()->setChecked(true);
    ASSERT_TRUE(controller->openFile(QUrl::fromLocalFile(writeFile("f.csv", "Date;Amount\n1;2\n"))));
    // The caller owns the returned view, hence the unique_ptr. It is requested after openFile
    // because its pop-ups list the columns of the file just read.
    std::unique_ptr<QWidget> view(controller->mappingView());
    const QList<QBPopUpButton*> buttons = view->findChildren<QBPopUpButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // Three items are the empty one plus the two columns, so column n sits at index n + 1.
    EXPECT_EQ(buttons[0]->numberOfItems(), 3);
    EXPECT_EQ(buttons[0]->itemAtIndex(0)->text(), QString());
    EXPECT_EQ(buttons[0]->selectedItem()->text(), "Date");
    // "Gone" is not a column: the empty item shows, but the entry stays until the row changes.
    EXPECT_EQ(buttons[1]->indexOfSelectedItem(), 0);
    EXPECT_EQ(controller->mapping().value("amount"), "Gone");

    // A pick writes through to the mapping at once. Index 2 is "Amount", which replaces the stale
    // "Gone".
    buttons[1]->itemAtIndex(2)->trigger();
    EXPECT_EQ(controller->mapping().value("amount"), "Amount");
    // Picking the empty item removes the key altogether instead of storing an empty column name.
    buttons[0]->itemAtIndex(0)->trigger();
    EXPECT_FALSE(controller->mapping().contains("date"));

    // The direct children that are not pop-ups are the row labels, one for each key path. Their
    // widths must match although "date" and "amount" differ in length.
    const QList<QWidget*> labels = view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QList<int> labelWidths;
    for (QWidget* widget : labels) {
        if (!qobject_cast<QBPopUpButton*>(widget))
            labelWidths.append(widget->width());
    }
    ASSERT_EQ(labelWidths.size(), 2);
    EXPECT_EQ(labelWidths[0], labelWidths[1]);
}

TEST_F(CSVImportControllerTest, confirmedImportHandsOverRowsFormattersAndSavesTheSettings)
{
    // The amount is quoted because the comma is also the field separator here. Unquoted, 1.234,50
    // would split into two fields.
    const QString path = writeFile("bank.csv", "Date,Amount\n01/02/2026,\"1.234,50\"\n");
    {
        // The inner scope destroys the controller first, so the checks below rest on the copied
        // result and the saved defaults alone.
        const auto controller = makeController();
        controller->showOpenPanelInWindow(&window);
        choose(controller->separatorButton(), Sep::commaSeparator()->name());
        // The comma may serve as field separator and decimal separator at once. Only decimal and
        // grouping must differ, so the grouping is then picked explicitly instead of depending on
        // what the locale fills in.
        choose(controller->decimalSeparatorButton(), Sep::commaSeparator()->name());
        choose(controller->groupingSeparatorButton(), Sep::dotSeparator()->name());
        controller->hasHeaderButton()->setChecked(true);
        controller->dateFormatField()->setStringValue(QStringLiteral("dd/MM/yyyy"));
        confirmOpenPanel(*controller, path);
        auto* alert = qobject_cast<QBAlert*>(controller->mappingAlert());
        ASSERT_NE(alert, nullptr);
        QList<QBPopUpButton*> buttons = alert->accessoryView()->findChildren<QBPopUpButton*>();
        ASSERT_EQ(buttons.size(), 2);
        buttons[0]->itemAtIndex(1)->trigger();
        buttons[1]->itemAtIndex(2)->trigger();
        // The first button confirms the mapping, and the last one cancels it, as the cancel test
        // shows.
        alert->buttons().first()->click();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(result.calls, 1);
    ASSERT_TRUE(result.gotRows);
    ASSERT_EQ(result.rows.size(), 1);
    // Fields are handed over as the file's text. The number is not converted, and the formatter
    // passed along carries the separators needed to parse it.
    EXPECT_EQ(result.rows.first().toMap().value("Amount"), "1.234,50");
    EXPECT_EQ(result.mapping, (QVariantMap{{"date", "Date"}, {"amount", "Amount"}}));
    EXPECT_EQ(result.dateFormat, "dd/MM/yyyy");
    // Separators were chosen, so the formatter must use them instead of guessing.
    EXPECT_FALSE(result.guessesSeparators);
    EXPECT_EQ(result.decimal, ",");
    EXPECT_EQ(result.grouping, ".");

    const QVariantMap saved = savedSettings(name);
    // Encodings and separators are stored by constant name, the same names that identify the
    // pop-up items.
    EXPECT_EQ(saved.value("encoding"), "UTF8StringEncoding");
    EXPECT_EQ(saved.value("separator"), "CommaSeparator");
    EXPECT_EQ(saved.value("decimalSeparator"), "CommaSeparator");
    EXPECT_EQ(saved.value("groupingSeparator"), "DotSeparator");
    EXPECT_EQ(saved.value("hasHeader").toInt(), 1);
    EXPECT_EQ(saved.value("firstLine").toInt(), 1);
    EXPECT_EQ(saved.value("mapping").toMap().value("amount"), "Amount");

    // The next panel starts from them.
    const auto next = makeController();
    EXPECT_EQ(next->selectedSeparator(), Sep::commaSeparator());
    EXPECT_EQ(next->selectedGroupingSeparator(), Sep::dotSeparator());
    EXPECT_TRUE(next->hasHeaderButton()->isChecked());
    EXPECT_EQ(next->dateFormatField()->stringValue(), "dd/MM/yyyy");
    EXPECT_EQ(next->mapping().value("date"), "Date");
}

TEST_F(CSVImportControllerTest, cancelFailureAndDismissalAnswerNullsOnceAndSaveNothing)
{
    // Holds a single entry on purpose: a save would add the encoding, the first line and other
    // keys, and the comparison with this map would fail.
    const QVariantMap before{{"separator", "TabSeparator"}};
    QBUserDefaults::standardUserDefaults()->setObject(before, QBCSVImportController::settingsKey(name));
    const QString good = writeFile("good.csv", "a;b\n");
    // The bytes FF and FE never occur in valid UTF-8, so this file cannot be read in the default
    // encoding.
    const QString bad = writeFile("bad.csv", QByteArray("\xFF\xFE\xFD"));

    // Each act takes a controller with its panel already open and ends the import in a different
    // way.
    struct Case {
        const char* label;
        std::function<void(QBCSVImportController&)> act;
    };
    const Case cases[] = {
        {"open panel cancelled",
         [](QBCSVImportController& c) {
             c.openPanel()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
         }},
        {"unreadable bytes",
         [&](QBCSVImportController& c) {
             confirmOpenPanel(c, bad);
             // The read error arrives through the same mappingAlert() accessor as the mapping
             // itself, and closing it ends the import.
             auto* alert = qobject_cast<QBAlert*>(c.mappingAlert());
             ASSERT_NE(alert, nullptr);
             alert->buttons().first()->click();
         }},
        {"mapping cancelled",
         [&](QBCSVImportController& c) {
             confirmOpenPanel(c, good);
             qobject_cast<QBAlert*>(c.mappingAlert())->buttons().last()->click();
         }},
        {"mapping sheet dismissed",
         [&](QBCSVImportController& c) {
             confirmOpenPanel(c, good);
             qobject_cast<QBAlert*>(c.mappingAlert())->dismiss();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared for each case, since otherwise the call count would add up over the loop.
        result = {};
        {
            // The controller is destroyed before the count is checked, so an extra answer given
            // during destruction would show up as a second call.
            const auto controller = makeController();
            controller->showOpenPanelInWindow(&window);
            c.act(*controller);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(result.calls, 1);
        EXPECT_FALSE(result.gotRows);
        EXPECT_EQ(savedSettings(name), before);
    }
}

TEST_F(CSVImportControllerTest, equalSeparatorsKeepTheOpenPanelUpAndSayWhy)
{
    const auto controller = makeController();
    controller->showOpenPanelInWindow(&window);
    // Set through the select methods to reach a state where decimal and grouping are both the
    // comma, which the pop-ups are meant to prevent.
    controller->selectDecimalSeparator(Sep::commaSeparator());
    controller->selectGroupingSeparator(Sep::commaSeparator());
    confirmOpenPanel(*controller, writeFile("f.csv", "a;b\n"));
    ASSERT_NE(controller->openPanel(), nullptr);
    EXPECT_TRUE(controller->openPanel()->isVisible());
    EXPECT_FALSE(controller->openPanel()->findChild<QLabel*>(QStringLiteral("QBCSVImportControllerProblem"))->text().isEmpty());
    EXPECT_EQ(controller->mappingAlert(), nullptr);
    // No answer has been given yet, because the panel stays up and the import is still open.
    EXPECT_EQ(result.calls, 0);
}

TEST_F(CSVImportControllerTest, savedEntriesOfTheWrongTypeAreIgnoredOneByOne)
{
    // The number for the encoding, the word for the first line and the number inside the mapping
    // have the wrong type. Each falls back alone: the valid tab separator and the "date" entry
    // beside them must survive.
    QBUserDefaults::standardUserDefaults()->setObject(
        QVariantMap{{"encoding", 12}, {"separator", "TabSeparator"}, {"firstLine", "many"},
                    {"mapping", QVariantMap{{"date", "Date"}, {"amount", 3}}}},
        QBCSVImportController::settingsKey(name));
    const auto controller = makeController();
    EXPECT_EQ(controller->selectedEncoding(), QBStringEncoding::UTF8StringEncoding());
    EXPECT_EQ(controller->selectedSeparator(), Sep::tabSeparator());
    EXPECT_EQ(controller->firstLineField()->stringValue(), "1");
    EXPECT_EQ(controller->mapping(), (QVariantMap{{"date", "Date"}}));
}

// Needs no fixture because the check is a static function on the name. Letter case is ignored and
// the last extension decides, so bank.csv.gz counts as gz.
TEST(CSVImportControllerFiles, offersCSVFilesAndFilesWithoutExtension)
{
    EXPECT_TRUE(QBCSVImportController::isOfferedFileName("bank.csv"));
    EXPECT_TRUE(QBCSVImportController::isOfferedFileName("BANK.CSV"));
    EXPECT_TRUE(QBCSVImportController::isOfferedFileName("statement"));
    EXPECT_FALSE(QBCSVImportController::isOfferedFileName("bank.ofx"));
    EXPECT_FALSE(QBCSVImportController::isOfferedFileName("bank.csv.gz"));
}

} // namespace
