#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

// One entry of a Dropbox metadata reply: a file or a folder. entryWithDictionary makes
// the right kind from the reply's ".tag"; any other tag (or none) gives nothing.
class QBDropboxEntry {
public:
    virtual ~QBDropboxEntry() = default;

    static std::shared_ptr<QBDropboxEntry> entryWithDictionary(const QVariantMap& dictionary);

    // The file identifier ("id"), usable wherever a path is expected.
    const QString& ID() const { return ID_; }
    const QString& name() const { return name_; }
    // "path_display".
    const QString& path() const { return path_; }

protected:
    explicit QBDropboxEntry(const QVariantMap& dictionary);

private:
    QString ID_;
    QString name_;
    QString path_;
};

// A file entry: its "client_modified" date (whole seconds, UTC) and revision ("rev").
class QBDropboxFile : public QBDropboxEntry {
public:
    explicit QBDropboxFile(const QVariantMap& dictionary);

    const QDateTime& modificationDate() const { return modificationDate_; }
    const QString& revision() const { return revision_; }

    // "client_modified" text: "yyyy-MM-ddTHH:mm:ssZ" in UTC; a fraction of a second is dropped.
    static QString stringFromDate(const QDateTime& date);
    // An invalid date for any other text.
    static QDateTime dateFromString(const QString& text);

private:
    QDateTime modificationDate_;
    QString revision_;
};

class QBDropboxFolder : public QBDropboxEntry {
public:
    explicit QBDropboxFolder(const QVariantMap& dictionary) : QBDropboxEntry(dictionary) {}
};

using QBDropboxEntryPtr = std::shared_ptr<QBDropboxEntry>;
using QBDropboxFilePtr = std::shared_ptr<QBDropboxFile>;
