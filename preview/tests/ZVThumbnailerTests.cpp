/*
 * Runs the built thumbnailer as a separate process on documents made with the model, and judges it
 * by its exit code, its standard error and the PNG it writes. A test adds accounts, calls
 * saveAndClose(), may then change the stored rows with alterDocument(), and starts the program
 * through thumbnail() or run(). These steps share documentPath_: saveAndClose() sets it, and the
 * later ones work on that file. The last tests check the program's linked libraries, its schema
 * version and the desktop and MIME files that go with it.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "ZVModelTestSupport.h"
#include "ZVPreviewDatabaseManager.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVPerson.h"

namespace {

struct ProgramRun {
    // Stays -1 for a run that timed out or crashed, which keeps it apart from the program's own
    // codes 0, 1 and 2.
    int exitCode = -1;
    QString standardError;
    qint64 milliseconds = 0;
};

// Ink: any pixel that is not fully transparent.
bool hasInk(const QImage& image, const QRect& area)
{
    // Callers may pass areas that reach past the image, while pixel() needs a position inside it.
    // An area wholly outside has no ink.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

// The rightmost column holding ink inside the area; -1 for none.
int rightmostInk(const QImage& image, const QRect& area)
{
    // Goes from right to left, so the first column with ink is the answer.
    for (int x = area.right(); x >= area.left(); --x)
        if (hasInk(image, QRect(x, area.top(), 1, area.height())))
            return x;
    return -1;
}

// The smallest rectangle around the ink in the area, grown pixel by pixel from a null one; it
// stays null when there is no ink. Unlike hasInk() it does not clip, so the area has to lie within
// the image.
QRect inkBounds(const QImage& image, const QRect& area)
{
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Each test gets its own home, output and font cache folders, which are removed together with the
// fixture.
class ThumbnailerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(output.isValid());
        ASSERT_TRUE(fontCache.isValid());
        // The font is pinned: DejaVu alone, its cache outside the home folder.
        QFile config(fontCache.filePath("fonts.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The strong binding puts DejaVu Sans ahead of the family a program asks for. Text widths,
        // and with them the ink positions compared below, then do not vary with the other fonts on
        // the machine.
        config.write(QStringLiteral("<?xml version=\"1.0\"?><fontconfig>"
                                    "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>%1</cachedir>"
                                    "<match target=\"pattern\"><edit name=\"family\" mode=\"prepend\" "
                                    "binding=\"strong\"><string>DejaVu Sans</string></edit></match>"
                                    "</fontconfig>")
                         .arg(fontCache.path())
                         .toUtf8());
    }

    QString documentPath() const { return manager ? manager->URL().toLocalFile() : documentPath_; }
    QString outputPath() const { return output.filePath("out.png"); }

    // Saves the document and closes it, so that only the program reads it.
    void saveAndClose()
    {
        QBError error;
        ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error)) << error.message().toStdString();
        // The path is taken while the manager still exists. The library is cleared after it, so
        // that no test goes on using it once the document is closed.
        documentPath_ = manager->URL().toLocalFile();
        manager.reset();
        library = nullptr;
    }

    ProgramRun run(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without this variable the program has to choose its platform itself, as it does when it
        // writes to a file.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Home and the XDG folders all lead into one temporary folder, so the user's own settings
        // play no part and files left there can be found by listing it.
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(".config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(".cache"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(".local/share"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(".local/state"));
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), fontCache.filePath("fonts.conf"));
        process.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(ZV_THUMBNAILER), arguments);
        ProgramRun result;
        // 30 seconds is well past the program's own limit of 10. A run that still hangs is killed
        // and returned with the defaults, so its exit code is -1.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.milliseconds = timer.elapsed();
        // The exit code has no meaning after a crash, so -1 is reported instead.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    ProgramRun thumbnail(int size, const QString& input)
    {
        return run({QStringLiteral("-s"), QString::number(size), input, outputPath()});
    }

    // Loads the file anew on each call and gives a null image when there is none. Each run writes
    // to the same path, so a test has to load one result before it starts the next run.
    QImage written() const { return QImage(outputPath()); }

    // Runs SQL on the saved document with SQLite itself, as another program would.
    void alterDocument(const QString& sql)
    {
        sqlite3* database = nullptr;
        // Works on documentPath_, so saveAndClose() has to come first. Going past the store allows
        // rows that the model itself would not write. SQLite creates a missing file on opening, so
        // a wrong path shows up only when the SQL fails.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(documentPath_).constData(), &database), SQLITE_OK);
        char* message = nullptr;
        const int result = sqlite3_exec(database, sql.toUtf8().constData(), nullptr, nullptr, &message);
        EXPECT_EQ(result, SQLITE_OK) << (message ? message : "");
        // The message was allocated by SQLite and has to go back to it; freeing null does nothing.
        sqlite3_free(message);
        sqlite3_close(database);
    }

    ZVAccount* account(const QString& name, const ZVAccountType* type = ZVAccountType::checkingAccount())
    {
        ZVAccount* made = addAccount(name);
        made->setType(type);
        return made;
    }

    QTemporaryDir home;
    QTemporaryDir output;
    // Kept apart from home, so that font cache files do not count as something written there.
    QTemporaryDir fontCache;
    QString documentPath_;
};

TEST_F(ThumbnailerTest, RowsInStoredOrderFirstAtTopScaledToFitTheSize)
{
    account(QStringLiteral("Checking account"));
    account(QStringLiteral("Cash"), ZVAccountType::cashAccount());
    account(QStringLiteral("Savings"), ZVAccountType::savingsAccount());
    saveAndClose();

    struct Case {
        int size;
        QSize pixels;
    };
    // Three rows make 150 by 96 points. For 256 the scale is 256 / 150, and 96 * 256 / 150 =
    // 163.84 becomes 164 pixels. For 1024 the scale stops at 4, which gives 600 by 384.
    for (const Case& c : {Case{256, {256, 164}}, Case{128, {128, 82}}, Case{150, {150, 96}}, Case{1024, {600, 384}}}) {
        const ProgramRun result = thumbnail(c.size, documentPath_);
        ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        const QImage image = written();
        ASSERT_EQ(image.size(), c.pixels) << c.size;
        ASSERT_TRUE(image.hasAlphaChannel());
        // The canvas is 150 points wide, so the scale can be worked out from the image. At 256
        // pixels the 4 point margin is 6.83 pixels, rounded to 7; the checks leave out the last of
        // these, as an edge may fall inside a pixel.
        const qreal scale = image.width() / 150.0;
        auto px = [scale](qreal points) { return int(std::lround(points * scale)); };
        // The margins stay transparent: both sides, and the top and bottom of every row.
        EXPECT_FALSE(hasInk(image, QRect(0, 0, px(4) - 1, image.height()))) << c.size;
        EXPECT_FALSE(hasInk(image, QRect(px(146) + 1, 0, image.width(), image.height()))) << c.size;
        // Each row is 32 points high and its content lies between 4 and 28, so two neighbouring
        // rows are 8 points apart.
        for (int row = 0; row < 3; ++row) {
            EXPECT_FALSE(hasInk(image, QRect(0, px(32 * row), image.width(), px(4) - 1))) << c.size << " row " << row;
            EXPECT_FALSE(hasInk(image, QRect(0, px(32 * row + 28) + 1, image.width(), px(4) - 2)))
                << c.size << " row " << row;
        }
    }
    // Order: the long name first, the short one second, the middle one last.
    const QImage image = (thumbnail(150, documentPath_), written());
    // At 150 pixels one point is one pixel, so each row is a band of 32 lines. The rightmost ink
    // stands for the length of the name, which tells the rows apart without reading any text.
    const int first = rightmostInk(image, QRect(0, 0, 150, 32));
    const int second = rightmostInk(image, QRect(0, 32, 150, 32));
    const int third = rightmostInk(image, QRect(0, 64, 150, 32));
    EXPECT_GT(first, third);
    EXPECT_GT(third, second);
    EXPECT_GT(second, 32); // text after the icon box
}

TEST_F(ThumbnailerTest, PreviewUsesItsOwnGeometryAndAcceptsFileURIs)
{
    account(QStringLiteral("One"));
    account(QStringLiteral("Two"));
    account(QStringLiteral("Three"));
    saveAndClose();
    // toString() gives a file: URI, which the program has to turn back into a path.
    const ProgramRun result = run({QStringLiteral("--preview"), QUrl::fromLocalFile(documentPath_).toString(), outputPath()});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const QImage image = written();
    // Three rows of 50 points, 200 wide. The size in pixels is the same, because a preview written
    // to a file is drawn at ratio 1, whatever the screen.
    EXPECT_EQ(image.size(), QSize(200, 150));
    EXPECT_FALSE(hasInk(image, QRect(0, 0, 10, 150)));
    EXPECT_FALSE(hasInk(image, QRect(190, 0, 10, 150)));
    EXPECT_FALSE(hasInk(image, QRect(0, 0, 200, 10)));
    EXPECT_FALSE(hasInk(image, QRect(0, 140, 200, 10)));
    // The second row covers y 50 to 99, and its margins leave 60 to 89. The icon ends at x 34 and
    // another 10 points follow, so ink from 44 on belongs to the name.
    EXPECT_TRUE(hasInk(image, QRect(44, 60, 146, 30)));

    // Thumbnail mode has to take the same kind of URI.
    EXPECT_EQ(thumbnail(128, QUrl::fromLocalFile(documentPath_).toString()).exitCode, 0);
}

TEST_F(ThumbnailerTest, IconsFollowTheClassAndAccountType)
{
    account(QStringLiteral("loan"), ZVAccountType::loanAccount());
    addGroup(QStringLiteral("group"));
    auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
    person->setName(QStringLiteral("person"));
    library->addAccounts({person});
    // This account and the next get a type without a known icon from the SQL below, once the
    // document is closed.
    account(QStringLiteral("no dot"));
    account(QStringLiteral("no such type"));
    saveAndClose();
    // Names of one space (the model makes names unique): whatever ink a row holds is its icon.
    alterDocument(QStringLiteral("UPDATE ZVAccount SET type = 'CheckingAccount' WHERE name = 'no dot';"
                                 "UPDATE ZVAccount SET type = 'ZVAccountType.../../etc/passwd' WHERE name = 'no such type';"
                                 "UPDATE ZVAccount SET name = ' ';"));

    // At 160 pixels, five rows are drawn at one pixel per point.
    ASSERT_EQ(thumbnail(160, documentPath_).exitCode, 0);
    const QImage image = written();
    ASSERT_EQ(image.size(), QSize(150, 160));
    // The icon box of a thumbnail row: 24 points square, 4 in from the left and from the top of
    // the row.
    auto rowBox = [](int row) { return QRect(4, 32 * row + 4, 24, 24); };
    QList<QImage> icons;
    // Rows 0 to 2 are the loan account, the group and the person, in the order they were added.
    for (int row = 0; row < 3; ++row) {
        const QRect bounds = inkBounds(image, QRect(0, 32 * row, 150, 32));
        EXPECT_FALSE(bounds.isEmpty()) << row;
        EXPECT_TRUE(rowBox(row).contains(bounds)) << row;
        // The same box is cut from each row, so that two copies differ only if their icons do.
        icons.append(image.copy(rowBox(row)));
    }
    EXPECT_NE(icons.at(0), icons.at(1));
    EXPECT_NE(icons.at(1), icons.at(2));
    EXPECT_NE(icons.at(0), icons.at(2));
    // A type without "." or naming none of the account types gets no icon.
    EXPECT_FALSE(hasInk(image, QRect(0, 96, 150, 64)));
}

TEST_F(ThumbnailerTest, StoredIconAsStoredInThumbnailRoundedInPreview)
{
    // 96 pixels at ratio 3 are 32 points, more than the 24 point box, so the icon has to be scaled
    // down to fill it exactly.
    QImage red(96, 96, QImage::Format_ARGB32);
    red.fill(Qt::red);
    red.setDevicePixelRatio(3);
    // The name is a single space, so all ink in the image comes from the icon.
    account(QStringLiteral(" "))->setIcon(red);
    saveAndClose();

    ASSERT_EQ(thumbnail(150, documentPath_).exitCode, 0);
    const QImage thumbnailImage = written();
    // The four corners and a point near the middle: a thumbnail keeps the icon square, with its
    // exact colour up to the edge.
    for (const QPoint point : {QPoint(4, 4), QPoint(27, 4), QPoint(4, 27), QPoint(27, 27), QPoint(16, 16)})
        EXPECT_EQ(thumbnailImage.pixelColor(point), QColor(Qt::red)) << point.x() << "," << point.y();
    EXPECT_EQ(inkBounds(thumbnailImage, thumbnailImage.rect()), QRect(4, 4, 24, 24));

    ASSERT_EQ(run({QStringLiteral("--preview"), documentPath_, outputPath()}).exitCode, 0);
    const QImage previewImage = written();
    ASSERT_EQ(previewImage.size(), QSize(200, 50));
    // A preview row is 50 points high and the box 24, so it is centred at y = (50 - 24) / 2 = 13,
    // behind the 10 point margin.
    const QRect box(10, 13, 24, 24);
    // Rounding leaves the corner pixels fully transparent.
    for (const QPoint corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
        EXPECT_EQ(qAlpha(previewImage.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // Unlike in the thumbnail, the colour only has to be mainly red, not exactly the stored one.
    const QColor centre = previewImage.pixelColor(box.center());
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
    EXPECT_TRUE(box.contains(inkBounds(previewImage, previewImage.rect())));
}

TEST_F(ThumbnailerTest, LongNameStopsBeforeTheRightMargin)
{
    // 200 wide letters are far more than the row can hold.
    account(QString(200, QLatin1Char('W')));
    saveAndClose();
    ASSERT_EQ(thumbnail(150, documentPath_).exitCode, 0);
    const QImage image = written();
    const int right = rightmostInk(image, image.rect());
    // The row's right margin begins at 150 - 4 = 146.
    EXPECT_LT(right, 146);
    EXPECT_GT(right, 130); // cut with an ellipsis, not left out
}

TEST_F(ThumbnailerTest, NothingToDrawExitsTwoWithoutImage)
{
    struct Case {
        const char* name;
        // Runs on an open document. It may save and close it itself, which it must do before it
        // uses alterDocument().
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"no entries", [] {}},
        {"protected",
         [this] {
             account(QStringLiteral("Secret"));
             manager->protectWithPassword(QStringLiteral("pass"));
         }},
        {"protected by an older digest",
         [this] {
             // The SQL changes the saved file, so the document is saved and closed first; the loop
             // below then finds no manager and does not save again.
             account(QStringLiteral("Secret"));
             saveAndClose();
             // The unsalted SHA-1 of "pass", as older documents store it.
             alterDocument(QStringLiteral("UPDATE QBMetadata SET password = '9df8c2cd383d4b5e3ee00cca82289d9be445f98e'"));
         }},
        {"no root row",
         [this] {
             account(QStringLiteral("Orphan"));
             saveAndClose();
             alterDocument(QStringLiteral("DELETE FROM ZVLibrary"));
         }},
        {"entries below another parent only",
         [this] {
             account(QStringLiteral("Elsewhere"));
             saveAndClose();
             alterDocument(QStringLiteral("UPDATE ZVAccount SET parent = 'nobody'"));
         }},
    };
    for (const Case& c : cases) {
        // A new document for each case, named after it, so that no case sees the changes of
        // another.
        manager = openDocument(QStringLiteral("%1.zdb").arg(QString::fromLatin1(c.name)));
        ASSERT_TRUE(manager);
        library = manager->library();
        c.prepare();
        // Cases that used SQL have closed the document already.
        if (manager)
            saveAndClose();
        const ProgramRun result = thumbnail(256, documentPath_);
        EXPECT_EQ(result.exitCode, 2) << c.name << result.standardError.toStdString();
        EXPECT_FALSE(QFile::exists(outputPath())) << c.name;
        // One line gives the reason; a second would mean that messages of the platform came
        // through.
        EXPECT_EQ(result.standardError.count(QLatin1Char('\n')), 1) << c.name << result.standardError.toStdString();
    }
}

TEST_F(ThumbnailerTest, OddRowsStillDraw)
{
    account(QStringLiteral("Named"));
    account(QStringLiteral("Nulls"));
    account(QStringLiteral("Broken icon"));
    saveAndClose();
    // Rows are picked by their stored index: 1 is the second account, 2 the third. One loses its
    // name, class and type, the other gets icon bytes that cannot be drawn.
    alterDocument(QStringLiteral("UPDATE ZVAccount SET name = NULL, class = NULL, type = NULL WHERE \"index\" = 1;"
                                 "UPDATE ZVAccount SET icon = x'89504E470D0A1A0A0000', iconScale = 3 WHERE \"index\" = 2;"));
    const ProgramRun result = thumbnail(150, documentPath_);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // Three rows of 32 points are 96 pixels at scale 1, so neither odd row was dropped from the
    // image.
    EXPECT_EQ(written().size(), QSize(150, 96));
}

TEST_F(ThumbnailerTest, ManyTopLevelRowsAreCutAtTheBound)
{
    account(QStringLiteral("First"));
    saveAndClose();
    // Adds 100000 rows directly below the library, far more than ZVPreviewMaximumRows; the model
    // would be a slow way to make them.
    alterDocument(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
        "INSERT INTO ZVAccount (ID, class, name, parent, \"index\", type) "
        "SELECT 'row' || i, 'ZVAccount', 'Row ' || i, (SELECT ID FROM ZVLibrary), i, 'ZVAccountType.CashAccount' FROM n"));
    // With the rows cut at 256 the scale is 256 / 8192, and the width of 150 points shrinks to
    // 4.69, stored as 5 pixels.
    const ProgramRun result = thumbnail(256, documentPath_);
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // 256 rows of 32 points: 8192 points tall, scaled to 256 pixels.
    EXPECT_EQ(written().size(), QSize(5, 256));
}

TEST_F(ThumbnailerTest, BadInputFailsWithinTheBoundsAndWritesNothing)
{
    account(QStringLiteral("Good"));
    saveAndClose();
    const QString good = documentPath_;
    QFile original(good);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The bytes of a valid document serve as the base of the damaged copies below.
    const QByteArray bytes = original.readAll();
    original.close();

    auto writeFile = [this](const QString& name, const QByteArray& contents) {
        const QString path = output.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    };
    // alterDocument() works on documentPath_, so that is pointed at the copy. The original file
    // stays as it was, and its path is kept in good.
    auto alteredCopy = [&](const QString& name, const QString& sql) {
        const QString path = writeFile(name, bytes);
        documentPath_ = path;
        alterDocument(sql);
        return path;
    };
    // Opening a FIFO for reading normally waits for a writer, and none comes here.
    const QString fifo = output.filePath("fifo.zdb");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        const char* name;
        QString input;
    };
    // The files are all made while this list is built, before the first run. The endless view
    // gives each row a smaller index than the one before, so sorting by index can never finish and
    // has to be stopped. The long name has 9000000 bytes, above the cap of 8 * 1024 * 1024 =
    // 8388608.
    const std::vector<Case> cases = {
        {"missing", output.filePath("missing.zdb")},
        {"directory", output.path()},
        {"fifo", fifo},
        {"empty", writeFile("empty.zdb", {})},
        {"not SQLite", writeFile("text.zdb", QByteArray("This is not a database.\n").repeated(100))},
        {"truncated", writeFile("truncated.zdb", bytes.left(bytes.size() / 3))},
        {"no metadata", alteredCopy("nometa.zdb", "DROP TABLE QBMetadata")},
        {"newer schema", alteredCopy("newer.zdb", "UPDATE QBMetadata SET version = '99.0'")},
        {"no library table", alteredCopy("nolibrary.zdb", "DROP TABLE ZVLibrary")},
        {"no account table", alteredCopy("noaccount.zdb", "DROP TABLE ZVAccount")},
        {"endless account view",
         alteredCopy("endless.zdb",
                     "DROP TABLE ZVAccount; CREATE VIEW ZVAccount AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                     "SELECT i + 1 FROM n) SELECT 'ZVAccount' AS class, 'x' AS name, NULL AS icon, NULL AS iconScale, "
                     "NULL AS type, (SELECT ID FROM ZVLibrary) AS parent, -i AS \"index\" FROM n")},
        {"name beyond the value cap",
         alteredCopy("huge.zdb", "UPDATE ZVAccount SET name = printf('%.*c', 9000000, 'x')")},
        {"https URL", QStringLiteral("https://example.com/a.zdb")},
    };
    for (const Case& c : cases) {
        const ProgramRun result = thumbnail(256, c.input);
        EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.standardError.toStdString();
        // The watchdog also prints one line and exits with 1, but after 10 seconds. Staying under
        // 9 shows that the program ended by its narrower bounds, not by the alarm.
        EXPECT_LT(result.milliseconds, 9000) << c.name;
        EXPECT_FALSE(QFile::exists(outputPath())) << c.name;
        EXPECT_EQ(result.standardError.count(QLatin1Char('\n')), 1) << c.name << result.standardError.toStdString();
    }

    // An output that cannot be written leaves nothing behind either.
    const ProgramRun unwritable = run({QStringLiteral("-s"), QStringLiteral("128"), good, output.filePath("no/such/out.png")});
    // The document is good here, so the failure comes from writing: the folder of the output does
    // not exist.
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_FALSE(QFile::exists(output.filePath("no/such/out.png")));
    for (const QStringList& arguments : {QStringList{}, QStringList{"-s", "0", good, outputPath()},
                                         QStringList{"-s", "abc", good, outputPath()}, QStringList{"--preview"}})
        EXPECT_EQ(run(arguments).exitCode, 1) << arguments.join(' ').toStdString();
}

TEST_F(ThumbnailerTest, WritesNothingButTheOutput)
{
    account(QStringLiteral("Only"));
    saveAndClose();
    // Without write permission on the folder, creating a file in it fails. A root user is not held
    // back by this, so the folder is listed below as well. The permission is given back after the
    // run, so that the folder can be removed.
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0555), 0);
    const ProgramRun result = thumbnail(128, documentPath_);
    ::chmod(QFile::encodeName(home.path()).constData(), 0700);
    EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    // A successful run has nothing to say on standard error.
    EXPECT_TRUE(result.standardError.isEmpty()) << result.standardError.toStdString();
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // The document lives elsewhere, so the image is the one file expected here, with no temporary
    // file left beside it.
    EXPECT_EQ(QDir(output.path()).entryList(QDir::Files), QStringList{"out.png"});
}

TEST(ThumbnailerProgram, LinksTheFrameworkButNotTheApplication)
{
    QProcess readelf;
    // The dynamic section names the shared libraries that the program asks the loader for.
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(ZV_THUMBNAILER)});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString dynamic = QString::fromLocal8Bit(readelf.readAllStandardOutput());
    EXPECT_TRUE(dynamic.contains(QStringLiteral("libQBAdditions"))) << dynamic.toStdString();
    EXPECT_FALSE(dynamic.contains(QStringLiteral("ZelvanoApp"))) << dynamic.toStdString();
}

TEST(ThumbnailerProgram, AnswersTheApplicationSchemaVersion)
{
    // Each manager states a schema version of its own, and a change to one without the other fails
    // here.
    EXPECT_EQ(ZVPreviewDatabaseManager().version(), ZVDatabaseManager().version());
}

// Files are read from the source tree that the build names, not from an installed copy.
QString resource(const QString& relative)
{
    return QStringLiteral(ZV_SOURCE_DIR "/resources/") + relative;
}

// Returns the validator's exit code, 0 for a valid file, or -1 when it cannot be started or takes
// over 30 seconds; output is then left unchanged.
int validateDesktopFile(const QString& path, QString* output)
{
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validate.waitForFinished(30000))
        return -1;
    *output = QString::fromLocal8Bit(validate.readAllStandardOutput() + validate.readAllStandardError());
    return validate.exitCode();
}

TEST(ThumbnailerProgram, DesktopFilesValidate)
{
    QString messages;
    EXPECT_EQ(validateDesktopFile(resource("preview/zelvano-preview.desktop"), &messages), 0) << messages.toStdString();

    // The thumbnailer file is a desktop entry under its own group with two codes of its
    // own (%s size, %o output): checked as an application entry with those substituted.
    QFile thumbnailer(resource("preview/zelvano.thumbnailer"));
    ASSERT_TRUE(thumbnailer.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(thumbnailer.readAll());
    // The replacement below looks for this exact first line, so the test stops here if it differs.
    ASSERT_TRUE(text.startsWith(QStringLiteral("[Thumbnailer Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nTryExec=zelvano-thumbnailer\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=zelvano-thumbnailer -s %s %u %o\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=application/x-zelvano-zdb;\n")));
    // An application entry needs a Type and a Name, which are put in along with the group's new
    // title.
    text.replace(QStringLiteral("[Thumbnailer Entry]\n"), QStringLiteral("[Desktop Entry]\nType=Application\nName=T\n"));
    // %u stays, as desktop entries know that code too.
    text.replace(QStringLiteral("%s"), QStringLiteral("256")).replace(QStringLiteral("%o"), QStringLiteral("out.png"));
    QTemporaryDir folder;
    QFile entry(folder.filePath("thumbnailer.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(text.toUtf8());
    // Closing writes out buffered text, which the validator, a separate process, could otherwise
    // miss.
    entry.close();
    EXPECT_EQ(validateDesktopFile(entry.fileName(), &messages), 0) << messages.toStdString();
}

TEST(ThumbnailerProgram, DocumentTypeInstallsForTheExtension)
{
    QTemporaryDir folder;
    // update-mime-database reads its sources from the packages folder and writes its results one
    // level above.
    ASSERT_TRUE(QDir(folder.path()).mkpath("mime/packages"));
    ASSERT_TRUE(QFile::copy(resource("mime/zelvano.xml"), folder.filePath("mime/packages/zelvano.xml")));
    QProcess update;
    update.start(QStringLiteral("update-mime-database"), {folder.filePath("mime")});
    ASSERT_TRUE(update.waitForFinished(60000));
    EXPECT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();
    QFile globs(folder.filePath("mime/globs2"));
    ASSERT_TRUE(globs.open(QIODevice::ReadOnly));
    // A line of globs2 holds weight, type and pattern, parted by colons. The search begins at the
    // first colon, so the weight may be anything.
    EXPECT_TRUE(globs.readAll().contains(":application/x-zelvano-zdb:*.zdb"));
}

} // namespace
