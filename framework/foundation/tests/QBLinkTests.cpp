/*
 * Checks how file and mail links are stored, resolved, extracted, compared, archived and read from
 * a pasteboard. Beside its URL, a QBFileLink holds either a bookmark to a file or a copy of the
 * file's bytes: store goes from the first to the second, and extractInFolder goes back. Several
 * tests make such a step fail and verify that the link keeps what it had. Archives carry lists
 * that mix both link classes and must return them in order. Paths such as /x/Receipt.pdf only
 * supply names and need not exist.
 */
#include "foundation/QBFileLink.h"
#include "foundation/QBLink.h"
#include "foundation/QBMailLink.h"

#include "platform/QBKeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>

namespace {

// EXPECT_TRUE is used because GoogleTest's ASSERT macros return without a value and cannot stand
// in a function that returns one. The path comes back so that a test can create a file and name it
// in one expression. The parent folder must already exist.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

// A missing file and an empty one both read as no bytes, so comparisons are meaningful only
// against content that isn't empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named explicitly because a buffer, unlike a file, has no extension to derive
    // it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// If the data file can't be opened the result is empty, and the decoding test asserts against that
// before it goes on.
QByteArray previousGenerationArchive()
{
    // Binary keyed archive as the previous generation wrote it: an NSMutableArray holding a
    // TSKFileLink with "path" and "URL" and a TSKMailLink without subject.
    return readFile(QStringLiteral(ZV_TEST_DATA_DIR "/links-previous-generation.archive"));
}

// A stored copy of a file, as decoding an archive with "data" gives it.
std::unique_ptr<QBFileLink> storedLink(const QString& originalPath, const QByteArray& bytes)
{
    auto link = std::make_unique<QBFileLink>();
    // Extraction takes only the file name from this URL; nothing is read from the original path.
    link->setURL(QUrl::fromLocalFile(originalPath));
    link->setData(bytes);
    return link;
}

TEST(QBFileLink, ExtractChoosesAFreeNumberedName)
{
    // The existing names are created in the folder first, and written is the name the new copy
    // must then receive.
    struct Case {
        QString storedName;
        QStringList existing;
        QString written;
    };
    // The number goes before the last extension only, so archive.tar.gz becomes archive.tar 1.gz.
    // A name that already ends in a number counts on from it: Scan 3 leads to Scan 4, not to Scan
    // 3 1.
    const Case cases[] = {
        {QStringLiteral("Receipt.pdf"), {}, QStringLiteral("Receipt.pdf")},
        {QStringLiteral("Receipt.pdf"), {QStringLiteral("Receipt.pdf")}, QStringLiteral("Receipt 1.pdf")},
        {QStringLiteral("Receipt.pdf"),
         {QStringLiteral("Receipt.pdf"), QStringLiteral("Receipt 1.pdf")},
         QStringLiteral("Receipt 2.pdf")},
        {QStringLiteral("Scan 3.jpg"), {QStringLiteral("Scan 3.jpg")}, QStringLiteral("Scan 4.jpg")},
        {QStringLiteral("notes"), {QStringLiteral("notes")}, QStringLiteral("notes 1")},
        {QStringLiteral("archive.tar.gz"), {QStringLiteral("archive.tar.gz")}, QStringLiteral("archive.tar 1.gz")},
        // A name from a document never leaves the folder.
        {QStringLiteral(".."), {}, QStringLiteral("Attachment")},
    };
    for (const Case& c : cases) {
        // A new folder per case keeps the existing files exactly those listed, which the count at
        // the end relies on.
        QTemporaryDir dir;
        for (const QString& name : c.existing)
            writeFile(dir.filePath(name), "old " + name.toUtf8());
        auto link = storedLink(QStringLiteral("/somewhere/") + c.storedName, "new bytes");

        ASSERT_TRUE(link->extractInFolder(dir.path())) << c.storedName.toStdString();
        const QString written = dir.filePath(c.written);
        EXPECT_EQ(readFile(written), QByteArray("new bytes")) << c.written.toStdString();
        // Success turns the copy back into a reference: the URL names the file just written, the
        // bytes are dropped and a bookmark is made. The URL may therefore differ from the stored
        // name.
        EXPECT_EQ(link->URL(), QUrl::fromLocalFile(written));
        EXPECT_TRUE(link->data().isNull());
        EXPECT_FALSE(link->bookmarkData().isEmpty());
        for (const QString& name : c.existing)
            EXPECT_EQ(readFile(dir.filePath(name)), "old " + name.toUtf8()) << "overwrote " << name.toStdString();
        // Exactly one file more than before, so no second copy or visible working file was left
        // behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), c.existing.size() + 1);
    }
}

TEST(QBFileLink, ExtractCreatesTheFolderAndKeepsTheCopyWhenItCannotWrite)
{
    QTemporaryDir dir;
    auto link = storedLink(QStringLiteral("/x/Receipt.pdf"), "pdf");
    // Neither a nor b exists yet, so extraction has to create the whole chain of folders.
    ASSERT_TRUE(link->extractInFolder(dir.filePath(QStringLiteral("a/b"))));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("a/b/Receipt.pdf"))), QByteArray("pdf"));

    // A plain file where the folder should be: nothing can be written there.
    const QString blocker = writeFile(dir.filePath(QStringLiteral("blocker")), "x");
    auto failing = storedLink(QStringLiteral("/x/Receipt.pdf"), "pdf");
    EXPECT_FALSE(failing->extractInFolder(blocker + QStringLiteral("/inside")));
    // The bytes in the link may be the only copy left, so they can be dropped only after a
    // successful write. The URL stays as well, and the extraction can be tried again elsewhere.
    EXPECT_EQ(failing->data(), QByteArray("pdf"));
    EXPECT_EQ(failing->URL(), QUrl::fromLocalFile(QStringLiteral("/x/Receipt.pdf")));

    auto withoutCopy = std::make_unique<QBFileLink>(QUrl::fromLocalFile(QStringLiteral("/x/y.txt")));
    // The folder is usable here, so the refusal comes from the link having no bytes; no empty file
    // is made in their place.
    EXPECT_FALSE(withoutCopy->extractInFolder(dir.path()));
}

TEST(QBFileLink, StoreKeepsTheFileOrAReducedImage)
{
    QTemporaryDir dir;
    // 4000 x 3000 and the limit of 800 x 600 have the same proportions, so the reduced image fills
    // the limit exactly at a factor of 0.2.
    const QByteArray photo = pngOfSize(4000, 3000);
    const QString photoPath = writeFile(dir.filePath(QStringLiteral("photo.png")), photo);
    const QString textPath = writeFile(dir.filePath(QStringLiteral("notes.txt")), "plain text");

    // The limit is shared by all file links and is read when store runs, so the order here
    // matters. The photo and the text file are stored under it, but only the photo is an image to
    // reduce.
    QBFileLink::setImageMaxSize(QSize(800, 600));
    QBFileLink reduced{QUrl::fromLocalFile(photoPath)};
    reduced.store();
    QBFileLink text{QUrl::fromLocalFile(textPath)};
    text.store();
    // A default QSize switches the limit off. The next store keeps the photo byte for byte, and
    // later tests find no limit left behind.
    QBFileLink::setImageMaxSize(QSize());
    QBFileLink asIs{QUrl::fromLocalFile(photoPath)};
    asIs.store();

    // QBuffer wants a pointer it could write through, hence the cast. QImageReader opens the
    // buffer for reading only, so the link's bytes are not changed.
    QBuffer buffer(const_cast<QByteArray*>(&reduced.data()));
    QImageReader reader(&buffer);
    // A reduced image is encoded anew as JPEG, although the source was a PNG.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(800, 600));
    EXPECT_EQ(text.data(), QByteArray("plain text"));
    EXPECT_EQ(asIs.data(), photo);
    for (const QBFileLink* link : {&reduced, &text, &asIs}) {
        // Once the bytes are held, the references to the file are gone, whether or not an image
        // was reduced.
        EXPECT_TRUE(link->bookmarkData().isNull());
        EXPECT_TRUE(link->aliasData().isNull());
    }
    EXPECT_EQ(text.name(), QStringLiteral("notes.txt"));
}

TEST(QBFileLink, StoreOfAnUnreadableFileKeepsTheReferences)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("gone.pdf")), "x");
    QBFileLink link{QUrl::fromLocalFile(path)};
    // The bookmark is read while the file still exists, to be compared after the failed store.
    const QByteArray bookmark = link.bookmarkData();
    QFile::remove(path);
    link.store();
    // A failed read must not cost the link its references: no bytes are set, and bookmark and URL
    // remain the way to the file.
    EXPECT_TRUE(link.data().isNull());
    EXPECT_EQ(link.bookmarkData(), bookmark);
    EXPECT_EQ(link.URL(), QUrl::fromLocalFile(path));
}

TEST(QBFileLink, EqualityFollowsTheBookmarkBytes)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("a.txt")), "a");
    QBFileLink first{QUrl::fromLocalFile(path)};
    QBFileLink second{QUrl::fromLocalFile(path)};
    // Two separate objects made from the same file get identical bookmark bytes, and that is what
    // makes them equal.
    EXPECT_TRUE(first.isEqualToLink(&second));

    // The same path now names another file: the bookmarks differ. The old file is
    // moved aside rather than removed, so that its inode stays taken and the new file
    // cannot be given it (other processes create files in the same folder meanwhile).
    ASSERT_TRUE(QFile::rename(path, dir.filePath(QStringLiteral("moved.txt"))));
    writeFile(path, "b");
    QBFileLink later{QUrl::fromLocalFile(path)};
    EXPECT_FALSE(first.isEqualToLink(&later));

    QBFileLink none;
    QBFileLink alsoNone;
    // Two links without bookmarks are not equal; missing bytes don't count as a match.
    EXPECT_FALSE(none.isEqualToLink(&alsoNone));
    QBMailLink mail(QStringLiteral("id"), QString());
    // Links of another class can be passed too and compare as different.
    EXPECT_FALSE(first.isEqualToLink(&mail));
}

TEST(QBFileLink, ResolveFollowsTheBookmarkOrLeavesTheLink)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("a.txt")), "a");
    QBFileLink link{QUrl::fromLocalFile(path)};
    // Changing the URL leaves the bookmark in place, so the two now disagree. resolve trusts the
    // bookmark and puts the real path back.
    link.setURL(QUrl::fromLocalFile(QStringLiteral("/stale/name.txt")));
    link.resolve();
    EXPECT_EQ(link.URL(), QUrl::fromLocalFile(path));
    EXPECT_TRUE(link.isResolved());

    QFile::remove(path);
    link.setURL(QUrl::fromLocalFile(QStringLiteral("/last/known.txt")));
    // The bookmark leads nowhere once the file is gone, and resolve then leaves the last known URL
    // alone. Name and folder can still be shown from it.
    link.resolve();
    EXPECT_EQ(link.URL(), QUrl::fromLocalFile(QStringLiteral("/last/known.txt")));
    EXPECT_EQ(link.name(), QStringLiteral("known.txt"));
    EXPECT_EQ(link.folderURL(), QUrl::fromLocalFile(QStringLiteral("/last")));

    // A bookmark of another system's format is not understood and changes nothing.
    QBFileLink foreign;
    foreign.setURL(QUrl::fromLocalFile(QStringLiteral("/Users/a/b.pdf")));
    // The length is given because the literal contains zero bytes; without it the array would end
    // after "book".
    foreign.setBookmarkData(QByteArray("book\0\0\0\0mark", 12));
    foreign.resolve();
    EXPECT_EQ(foreign.URL(), QUrl::fromLocalFile(QStringLiteral("/Users/a/b.pdf")));
    EXPECT_EQ(QBFileLink().name(), QStringLiteral("???"));
}

TEST(QBFileLink, NameIsAnnouncedWhenTheURLChanges)
{
    QBFileLink link;
    QStringList seen;
    // The observer reads the name from the link itself, so the announcement has to come after the
    // URL has changed.
    QBObservation observation = link.observe(QStringLiteral("name"), [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        seen.append(link.name());
    });
    link.setURL(QUrl::fromLocalFile(QStringLiteral("/a/Receipt.pdf")));
    // Setting an equal URL announces nothing, so the list below has one entry rather than two.
    link.setURL(QUrl::fromLocalFile(QStringLiteral("/a/Receipt.pdf")));
    EXPECT_EQ(seen, QStringList{QStringLiteral("Receipt.pdf")});
}

TEST(QBFileLink, PasteboardGivesOneLinkPerFile)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/a/one.pdf")), QUrl(QStringLiteral("https://example.com/x")),
                  QUrl::fromLocalFile(QStringLiteral("/a/two.jpg"))});
    // The web address in the middle is skipped, so the second link is two.jpg and positions don't
    // match those of the URL list.
    const auto links = QBFileLink::linksFromPasteboard(&data);
    ASSERT_TRUE(links.has_value());
    ASSERT_EQ(links->size(), 2u);
    EXPECT_EQ(links->at(1)->name(), QStringLiteral("two.jpg"));

    QMimeData empty;
    empty.setText(QStringLiteral("text only"));
    // Nothing usable gives no value rather than an empty list, so callers must test the result
    // first.
    EXPECT_FALSE(QBFileLink::linksFromPasteboard(&empty).has_value());
}

TEST(QBLinkArchive, RoundTripKeepsEveryField)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(QStringLiteral("Receipt.pdf")), "pdf bytes");

    QBLinkList links;
    links.push_back(std::make_unique<QBFileLink>(QUrl::fromLocalFile(path)));
    auto stored = std::make_unique<QBFileLink>(QUrl::fromLocalFile(path));
    // Both file links start from the same file. This flag alone makes the second one travel as
    // bytes instead of as a reference.
    stored->setStoreData(true);
    links.push_back(std::move(stored));
    links.push_back(std::make_unique<QBMailLink>(QStringLiteral("abc@example.com"), QStringLiteral("Invoice")));

    QBError error;
    const QByteArray archive = QBArchivedDataWithLinks(links, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    const auto decoded = QBLinksFromArchivedData(archive, &error);
    ASSERT_TRUE(decoded.has_value()) << error.message().toStdString();
    ASSERT_EQ(decoded->size(), 3u);

    // The cast checks that the class survived the archive, as the list itself holds links of
    // either class.
    const auto* reference = dynamic_cast<const QBFileLink*>(decoded->at(0).get());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->URL(), QUrl::fromLocalFile(path));
    EXPECT_FALSE(reference->bookmarkData().isEmpty());
    EXPECT_TRUE(reference->data().isNull());
    EXPECT_TRUE(reference->isEqualToLink(links.at(0).get()));

    // storeData writes the file's bytes and no references.
    const auto* copy = dynamic_cast<const QBFileLink*>(decoded->at(1).get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->data(), QByteArray("pdf bytes"));
    EXPECT_TRUE(copy->bookmarkData().isNull());
    EXPECT_TRUE(copy->aliasData().isNull());
    // The URL travels with the bytes, as extraction later needs the file name from it.
    EXPECT_EQ(copy->URL(), QUrl::fromLocalFile(path));

    const auto* mail = dynamic_cast<const QBMailLink*>(decoded->at(2).get());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->mailID(), QStringLiteral("abc@example.com"));
    EXPECT_EQ(mail->name(), QStringLiteral("Invoice"));
}

TEST(QBLinkArchive, PreviousGenerationArchiveDecodesIntoTheCurrentClasses)
{
    const QByteArray archive = previousGenerationArchive();
    ASSERT_FALSE(archive.isEmpty());
    QBError error;
    // The archive names the older classes; decoding maps them to QBFileLink and QBMailLink, as the
    // casts below show.
    const auto links = QBLinksFromArchivedData(archive, &error);
    ASSERT_TRUE(links.has_value()) << error.message().toStdString();
    ASSERT_EQ(links->size(), 2u);

    // "path" wins over "URL".
    const auto* file = dynamic_cast<const QBFileLink*>(links->at(0).get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->URL(), QUrl::fromLocalFile(QStringLiteral("/Users/old/Documents/Receipt.pdf")));
    EXPECT_TRUE(file->bookmarkData().isNull());

    const auto* mail = dynamic_cast<const QBMailLink*>(links->at(1).get());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->mailID(), QStringLiteral("1234.5678@mail.example.com"));
    EXPECT_FALSE(mail->name().isEmpty()); // no subject: the "NoSubject" text
    EXPECT_NE(mail->name(), QStringLiteral("NoSubject"));
}

TEST(QBLinkArchive, RefusesWhatIsNotAListOfLinks)
{
    QBError error;
    // Bytes that are no archive fail in the unarchiver, and its error domain is passed on
    // unchanged.
    EXPECT_FALSE(QBLinksFromArchivedData(QByteArray("not an archive"), &error).has_value());
    EXPECT_EQ(error.domain(), QBKeyedArchiveErrorDomain);

    const QByteArray notAList = QBKeyedArchiver::archivedData(QStringLiteral("text"));
    // The error is cleared before the next call, so a non-null error afterwards must come from
    // that call.
    error = QBError();
    EXPECT_FALSE(QBLinksFromArchivedData(notAList, &error).has_value());
    EXPECT_FALSE(error.isNull());

    // The outer value is a list this time, so the refusal has to come from looking at its
    // elements.
    const QByteArray strings = QBKeyedArchiver::archivedData(QVariantList{QStringLiteral("a")});
    error = QBError();
    EXPECT_FALSE(QBLinksFromArchivedData(strings, &error).has_value());
    EXPECT_FALSE(error.isNull());

    // A class the document may not name: the previous generation's archive with the
    // link class renamed.
    QByteArray renamed = previousGenerationArchive();
    // Both names have 11 characters, so every offset in the binary archive stays right. The class
    // name is then the only thing decoding can object to.
    renamed.replace("TSKFileLink", "EvilFileLnk");
    error = QBError();
    EXPECT_FALSE(QBLinksFromArchivedData(renamed, &error).has_value());
    EXPECT_EQ(error.domain(), QBKeyedArchiveErrorDomain);

    // No bytes at all mean no links: a success with an empty list, unlike bytes that can't be
    // decoded.
    const auto empty = QBLinksFromArchivedData(QByteArray(), &error);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(QBMailLink, MessageAddressEscapesTheIdentifier)
{
    struct Case {
        QString mailID;
        QString address;
    };
    // The identifier is wrapped in angle brackets, written %3C and %3E. In the third case the
    // plain > becomes %3E and the %3E after it is kept, which gives %3E twice in a row.
    const Case cases[] = {
        {QStringLiteral("1234.abc@example.com"), QStringLiteral("message:%3C1234.abc%40example.com%3E")},
        // Nothing in an identifier can add a path, a query, a fragment or another address.
        {QStringLiteral("a/b?c#d e"), QStringLiteral("message:%3Ca%2Fb%3Fc%23d%20e%3E")},
        {QStringLiteral("x>%3E<javascript:1"), QStringLiteral("message:%3Cx%3E%3E%3Cjavascript%3A1%3E")},
        // Escapes already in the identifier are kept, not escaped twice.
        {QStringLiteral("a%40b"), QStringLiteral("message:%3Ca%40b%3E")},
    };
    for (const Case& c : cases) {
        const QUrl url = QBMailLink(c.mailID, QString()).messageURL();
        EXPECT_TRUE(url.isValid()) << c.mailID.toStdString();
        EXPECT_EQ(url.scheme(), QStringLiteral("message"));
        // FullyEncoded is needed because the default form may show some escapes as plain
        // characters, which would hide what was really escaped.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.address);
        EXPECT_TRUE(url.query().isEmpty());
        EXPECT_TRUE(url.fragment().isEmpty());
    }
}

TEST(QBMailLink, NameEqualityAndPasteboard)
{
    QBMailLink mail(QStringLiteral("id-1"), QString());
    // Without a subject the name still isn't empty; a substitute text is used.
    EXPECT_FALSE(mail.name().isEmpty());
    QStringList seen;
    QBObservation observation =
        mail.observe(QStringLiteral("name"), [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { seen.append(mail.name()); });
    // The name is derived from the subject, so changing the subject must announce the name as
    // well.
    mail.setSubject(QStringLiteral("Lunch"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("Lunch")});

    // The identifier alone decides equality; the subjects here differ.
    EXPECT_TRUE(mail.isEqualToLink(std::make_unique<QBMailLink>(QStringLiteral("id-1"), QStringLiteral("x")).get()));
    EXPECT_FALSE(mail.isEqualToLink(std::make_unique<QBMailLink>(QStringLiteral("id-2"), QString()).get()));

    // No mailID means that the pasteboard must give no link.
    struct Case {
        QString mozURL; // address, line break, title; empty: only a URL list
        QString url;
        std::optional<QString> mailID;
        QString subject;
    };
    // Scheme and escapes are read without regard to case, so MESSAGE:%3cghi%3e gives ghi. A web
    // address, or a message address without the escaped brackets, is not taken for a mail.
    const Case cases[] = {
        {QStringLiteral("message:%3Cabc@x.com%3E\nHello"), QString(), QStringLiteral("abc@x.com"),
         QStringLiteral("Hello")},
        {QString(), QStringLiteral("message:%3Cdef@x.com%3E"), QStringLiteral("def@x.com"), QString()},
        {QStringLiteral("MESSAGE:%3cghi%3e\nCase"), QString(), QStringLiteral("ghi"), QStringLiteral("Case")},
        {QString(), QStringLiteral("https://example.com/"), std::nullopt, QString()},
        {QStringLiteral("message:abc\nNo brackets"), QString(), std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        QMimeData data;
        // This format is UTF-16 text, two bytes per unit, with the address and title on separate
        // lines. The byte count is therefore twice the string's size.
        if (!c.mozURL.isEmpty())
            data.setData(QStringLiteral("text/x-moz-url"),
                         QByteArray(reinterpret_cast<const char*>(c.mozURL.utf16()), c.mozURL.size() * 2));
        if (!c.url.isEmpty())
            data.setUrls({QUrl(c.url)});
        const auto links = QBMailLink::linksFromPasteboard(&data);
        ASSERT_EQ(links.has_value(), c.mailID.has_value()) << c.mozURL.toStdString() << c.url.toStdString();
        // Cases that expect no link are finished here, since the lines below read the list.
        if (!links)
            continue;
        ASSERT_EQ(links->size(), 1u);
        EXPECT_EQ(links->front()->mailID(), *c.mailID);
        EXPECT_EQ(links->front()->subject(), c.subject);
    }
}

} // namespace
