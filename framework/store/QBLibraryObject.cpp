#include "store/QBLibraryObject.h"

#include "foundation/QBImageExtensions.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

#include "platform/QBKeyedUnarchiver.h"

#include <QPainter>
#include <QPainterPath>

QB_DEFINE_STORED_CLASS(QBLibraryObject, QBDatabaseObject, [](QBStoredClassBuilder<QBLibraryObject>& c) {
    c.column({QStringLiteral("class"), QBColumnEncoding::Class});
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &QBLibraryObject::name, &QBLibraryObject::setName)
        .synchronizedAs(QStringLiteral("LibraryObject.name"))
        .archivedAs(QStringLiteral("name"));
    // The archive keeps the icon's pixels only; initWithCoder restores its scale.
    c.field({QStringLiteral("icon"), QBColumnEncoding::Image, QStringLiteral("rawIcon")}, &QBLibraryObject::rawIcon,
            &QBLibraryObject::setIcon)
        .synchronizedAs(QStringLiteral("LibraryObject.icon"))
        .archivedAs(QStringLiteral("icon"))
        .byClass(QBStoredAspect::Decode);
    c.field({QStringLiteral("hidden"), QBColumnEncoding::Bool}, &QBLibraryObject::isHidden, &QBLibraryObject::setHidden)
        .synchronizedAs(QStringLiteral("LibraryObject.hidden"))
        .archivedAs(QStringLiteral("hidden"));
    c.property(QStringLiteral("icon"), &QBLibraryObject::icon, &QBLibraryObject::setIcon)
        .dependsOn({QStringLiteral("rawIcon"), QStringLiteral("defaultIcon")});
    c.property(QStringLiteral("roundedIcon"), &QBLibraryObject::roundedIcon)
        .dependsOn({QStringLiteral("rawIcon"), QStringLiteral("defaultIcon")});
    c.property(QStringLiteral("defaultIcon"), &QBLibraryObject::defaultIcon);
    c.property(QStringLiteral("isLeaf"), &QBLibraryObject::isLeaf);
})

namespace {

bool sameImage(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.cacheKey() == b.cacheKey();
}

// Redrawn to fit maxPoints at the given pixels per point; an image that fits is kept.
QImage fitted(const QImage& image, int maxPoints, int scale)
{
    return QB::resizedImageWithMaxSize(image, QSizeF(maxPoints, maxPoints), scale);
}

} // namespace

QBLibraryObject::QBLibraryObject() = default;

QBLibraryObject::~QBLibraryObject() = default;

void QBLibraryObject::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // A subclass that names new objects does it in its setName.
    setName(QString());
}

void QBLibraryObject::setName(const QString& name)
{
    setStoredValue<&QBLibraryObject::setName>(name_, name);
}

void QBLibraryObject::setIcon(const QImage& icon)
{
    if (sameImage(icon, rawIcon_))
        return;
    if (isLoadingValues()) {
        // Read from a row or copied from another object: stored as it is.
        rawIcon_ = icon;
        roundedIcon_ = QImage();
        didChangeValueForKey(u"rawIcon");
        return;
    }
    const QImage old = rawIcon_;
    registerUndo([this, old] { setIcon(old); });
    rawIcon_ = fitted(icon, IconMaxSize, IconScale);
    roundedIcon_ = QImage();
    didChangeValueForKey(u"rawIcon");
    addModification();
}

QImage QBLibraryObject::roundedIcon() const
{
    if (rawIcon_.isNull())
        return defaultIcon();
    if (roundedIcon_.isNull()) {
        const qreal scale = qMax<qreal>(1.0, rawIcon_.devicePixelRatio());
        QImage rounded(QSize(24, 24) * scale, QImage::Format_ARGB32_Premultiplied);
        rounded.setDevicePixelRatio(scale);
        rounded.fill(Qt::transparent);
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 24, 24), 2, 2);
        painter.setClipPath(clip);
        painter.drawImage(QRectF(0, 0, 24, 24), rawIcon_);
        painter.end();
        roundedIcon_ = rounded;
    }
    return roundedIcon_;
}

void QBLibraryObject::setHidden(bool hidden)
{
    setStoredValue<&QBLibraryObject::setHidden>(hidden_, hidden);
}

void QBLibraryObject::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    LoadingScope loading(this);
    // Checked as a stored blob is: archives come from the clipboard and from peers.
    QImage icon = QBDatabaseResultSet::imageFromData(coder.decodeData(QStringLiteral("icon")), "PNG");
    if (!icon.isNull()) {
        // The archive keeps pixels only: an icon larger than the largest size in points
        // was drawn at more pixels per point.
        const int largest = qMax(icon.width(), icon.height());
        icon.setDevicePixelRatio(qBound(1, (largest + IconMaxSize - 1) / IconMaxSize, IconScale));
    }
    setIcon(icon);
}
