#pragma once

#include <QString>

// The kind of a document file told by its content, so that a renamed file still opens
// the right way: the current format is one SQLite database, the previous one a package
// (a folder) holding a SQLite store, the oldest a keyed archive (a binary property
// list). The extension only decides when there is no content to look at (a file not
// written yet).
class ZVDocumentType {
public:
    enum Kind { Unknown, Current, PackageV5, ArchiveV4 };

    inline static const QString currentTypeIdentifier = QStringLiteral("com.quillbeck.zelvano.zdb");
    inline static const QString packageTypeIdentifier = QStringLiteral("com.quillbeck.zelvano.zelvadb");
    inline static const QString archiveTypeIdentifier = QStringLiteral("com.tressock.zelvano.zelva");

    static Kind kindOfFile(const QString& path);
    static Kind kindOfExtension(const QString& path);
    static QString typeIdentifier(Kind kind);
    static bool isLegacy(Kind kind) { return kind == PackageV5 || kind == ArchiveV4; }
};
