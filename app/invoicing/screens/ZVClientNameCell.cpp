/*
 * Shows a client's icon and name, and turns dropped or pasted image data into a new icon.
 * imageFrom extracts and limits the picture; putImage stores it.
 */
#include "ZVClientNameCell.h"

#include "invoicing/ZVAbstractClient.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"

#include <QImageReader>
#include <QMimeData>
#include <QUrl>

namespace {

// Icons are small: larger pictures are refused before they are decoded.
constexpr int MaxImageSide = 4096;

} // namespace

ZVClientNameCell::ZVClientNameCell(QWidget* parent) : QBStandardTableCellView(parent)
{
    setImageKeyPath(QStringLiteral("roundedIcon"));
    setValueKeyPath(QStringLiteral("name"));
}

QImage ZVClientNameCell::imageFrom(const QMimeData* data)
{
    if (!data)
        return {};
    // Image data carried directly wins: if it is too large the result is null, and the files are
    // not tried.
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.width() <= MaxImageSide && image.height() <= MaxImageSide)
            return image;
        return {};
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        QImageReader reader(url.toLocalFile());
        // The size is asked for before read() decodes the picture. A file whose size the reader
        // cannot tell is skipped, and the next one is tried.
        const QSize size = reader.size();
        if (!reader.canRead() || !size.isValid() || size.width() > MaxImageSide || size.height() > MaxImageSide)
            continue;
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return {};
}

bool ZVClientNameCell::putImage(QBRuntimeObject* object, const QImage& image)
{
    auto* client = dynamic_cast<ZVAbstractClient*>(object);
    if (!client || image.isNull() || client->isDeleted())
        return false;
    // Without an undo manager the icon is set all the same. The action name is given while the
    // group is still open.
    QBUndoManager* undo = client->databaseManager() ? client->databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    client->setIcon(image);
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("ChangeIcon")));
        undo->endUndoGrouping();
    }
    return true;
}
