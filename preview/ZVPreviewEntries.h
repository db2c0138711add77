#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

class ZVPreviewDatabaseManager;

// One row of a preview: an entry at the top of the account tree.
struct ZVPreviewRow {
    QString name;
    QImage icon; // null: the name only
};

// Reads the top-level entries of a document, in the user's order.
class ZVPreviewEntries {
public:
    enum class Outcome {
        Read,          // rows may still be empty (no root row, no entries)
        CannotOpen,    // not a document of ours, unreadable, or a bound was hit
        Protected,     // a password is set: nothing may be shown
    };

    // Stored icons are rounded to 24 by 24 points when `roundsIcons` is set.
    static Outcome read(const QUrl& url, bool roundsIcons, QList<ZVPreviewRow>* rows, QString* problem);

    // The image of a row without a stored icon, chosen by the stored class and
    // account type; null for anything else. Exposed for the tests.
    static QImage defaultIcon(const QString& storedClass, const QString& type);

private:
    static Outcome readRows(ZVPreviewDatabaseManager& manager, bool roundsIcons, QList<ZVPreviewRow>* rows,
                            QString* problem);
};
