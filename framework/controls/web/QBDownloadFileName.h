#pragma once

#include <QString>

class QBError;

// Names and moves of downloaded files. A server's suggested name is outside
// input: it becomes one plain file-name component, and a finished file moves
// into its folder only under a name nothing holds yet.
class QBDownloadFileName {
public:
    // The last component of the name without control or format characters,
    // leading dots or surrounding spaces, at most 255 bytes in UTF-8 (the
    // extension kept); "Download" when nothing is left.
    static QString safeComponent(const QString& suggestedName);

    // Moves the file into the folder under the first free form of the name,
    // never over an existing file; answers the path it now has, or empty.
    static QString moveIntoFolder(const QString& sourcePath, const QString& folder, const QString& name,
                                  QBError* error = nullptr);
};
