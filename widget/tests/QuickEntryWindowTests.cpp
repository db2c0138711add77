/*
 * Drives the real quick-entry window with simulated clicks and keys, then compares what the form
 * shows with what lies in the exchange file. The fixture points XDG_DATA_HOME at a temporary
 * folder before it builds the window, and a message handler collects the program's warnings for
 * the tests to count. The tests cover a stored note, an unreadable file, a busy file and refused
 * input; in the failing cases the form has to stay open.
 */
#include "AddViewController.h"
#include "TodayViewController.h"
#include "ZVExchangeFile.h"
#include "ZVExchangeFileLock.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// The program's own log lines, not the platform's.
QStringList& loggedWarnings()
{
    // Shared through a function because a Qt message handler is a plain function pointer and
    // cannot carry state of its own.
    static QStringList warnings;
    return warnings;
}

// Messages that do not match are dropped, not passed to the previous handler, so they stay out of
// the test output while this one is installed.
void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && context.category && QByteArray(context.category) == "zelvano.quickentry")
        loggedWarnings().append(message);
}

// Whether a widget's picture shows more than its background: some text was drawn.
bool showsSomething(QWidget* widget)
{
    // Samples every second pixel in both directions. A blank widget gives one colour, drawn text
    // at least two; a null picture counts as blank.
    const QImage image = widget->grab().toImage();
    if (image.isNull())
        return false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size() > 1;
}

// The quick-entry window over a private data folder.
class QuickEntryWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        previousDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        window_ = std::make_unique<TodayViewController>();
        window_->show();
        // The list outlives a single test, so it is emptied here. The handler goes in after the
        // window is shown, so warnings logged while it opens are not counted.
        loggedWarnings().clear();
        previousHandler_ = qInstallMessageHandler(recordWarning);
    }

    void TearDown() override
    {
        qInstallMessageHandler(previousHandler_);
        // Destroyed while XDG_DATA_HOME still points at the test's folder, and before home_
        // removes that folder.
        window_.reset();
        qputenv("XDG_DATA_HOME", previousDataHome_);
    }

    // Answers null when the click presented no form, so callers that go on to use a new form
    // assert on it first.
    AddViewController* openForm()
    {
        QTest::mouseClick(window_->addButton(), Qt::LeftButton);
        return window_->presentedViewController();
    }

    static void type(AddViewController* form, const QString& name, const QString& amount)
    {
        QTest::keyClicks(form->nameField(), name);
        QTest::keyClicks(form->amountField(), amount);
    }

    // A file that cannot be read gives an empty list, just like one without notes; fileContents is
    // there for tests that need to tell the difference.
    static QVariantList storedNotes()
    {
        const std::optional<ZVExchangeDictionary> dictionary = ZVExchangeFile().read();
        return dictionary ? dictionary->rawEntries() : QVariantList();
    }

    static QByteArray fileContents()
    {
        QFile file(ZVExchangeFile::defaultPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<TodayViewController> window_;

private:
    QTemporaryDir home_;
    QByteArray previousDataHome_;
    QtMessageHandler previousHandler_ = nullptr;
};

} // namespace

TEST_F(QuickEntryWindowTest, RootFaceKeepsTheStyleMarginsButTheLeftOne)
{
    EXPECT_EQ(window_->presentedViewController(), nullptr);
    const QMargins margins = window_->rootFace()->layout()->contentsMargins();
    // The expected margins come from the running style, since these metrics differ between styles.
    QStyle* style = window_->style();
    EXPECT_EQ(margins, QMargins(0, style->pixelMetric(QStyle::PM_LayoutTopMargin),
                                style->pixelMetric(QStyle::PM_LayoutRightMargin),
                                style->pixelMetric(QStyle::PM_LayoutBottomMargin)));
    // Only the left inset changes: 5 becomes 0, while 6, 7 and 8 pass through.
    EXPECT_EQ(TodayViewController::widgetMarginInsetsForProposedMarginInsets(QMargins(5, 6, 7, 8)), QMargins(0, 6, 7, 8));
}

TEST_F(QuickEntryWindowTest, TypingAndEnterStoresTheNoteAsTypedAndShowsTheRootAgain)
{
    AddViewController* form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->URL(), QUrl::fromLocalFile(ZVExchangeFile::containerPath() + QStringLiteral("/ZVUnclassifiedTransactions.plist")));
    EXPECT_TRUE(form->addButton()->isDefault());
    // Taken before typing, as the picture to compare with afterwards.
    const QImage empty = form->grab().toImage();
    type(form, QStringLiteral("Coffee"), QStringLiteral("3,50"));
    EXPECT_NE(form->grab().toImage(), empty); // the typed text is drawn
    // One second of slack allows for a stored date without fractions: a note made at 10:00:05.7
    // and kept as 10:00:05 is still later than 10:00:04.7.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QTest::keyClick(form->amountField(), Qt::Key_Return);

    const QVariantList notes = storedNotes();
    ASSERT_EQ(notes.size(), 1);
    const QVariantMap note = notes[0].toMap();
    EXPECT_EQ(note.value(QStringLiteral("name")), QVariant(QStringLiteral("Coffee")));
    // The amount stays text with its comma; it is not turned into a number.
    EXPECT_EQ(note.value(QStringLiteral("amount")), QVariant(QStringLiteral("3,50")));
    EXPECT_GE(note.value(QStringLiteral("date")).toDateTime(), before);
    EXPECT_EQ(window_->presentedViewController(), nullptr);
    EXPECT_TRUE(loggedWarnings().isEmpty());

    // A second note comes after the first, from a fresh form.
    form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->nameField()->text().isEmpty());
    // The keypad's Enter works like Return, from the name field too, and a form left empty still
    // stores a note with two empty strings.
    QTest::keyClick(form->nameField(), Qt::Key_Enter);
    ASSERT_EQ(storedNotes().size(), 2);
    EXPECT_EQ(storedNotes()[1].toMap().value(QStringLiteral("name")), QVariant(QString()));
    EXPECT_EQ(storedNotes()[1].toMap().value(QStringLiteral("amount")), QVariant(QString()));
}

TEST_F(QuickEntryWindowTest, AnUnreadableFileKeepsTheFormTheTextAndTheFile)
{
    ASSERT_TRUE(QDir().mkpath(ZVExchangeFile::containerPath()));
    // The closing tags are missing, so this cannot be parsed as a property list.
    const QByteArray garbage("<plist><dict><key>ZVUnclassifiedTransactions</key><data>AAAA");
    {
        // The inner scope closes the file, so the bytes are written out before the form tries to
        // read them.
        QFile file(ZVExchangeFile::defaultPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    AddViewController* form = openForm();
    type(form, QStringLiteral("Taxi"), QStringLiteral("12.80"));
    const QImage typed = form->grab().toImage();
    QTest::keyClick(form->amountField(), Qt::Key_Return);
    // The picture has to change after the failed add, which shows that the message was really
    // drawn and not just set.
    EXPECT_NE(form->grab().toImage(), typed);

    EXPECT_EQ(window_->presentedViewController(), form);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Taxi"));
    EXPECT_EQ(form->amountField()->text(), QStringLiteral("12.80"));
    EXPECT_TRUE(form->errorLabel()->isVisible());
    EXPECT_TRUE(form->errorLabel()->text().contains(QStringLiteral("cannot be read")));
    EXPECT_TRUE(showsSomething(form->errorLabel()));
    // The failed add must leave the file byte for byte as it was, not replace it with a new one
    // holding only this note.
    EXPECT_TRUE(fileContents() == garbage);
    ASSERT_EQ(loggedWarnings().size(), 1);
    EXPECT_TRUE(loggedWarnings()[0].startsWith(QStringLiteral("Error adding raw unclassified transaction : ")))
        << loggedWarnings()[0].toStdString();
}

TEST_F(QuickEntryWindowTest, ABusyFileLetsTheUserAddAgain)
{
    AddViewController* form = openForm();
    type(form, QStringLiteral("Market"), QStringLiteral("20"));
    {
        ASSERT_TRUE(QDir().mkpath(ZVExchangeFile::containerPath()));
        // A zero wait is enough, as nobody else uses this private folder. The test relies on the
        // lock also keeping out a second acquire from the same process.
        auto held = ZVExchangeFileLock::acquire(ZVExchangeFile().lockPath(), std::chrono::milliseconds(0));
        ASSERT_TRUE(held);
        QTest::keyClick(form->amountField(), Qt::Key_Return); // waits the full bound
        EXPECT_EQ(window_->presentedViewController(), form);
        EXPECT_TRUE(form->errorLabel()->text().contains(QStringLiteral("busy, try again")));
        EXPECT_TRUE(storedNotes().isEmpty());
    }
    // The lock went with the scope above. Nothing is typed again: the form kept its text, so one
    // click stores the note.
    QTest::mouseClick(form->addButton(), Qt::LeftButton);
    EXPECT_EQ(window_->presentedViewController(), nullptr);
    // Exactly one note, so the busy attempt left nothing behind.
    ASSERT_EQ(storedNotes().size(), 1);
    EXPECT_EQ(storedNotes()[0].toMap().value(QStringLiteral("name")), QVariant(QStringLiteral("Market")));
}

TEST_F(QuickEntryWindowTest, ControlCharactersAreRefusedWithAMessage)
{
    AddViewController* form = openForm();
    // Set directly, not typed, to get the control character into the field.
    form->nameField()->setText(QStringLiteral("bell\x07"));
    QTest::keyClick(form->nameField(), Qt::Key_Return);
    EXPECT_EQ(window_->presentedViewController(), form);
    EXPECT_TRUE(form->errorLabel()->text().contains(QStringLiteral("control characters")));
    // The refusal comes before the exchange file is created.
    EXPECT_FALSE(QFile::exists(ZVExchangeFile::defaultPath()));
}
