#pragma once

#include "controls/QBContactsSource.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Reads contact cards of vCard 3.0 and 4.0 files: folded lines,
// quoted-printable values, charsets, inline photos. Cards it cannot read
// are skipped with a logged error naming the file and line; photo
// addresses (URIs) are never fetched. Files and card counts are bounded.
class QBVCardReader {
public:
    static constexpr qint64 MaximumFileSize = 16 * 1024 * 1024;
    static constexpr int MaximumCardCount = 20000;
    static constexpr qint64 MaximumPhotoSize = 2 * 1024 * 1024;

    struct Error {
        QString fileName;
        int line = 0;
        QString message;
    };

    QList<QBAddressBookPerson> readData(const QByteArray& bytes, const QString& fileName);
    // Every "*.vcf" file of the folder, in name order.
    QList<QBAddressBookPerson> readFolder(const QString& path);
    const QList<Error>& errors() const { return errors_; }

private:
    void fail(const QString& fileName, int line, const QString& message);

    QList<Error> errors_;
};

// The contacts of the vCard files in the folder chosen in the settings
// (user default "QBContactsFolder").
class QBVCardContactsSource : public QBContactsSource {
public:
    static inline const QString FolderKey = QStringLiteral("QBContactsFolder");

    // An empty folder reads the setting.
    explicit QBVCardContactsSource(const QString& folder = QString());
    QList<QBAddressBookPerson> people() const override;
    QString emptyListMessage() const override;
    // Only a source that reads the setting: a fixed folder stays as given.
    bool canChooseFolder() const override { return folder_.isEmpty(); }
    void setFolder(const QString& path) const override;

private:
    QString folder() const;

    QString folder_;
};
