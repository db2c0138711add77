/*
 * Keeps a file either as a reference, a URL with a bookmark, or as a copy of its bytes, and
 * converts between the two. store() follows the bookmark, reads the bytes into data_ and then
 * drops the bookmark; extractInFolder() writes the bytes to a new file, points the URL at it and
 * makes a fresh bookmark. Archiving runs store() first when storeData_ is set. The image size
 * limit and the save folder are shared by all links and guarded by one mutex.
 */
#include "foundation/QBFileLink.h"

#include "foundation/QBImageExtensions.h"

#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLogging.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

QB_DEFINE_RUNTIME_CLASS(QBFileLink, QBLink, [](QBClassBuilder<QBFileLink>& c) {
    // The lambda picks the one-argument setURL, since the name is overloaded and a bare member
    // pointer would be ambiguous.
    c.property(QStringLiteral("URL"), &QBFileLink::URL, [](QBFileLink& link, const QUrl& url) { link.setURL(url); });
    c.property(QStringLiteral("bookmarkData"), &QBFileLink::bookmarkData, &QBFileLink::setBookmarkData);
    c.property(QStringLiteral("aliasData"), &QBFileLink::aliasData, &QBFileLink::setAliasData);
    c.property(QStringLiteral("data"), &QBFileLink::data, &QBFileLink::setData);
    c.property(QStringLiteral("storeData"), &QBFileLink::storeData, &QBFileLink::setStoreData);
    // Both values are computed from URL_ and have no storage of their own, so they change when it
    // does.
    c.dependent(QStringLiteral("name"), {QStringLiteral("URL")});
    c.dependent(QStringLiteral("previewItemURL"), {QStringLiteral("URL")});
    c.creatable();
})

namespace {

// URLFromBookmark accepts only records whose first line is exactly this, so changing it makes
// bookmarks in saved documents unreadable. It must not contain a line break, the field separator.
const QByteArray bookmarkMagic = QByteArrayLiteral("QBBookmark 1");

// The mutex covers both other fields; the accessors hold it while they read or write and return
// copies, never references.
struct ClassSettings {
    QMutex mutex;
    QSize imageMaxSize;
    QString saveDirectory;
};

ClassSettings& settings()
{
    static ClassSettings instance;
    return instance;
}

// Uses stat, which follows symbolic links, so the identity is that of the target. On failure the
// outputs keep the caller's values.
bool fileIdentity(const QString& path, quint64* device, quint64* inode)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *device = quint64(info.st_dev);
    *inode = quint64(info.st_ino);
    return true;
}

// One safe file-name component of a name that comes from a document.
QString safeFileName(QString name)
{
    // Turns separators into ordinary characters so that the name stays one component: "../x"
    // becomes ".._x".
    name.replace(u'/', u'_');
    name.remove(QChar(0));
    // These names would stand for the folder itself or its parent, not for a file in it.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("Attachment");
    return name;
}

} // namespace

QBFileLink::QBFileLink(const QUrl& URL)
    : URL_(URL)
{
    updateBookmarkData();
}

QBFileLink::~QBFileLink() = default;

void QBFileLink::setURL(const QUrl& URL, bool resolved)
{
    // The bookmark is not touched, so after this call it may still describe the previous file, and
    // resolve() would go back to that one. Code that needs both in step calls updateBookmarkData()
    // afterwards.
    if (URL == URL_ && resolved == resolved_)
        return;
    // Access to a file needs no grant here; the flag only records how the URL was found.
    URL_ = URL;
    resolved_ = resolved;
    didChangeValueForKey(u"URL");
}

QByteArray QBFileLink::bookmarkForURL(const QUrl& URL)
{
    if (!URL.isLocalFile())
        return QByteArray();
    // Made absolute because URLFromBookmark refuses relative paths.
    const QString path = QFileInfo(URL.toLocalFile()).absoluteFilePath();
    quint64 device = 0;
    quint64 inode = 0;
    // A failure is accepted: device and inode stay 0 and the path is still recorded. If a file
    // appears there later, its identity differs and the bookmark reads as stale.
    fileIdentity(path, &device, &inode);
    // The path goes last because it may itself contain line breaks, while the numbers before it
    // cannot.
    return bookmarkMagic + '\n' + QByteArray::number(device) + '\n' + QByteArray::number(inode) + '\n'
        + path.toUtf8();
}

QUrl QBFileLink::URLFromBookmark(const QByteArray& bookmark, bool* stale)
{
    if (stale)
        *stale = false;
    // Bookmarks written elsewhere (another system's format) are not understood: no URL.
    const QList<QByteArray> parts = bookmark.split('\n');
    if (parts.size() < 4 || parts.at(0) != bookmarkMagic)
        return QUrl();
    bool deviceOK = false;
    bool inodeOK = false;
    const quint64 device = parts.at(1).toULongLong(&deviceOK);
    const quint64 inode = parts.at(2).toULongLong(&inodeOK);
    // The 3 counts the separators. With device 5 and inode 42 the path starts at 12 + 1 + 2 + 3 =
    // 18. Taking the rest from there, rather than the fourth part, keeps a path with line breaks
    // whole.
    const qsizetype pathStart = parts.at(0).size() + parts.at(1).size() + parts.at(2).size() + 3;
    const QString path = QString::fromUtf8(bookmark.mid(pathStart));
    if (!deviceOK || !inodeOK || !QDir::isAbsolutePath(path))
        return QUrl();
    quint64 currentDevice = 0;
    quint64 currentInode = 0;
    if (!fileIdentity(path, &currentDevice, &currentInode))
        return QUrl();
    // Another file at the same path, as after a save that replaces the file, still gives a URL;
    // the flag lets resolve() record the new identity.
    if (stale)
        *stale = currentDevice != device || currentInode != inode;
    return QUrl::fromLocalFile(path);
}

void QBFileLink::updateBookmarkData()
{
    bookmarkData_ = bookmarkForURL(URL_);
    aliasData_ = QByteArray();
}

void QBFileLink::resolve()
{
    if (!bookmarkData_.isEmpty()) {
        bool stale = false;
        const QUrl found = URLFromBookmark(bookmarkData_, &stale);
        if (!found.isEmpty()) {
            // The URL must be set before the bookmark is refreshed, because updateBookmarkData()
            // computes it from URL_.
            setURL(found, true);
            if (stale)
                updateBookmarkData();
        }
        return;
    }
    // Aliases of older documents cannot be followed here: the stored URL stands.
}

void QBFileLink::store()
{
    // Comes first so that the bytes are read from the place the bookmark leads to, and because the
    // bookmark is dropped at the end.
    resolve();
    data_ = QByteArray();
    const QString path = URL_.isLocalFile() ? URL_.toLocalFile() : QString();
    if (path.isEmpty())
        return;

    const QSize maxSize = imageMaxSize();
    // With no size limit the image decoder is skipped and the file is copied byte for byte. A file
    // that does not decode as an image, or whose reduced form cannot be saved, also ends in that
    // plain copy.
    if (!maxSize.isEmpty()) {
        QImageReader reader(path);
        // Applies the orientation stored in the image's metadata to the pixels, which are all that
        // the reduced copy is made from.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            if (QB::resizedImageWithMaxSize(image, QSizeF(maxSize)).save(&buffer, "JPG", 80))
                data_ = jpeg;
        }
    }
    // Null and empty differ throughout this class: null means no stored copy, empty means a copy
    // of an empty file.
    if (data_.isNull()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Keep the references: a link with neither would have lost its file.
            qCWarning(lcQBFoundation) << "could not store a copy of" << path << file.errorString();
            return;
        }
        data_ = file.readAll();
        if (data_.isNull())
            data_ = QByteArray(""); // an empty file is still a stored copy
    }
    // Reached only with a copy in data_, so the references are given up last. Null values make
    // encodeWithCoder write empty variants for both.
    bookmarkData_ = QByteArray();
    aliasData_ = QByteArray();
}

bool QBFileLink::extractInFolder(const QString& folder)
{
    // Tests for null, not for empty, so that the copy of an empty file can be written out too.
    if (data_.isNull())
        return false;
    if (!QDir().mkpath(folder)) {
        qCWarning(lcQBFoundation) << "could not create the folder" << folder;
        return false;
    }
    // Only the last suffix is split off, and the number goes before it: "report.tar.gz" becomes
    // "report.tar 1.gz".
    const QFileInfo original(URL_.path());
    QString name = safeFileName(original.completeBaseName());
    const QString suffix = original.suffix().contains(u'/') ? QString() : original.suffix();
    auto pathFor = [&](const QString& candidate) {
        return QDir(folder).filePath(suffix.isEmpty() ? candidate : candidate + u'.' + suffix);
    };

    static const QRegularExpression numbered(QStringLiteral("\\A(.*) ([0-9]+)\\z"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
    // Continues a number already in the name. "Plan 7" is tried as it is, then "Plan 8"; "Plan" is
    // followed by "Plan 1". Digits too long for 64 bits convert to 0, so the count goes on from 1.
    QString base = name;
    qint64 number = 0;
    const QRegularExpressionMatch match = numbered.match(name);
    if (match.hasMatch()) {
        base = match.captured(1);
        number = match.captured(2).toLongLong();
    }
    ++number;

    // NewOnly never replaces a file, even one that appears between the check and the write.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const QString path = pathFor(name);
        if (!QFileInfo::exists(path)) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                // The flush brings out errors that buffering would hide, such as a full disk. The
                // partial file is removed and data_ is kept, so the call can be repeated.
                if (file.write(data_) != data_.size() || !file.flush()) {
                    qCWarning(lcQBFoundation) << "could not write" << path << file.errorString();
                    file.close();
                    file.remove();
                    return false;
                }
                file.close();
                // The copy is released only once the file is written, and the bookmark is made
                // last because it needs the new URL.
                setURL(QUrl::fromLocalFile(path));
                data_ = QByteArray();
                updateBookmarkData();
                return true;
            }
            // The open failed and there is still no file, so the cause is not a name taken in the
            // meantime, and other numbers would not help. If a file has appeared, the loop goes on
            // to the next number.
            if (QFileInfo::exists(path) == false) {
                qCWarning(lcQBFoundation) << "could not write" << path << file.errorString();
                return false;
            }
        }
        name = QStringLiteral("%1 %2").arg(base).arg(number);
        ++number;
    }
    return false;
}

QUrl QBFileLink::folderURL() const
{
    if (!URL_.isLocalFile() || URL_.toLocalFile().isEmpty())
        return QUrl();
    return QUrl::fromLocalFile(QFileInfo(URL_.toLocalFile()).absolutePath());
}

void QBFileLink::show()
{
    resolve();
    // Only the folder is handed to the desktop, so that a link can never run the file.
    const QUrl folder = folderURL();
    if (!folder.isEmpty())
        QDesktopServices::openUrl(folder);
}

QString QBFileLink::name() const
{
    if (URL_.isEmpty())
        return QStringLiteral("???");
    return URL_.isLocalFile() ? QFileInfo(URL_.toLocalFile()).fileName() : URL_.fileName();
}

QImage QBFileLink::icon() const
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(URL_.toLocalFile());
    // Tries the icon of the exact type, then the one of its general family, then a plain text
    // icon. A theme without any of them gives a null image.
    QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (themed.isNull())
        themed = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return themed.isNull() ? QImage() : themed.pixmap(32, 32).toImage();
}

bool QBFileLink::isEqualToLink(const QBLink* other) const
{
    // A null or different kind of link fails the cast and is unequal. So is a link without a
    // bookmark, even compared with itself, which includes links that store() has turned into
    // copies.
    const auto* link = dynamic_cast<const QBFileLink*>(other);
    return link && !bookmarkData_.isEmpty() && !link->bookmarkData_.isEmpty()
        && bookmarkData_ == link->bookmarkData_;
}

void QBFileLink::encodeWithCoder(QBKeyedArchiver& coder) const
{
    // Must run before the fields are written, since it replaces the bookmark and alias with data_.
    // The link stays changed after archiving, hence the cast in a const method.
    if (storeData_)
        const_cast<QBFileLink*>(this)->store();
    coder.encodeObject(URL_.isEmpty() ? QVariant() : QVariant(URL_), QStringLiteral("URL"));
    coder.encodeObject(bookmarkData_.isNull() ? QVariant() : QVariant(bookmarkData_), QStringLiteral("bookmarkData"));
    coder.encodeObject(aliasData_.isNull() ? QVariant() : QVariant(aliasData_), QStringLiteral("aliasData"));
    coder.encodeObject(data_.isNull() ? QVariant() : QVariant(data_), QStringLiteral("data"));
}

void QBFileLink::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBLink::initWithCoder(coder);
    const QString path = coder.decodeString(QStringLiteral("path"));
    // Fields are assigned directly and not through setURL. The bookmark is only read here; the
    // file is looked for when resolve() is called.
    URL_ = path.isEmpty() ? coder.decodeURL(QStringLiteral("URL")) : QUrl::fromLocalFile(path);
    bookmarkData_ = coder.decodeData(QStringLiteral("bookmarkData"));
    aliasData_ = coder.decodeData(QStringLiteral("aliasData"));
    data_ = coder.decodeData(QStringLiteral("data"));
}

QString QBFileLink::pasteboardType()
{
    return QStringLiteral("text/uri-list");
}

std::optional<std::vector<std::unique_ptr<QBFileLink>>> QBFileLink::linksFromPasteboard(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    std::vector<std::unique_ptr<QBFileLink>> links;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            links.push_back(std::make_unique<QBFileLink>(url));
    // A list that is returned therefore holds at least one link; web addresses alone count as no
    // files.
    if (links.empty())
        return std::nullopt;
    return links;
}

QSize QBFileLink::imageMaxSize()
{
    ClassSettings& s = settings();
    QMutexLocker lock(&s.mutex);
    return s.imageMaxSize;
}

void QBFileLink::setImageMaxSize(const QSize& size)
{
    ClassSettings& s = settings();
    QMutexLocker lock(&s.mutex);
    s.imageMaxSize = size;
}

QString QBFileLink::saveDirectory()
{
    ClassSettings& s = settings();
    QMutexLocker lock(&s.mutex);
    // The default is worked out under the lock, so two first callers cannot both set it. It is
    // kept even if the folder could not be created, so creation is not tried again on later calls.
    if (s.saveDirectory.isEmpty()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        s.saveDirectory = QDir(documents).filePath(QStringLiteral("Photos"));
        if (!QDir().mkpath(s.saveDirectory))
            qCWarning(lcQBFoundation) << "could not create" << s.saveDirectory;
    }
    return s.saveDirectory;
}

void QBFileLink::setSaveDirectory(const QString& folder)
{
    ClassSettings& s = settings();
    QMutexLocker lock(&s.mutex);
    // The folder is taken as given and not created here. An empty one brings back the default at
    // the next saveDirectory() call.
    s.saveDirectory = folder;
}
