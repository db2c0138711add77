#pragma once

#include "foundation/QBLink.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

// A link to a file on disk, which can also carry a stored copy of the file's bytes.
//
// Its bookmark is this system's own small record of where the file was (its path and
// the file's identity on its device); two links compare equal only when their bookmarks
// are byte-identical. Alias data from older documents is kept as it was read but cannot
// be followed here.
class QBFileLink : public QBLink {
    QB_RUNTIME_CLASS(QBFileLink)

public:
    QBFileLink() = default;
    // Stores the URL and computes the bookmark.
    explicit QBFileLink(const QUrl& URL);
    ~QBFileLink() override;

    const QUrl& URL() const { return URL_; }
    void setURL(const QUrl& URL) { setURL(URL, false); }
    // resolved: whether access to the file was obtained through the bookmark.
    void setURL(const QUrl& URL, bool resolved);
    bool isResolved() const { return resolved_; }

    const QByteArray& bookmarkData() const { return bookmarkData_; }
    void setBookmarkData(const QByteArray& data) { bookmarkData_ = data; }
    const QByteArray& aliasData() const { return aliasData_; }
    void setAliasData(const QByteArray& data) { aliasData_ = data; }
    // A stored copy of the file (or of a reduced image); null when none.
    const QByteArray& data() const { return data_; }
    void setData(const QByteArray& data) { data_ = data; }
    // When set, archiving stores the file's bytes instead of the references.
    bool storeData() const { return storeData_; }
    void setStoreData(bool storeData) { storeData_ = storeData; }

    // Recomputes the bookmark from URL; the alias data is dropped (no aliases here).
    void updateBookmarkData();
    // Finds the file again through the bookmark; a bookmark that no longer leads to a
    // file leaves the link as it was.
    void resolve() override;
    // Turns the link into a stored copy of the file. A file that cannot be read leaves
    // the link's references in place (and no stored copy).
    void store();
    // Writes the stored copy into the folder under the file's name, numbered so that no
    // existing file is overwritten, and links to the new file. Answers whether it was
    // written; on failure the stored copy stays.
    bool extractInFolder(const QString& folder);
    // Reveals the file's folder in the desktop's file manager. Never opens or runs the file.
    void show() override;
    // The folder that show() hands to the desktop; empty without a local file.
    QUrl folderURL() const;

    // The file's name, or "???" without a URL.
    QString name() const override;
    QImage icon() const override;
    QUrl previewItemURL() const override { return URL_; }
    // True for another file link with byte-identical bookmark data.
    bool isEqualToLink(const QBLink* other) const override;

    // Archive keys "URL", "bookmarkData", "aliasData", "data"; with storeData set, the file
    // is stored first. Older archives give the file by "path", which then wins over "URL".
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Clipboard and drag-and-drop: file URLs ("text/uri-list").
    static QString pasteboardType();
    // One new link per local file of the data, in order; nullopt when there is none.
    static std::optional<std::vector<std::unique_ptr<QBFileLink>>> linksFromPasteboard(const QMimeData* data);

    // Images stored by store() are reduced to fit this size (points); an empty size, the
    // default, stores images as they are.
    static QSize imageMaxSize();
    static void setImageMaxSize(const QSize& size);
    // The "Photos" folder of the user's documents folder, created on first request.
    static QString saveDirectory();
    static void setSaveDirectory(const QString& folder);

    // The bookmark of a local file as this system writes it; empty when the URL is not
    // a local file.
    static QByteArray bookmarkForURL(const QUrl& URL);
    // The file a bookmark leads to: empty when it does not lead to an existing file;
    // stale is set when the file there is not the one recorded.
    static QUrl URLFromBookmark(const QByteArray& bookmark, bool* stale = nullptr);

private:
    QUrl URL_;
    QByteArray bookmarkData_;
    QByteArray aliasData_;
    QByteArray data_;
    bool storeData_ = false;
    bool resolved_ = false;
};
