/*
 * Follows contacts from vCard bytes to a picked person: naming and ordering, parsing with its
 * error log and size limits, reading a folder, and choosing in a popover. The reader tests feed
 * bytes directly, and the first picker tests use FixedSource, so files are touched only where the
 * folder source itself matters. Tests that rely on an unset folder clear that stored setting
 * first, because it lives in the shared user defaults.
 */
#include "controls/QBPeoplePickerController.h"
#include "controls/QBPopover.h"
#include "controls/QBVCardReader.h"

#include "platform/QBUserDefaults.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QBAddressBookPerson person(const QString& first, const QString& last, const QString& organization = {},
                           bool company = false)
{
    QBAddressBookPerson p;
    p.firstName = first;
    p.lastName = last;
    p.organization = organization;
    p.isCompany = company;
    return p;
}

// A name joins the parts that aren't empty, so a missing one leaves no stray space. The
// organization replaces it only when the company flag is set, not merely because one is filled in.
// With equal last names the first name decides the order.
TEST(QBAddressBookPerson, NameAndOrder)
{
    EXPECT_EQ(person("Ann", "Lee").name(), "Ann Lee");
    EXPECT_EQ(person("", "Lee").name(), "Lee");
    EXPECT_EQ(person("Ann", "").name(), "Ann");
    EXPECT_EQ(person("", "").name(), "");
    EXPECT_EQ(person("Ann", "Lee", "Acme", true).name(), "Acme");
    EXPECT_EQ(person("Ann", "Lee", "Acme", false).name(), "Ann Lee");
    EXPECT_LT(person("Ann", "Lee").compare(person("Bob", "Lee")), 0);
    EXPECT_EQ(person("Ann", "Lee").compare(person("Ann", "Lee")), 0);
}

// Encodes a real 4 × 4 image, so that the reader test can decode the photo and check its size
// instead of comparing bytes. The buffer writes straight into the array that is returned.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Three cards in one file, each with its own version and spelling. A line break followed by a
// space continues the line, so "hans@exa" and "mple.ch" join. In the second, =FC is ü in
// ISO-8859-1 and the = at the line end is a soft break, giving "Grün". The third ends its lines
// with a bare line feed and escapes the comma in its organization.
TEST(QBVCardReader, ReadsFoldedQuotedPrintableAndStructuredValues)
{
    const QByteArray photo = pngBytes().toBase64();
    const QByteArray data = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xc3\xbcller;Hans;;;\r\nFN:Hans M\xc3\xbcller\r\n"
                            "TEL;TYPE=CELL:+41 79 123 45 67\r\nEMAIL:hans@exa\r\n mple.ch\r\n"
                            "item1.ADR;TYPE=HOME:;;Bahnhofstr. 1;Z\xc3\xbcrich;ZH;8001;Switzerland\r\n"
                            "PHOTO;ENCODING=b;TYPE=PNG:" + photo + "\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Gr=FC=\r\nn;Eva\r\n"
                            "END:VCARD\r\n"
                            "BEGIN:VCARD\nVERSION:4.0\nKIND:org\nORG:Acme\\, Inc.;Sales\nFN:Acme\n"
                            "PHOTO:http://example.com/photo.jpg\nEND:VCARD\n";
    QBVCardReader reader;
    const QList<QBAddressBookPerson> people = reader.readData(data, "people.vcf");
    EXPECT_TRUE(reader.errors().isEmpty());
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(people.size(), 3);
    EXPECT_EQ(people[0].name(), QString::fromUtf8("Hans Müller"));
    EXPECT_EQ(people[0].phones, QStringList({"+41 79 123 45 67"}));
    EXPECT_EQ(people[0].emails, QStringList({"hans@example.ch"}));
    ASSERT_EQ(people[0].addresses.size(), 1);
    // The card gives street, city, region, postal code and country, while the struct takes the
    // postal code before the city. The "item1." group prefix must not hide the property.
    EXPECT_EQ(people[0].addresses[0],
              (QBAddressBookAddress{"Bahnhofstr. 1", "8001", QString::fromUtf8("Zürich"), "ZH", "Switzerland"}));
    EXPECT_EQ(QImage::fromData(people[0].imageData).size(), QSize(4, 4));
    EXPECT_EQ(people[1].name(), QString::fromUtf8("Eva Grün"));
    // KIND:org makes this a company, named by the first component of ORG; neither the unit "Sales"
    // nor the FN value is used.
    EXPECT_EQ(people[2].name(), "Acme, Inc.");
    EXPECT_TRUE(people[2].imageData.isEmpty()); // a photo address is never fetched
}

TEST(QBVCardReader, BadInputKeepsTheReadableCardsAndLogsWhereTheRestFailed)
{
    const QByteArray good = "BEGIN:VCARD\nN:Lee;Ann\nEND:VCARD\n";
    struct Case {
        const char* name;
        QByteArray data;
        int cards;
        // Line where the reader should place its single error; 0 means that no error is expected.
        int errorLine;
    };
    const Case cases[] = {
        {"truncated", good + "BEGIN:VCARD\nN:Cut;Off\n", 1, 4},
        {"nameless", "BEGIN:VCARD\nTEL:1\nEND:VCARD\n" + good, 1, 1},
        {"unknown charset", "BEGIN:VCARD\nN;CHARSET=x-klingon:Q;W\nEND:VCARD\n" + good, 1, 2},
        {"not a vCard", "Name,Phone\nAnn,1\n", 0, 1},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, so that the error list holds that case's errors only.
        QBVCardReader reader;
        const QList<QBAddressBookPerson> people = reader.readData(c.data, "in.vcf");
        EXPECT_EQ(people.size(), c.cards);
        if (c.errorLine == 0) {
            EXPECT_TRUE(reader.errors().isEmpty());
            continue;
        }
        ASSERT_EQ(reader.errors().size(), 1);
        EXPECT_EQ(reader.errors()[0].fileName, "in.vcf");
        EXPECT_EQ(reader.errors()[0].line, c.errorLine);
    }
}

TEST(QBVCardReader, OversizedFilesAndPhotosAreRefused)
{
    QBVCardReader reader;
    EXPECT_TRUE(reader.readData(QByteArray(QBVCardReader::MaximumFileSize + 1, 'x'), "big.vcf").isEmpty());
    ASSERT_EQ(reader.errors().size(), 1);
    // An oversized photo costs the card its picture, not the person. Base64 makes the data a third
    // longer, and the whole file must still fit under the file limit, or it would be refused
    // before the card is read.
    const QByteArray photo = QByteArray(QBVCardReader::MaximumPhotoSize + 3, 'a').toBase64();
    const QList<QBAddressBookPerson> people =
        reader.readData("BEGIN:VCARD\nN:Lee;Ann\nPHOTO;ENCODING=b:" + photo + "\nEND:VCARD\n", "photo.vcf");
    ASSERT_EQ(people.size(), 1);
    EXPECT_TRUE(people[0].imageData.isEmpty());
}

class FixedSource : public QBContactsSource {
public:
    QList<QBAddressBookPerson> list;
    QList<QBAddressBookPerson> people() const override { return list; }
    QString emptyListMessage() const override { return "Nobody here."; }
};

struct Picked {
    int calls = 0;
    QString name;
};

// Both ways of choosing run through the same steps, with a new picker and popover each time, since
// a pick closes the popover.
TEST(QBPeoplePickerController, DoubleClickOrReturnPicksOnceAndClosesThePopover)
{
    auto source = std::make_shared<FixedSource>();
    source->list = {person("Ann", "Lee"), person("Bob", "Stone"), person("", "", "Acme", true)};
    QWidget window;
    window.resize(300, 200);
    window.show();
    for (const bool byReturn : {false, true}) {
        SCOPED_TRACE(byReturn ? "return" : "double click");
        Picked picked;
        auto picker = std::make_unique<QBPeoplePickerController>(
            source, [&picked](QBPeoplePickerController*, const QBAddressBookPerson* chosen) {
                ++picked.calls;
                // The callback takes a pointer, so a null choice is given a name of its own
                // instead of being dereferenced.
                picked.name = chosen ? chosen->name() : QString("none");
            });
        // The plain pointer is taken before the picker moves into the popover, which owns it from
        // then on.
        QBPeoplePickerController* controller = picker.get();
        // A QPointer turns null when the popover is deleted, so the check at the end of the loop
        // can still ask about it.
        QPointer<QBPopover> popover = QBPopover::popoverWithContentViewController(std::move(picker));
        popover->showRelativeToRect(QRect(10, 10, 20, 20), &window, QBPopover::MaxYEdge, nullptr);
        controller->setPopover(popover);
        // The search ignores case: "sto" leaves only Bob Stone of the three.
        QTest::keyClicks(controller->searchField(), "sto");
        ASSERT_EQ(controller->shownPeople().size(), 1);
        if (byReturn) {
            QTest::keyClick(controller->searchField(), Qt::Key_Return);
        } else {
            QListWidget* list = controller->pickerView();
            const QPoint at = list->visualItemRect(list->item(0)).center();
            // List items get their mouse events through the viewport. A plain click comes first,
            // as with a real mouse, and must not count as a choice: one call is expected in total.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        }
        EXPECT_EQ(picked.calls, 1);
        EXPECT_EQ(picked.name, "Bob Stone");
        // Objects released with deleteLater() go only when their event is handled, and no event
        // loop runs here, so the test delivers those events itself.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(popover.isNull() || !popover->isVisible());
    }
}

TEST(QBPeoplePickerController, ClosingWithoutAChoiceCallsNothingAndAnEmptySourceSaysSo)
{
    auto source = std::make_shared<FixedSource>();
    int calls = 0;
    auto picker = std::make_unique<QBPeoplePickerController>(
        source, [&calls](QBPeoplePickerController*, const QBAddressBookPerson*) { ++calls; });
    QBPeoplePickerController* controller = picker.get();
    QPointer<QBPopover> popover = QBPopover::popoverWithContentViewController(std::move(picker));
    popover->showRelativeToRect(QRect(0, 0, 10, 10), nullptr, QBPopover::MaxYEdge, nullptr);
    controller->setPopover(popover);
    EXPECT_EQ(controller->emptyLabel()->text(), "Nobody here.");
    // isHidden() tells whether the label itself was hidden; isVisible() would also depend on the
    // widgets around it being shown.
    EXPECT_FALSE(controller->emptyLabel()->isHidden());
    popover->close();
    EXPECT_EQ(calls, 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The stored setting is removed before and after: a leftover folder would hide the message
// expected here, and the temporary folder's path must not outlast the test.
TEST(QBPeoplePickerController, WithNoFolderChosenItSaysSoAndChoosingOneListsItsReadableCards)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(QBVCardContactsSource::FolderKey);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // One readable card and one file that holds none. The length 11 counts the literal's closing
    // zero byte as well: 2 bytes, a space, 7 letters and that zero.
    for (const auto& [name, data] : {std::pair<const char*, QByteArray>{"a.vcf", "BEGIN:VCARD\nN:Lee;Ann\nEND:VCARD\n"},
                                     {"b.vcf", QByteArray("\xff\xfe garbage", 11)}}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    QBPeoplePickerController picker(std::make_shared<QBVCardContactsSource>(), {});
    QString answer;
    // The chooser captures answer by reference, so the test changes the reply between clicks
    // without setting a new chooser.
    picker.setFolderChooser([&answer](QWidget*) { return answer; });
    // The result is not needed. This picker is never put in a popover, so the test asks for its
    // view before reading the label and the button.
    picker.view();
    EXPECT_EQ(picker.emptyLabel()->text(), "No contacts folder is chosen in the settings.");
    EXPECT_FALSE(picker.chooseFolderButton()->isHidden());

    // Cancelling must neither store a folder nor take the button away, so the user can try again.
    picker.chooseFolderButton()->click(); // cancelled
    EXPECT_FALSE(defaults->objectForKey(QBVCardContactsSource::FolderKey).isValid());
    EXPECT_FALSE(picker.chooseFolderButton()->isHidden());

    answer = folder.path();
    // One click stores the path and lists the people at once; the test doesn't reload.
    picker.chooseFolderButton()->click();
    EXPECT_EQ(defaults->stringForKey(QBVCardContactsSource::FolderKey), folder.path());
    ASSERT_EQ(picker.shownPeople().size(), 1) << "the unreadable card is skipped";
    EXPECT_EQ(picker.shownPeople().first()->name(), "Ann Lee");
    EXPECT_TRUE(picker.emptyLabel()->isHidden());
    EXPECT_TRUE(picker.chooseFolderButton()->isHidden());
    defaults->removeObjectForKey(QBVCardContactsSource::FolderKey);

    // A source given its folder offers no other.
    QBPeoplePickerController fixed(std::make_shared<QBVCardContactsSource>(QDir(folder.path()).filePath("none")), {});
    fixed.view();
    EXPECT_TRUE(fixed.chooseFolderButton()->isHidden());
}

TEST(QBVCardContactsSource, ReadsTheChosenFolderInNameOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file is closed when the lambda ends, which puts its data on disk before the source reads
    // it. ASSERT_TRUE needs a function returning void and leaves only this lambda, not the test.
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    // Written in reverse, so the expected order can't come from the order of creation. The text
    // file holds a proper card and must be left out because of its name.
    write("b.vcf", "BEGIN:VCARD\nN:Young;Zoe\nEND:VCARD\n");
    write("a.vcf", "BEGIN:VCARD\nN:Lee;Ann\nEND:VCARD\n");
    write("notes.txt", "BEGIN:VCARD\nN:Not;Read\nEND:VCARD\n");
    QBVCardContactsSource source(folder.path());
    QStringList names;
    for (const QBAddressBookPerson& p : source.people())
        names << p.name();
    EXPECT_EQ(names, QStringList({"Ann Lee", "Zoe Young"}));

    // A source built without a path looks up the stored setting, so that has to be gone for the
    // unset case.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBVCardContactsSource::FolderKey);
    QBVCardContactsSource unset;
    EXPECT_TRUE(unset.people().isEmpty());
    EXPECT_EQ(unset.emptyListMessage(), "No contacts folder is chosen in the settings.");
}

} // namespace
