#include "window/QBMenuItemExtensions.h"

#include "foundation/QBImageExtensions.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>

namespace {

const char* const kImageProperty = "QBImage";
const QSizeF kMenuImageSize(64, 16);

void showImage(QAction* item, const QImage& image)
{
    // Cleared first: images compare by pixels alone, so an image differing only in
    // its flags would count as unchanged and not be stored.
    item->setProperty(kImageProperty, QVariant());
    if (!image.isNull())
        item->setProperty(kImageProperty, QVariant(image));
    item->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

} // namespace

namespace QB {
QString titleWithoutEllipsis(const QAction* item)
{
    QString title = item->text();
    if (title.endsWith(QChar(0x2026)))
        title.chop(1);
    else if (title.endsWith(QLatin1String("...")))
        title.chop(3);
    return title;
}

QImage resizedImage(const QAction* item)
{
    return item->property(kImageProperty).value<QImage>();
}

void setResizedImage(QAction* item, const QImage& image)
{
    showImage(item, resizedImageWithMaxSize(image, kMenuImageSize));
}

bool isTemplate(const QAction* item)
{
    return isTemplate(resizedImage(item));
}

void setTemplate(QAction* item, bool isTemplate)
{
    QImage image = resizedImage(item);
    if (image.isNull())
        return;
    QB::setTemplate(image, isTemplate);
    showImage(item, image);
}
} // namespace QB
