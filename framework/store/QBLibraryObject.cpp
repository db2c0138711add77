#include "store/QBLibraryObject.h"

#include "foundation/QBImageExtensions.h"

#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass,
                           (QString(), QList<QBStoredColumn>{{QStringLiteral("class"), QBColumnEncoding::Class},
                                                             {QStringLiteral("name"), QBColumnEncoding::String},
                                                             {QStringLiteral("icon"), QBColumnEncoding::Image,
                                                              QStringLiteral("rawIcon")},
                                                             {QStringLiteral("hidden"), QBColumnEncoding::Bool}}),
                           QBLibraryObject, QBDatabaseObject, [](QBClassBuilder<QBLibraryObject>& c) {
                               c.property(QStringLiteral("name"), &QBLibraryObject::name, &QBLibraryObject::setName);
                               c.property(QStringLiteral("rawIcon"), &QBLibraryObject::rawIcon,
                                          &QBLibraryObject::setIcon);
                               c.property(QStringLiteral("icon"), &QBLibraryObject::icon, &QBLibraryObject::setIcon)
                                   .dependsOn({QStringLiteral("rawIcon"), QStringLiteral("defaultIcon")});
                               c.property(QStringLiteral("roundedIcon"), &QBLibraryObject::roundedIcon)
                                   .dependsOn({QStringLiteral("rawIcon"), QStringLiteral("defaultIcon")});
                               c.property(QStringLiteral("hidden"), &QBLibraryObject::isHidden,
                                          &QBLibraryObject::setHidden);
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
    return resizedImageWithMaxSize(image, QSizeF(maxPoints, maxPoints), scale);
}

template <class T>
T* as(QBDatabaseObject* object)
{
    return dynamic_cast<T*>(object);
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
    setStoredValue<QBLibraryObject>(name_, name, u"name", &QBLibraryObject::setName);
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
    setStoredValue<QBLibraryObject>(hidden_, hidden, u"hidden", &QBLibraryObject::setHidden);
}

QBSynchronizationChangeList QBLibraryObject::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    auto* library = as<QBLibraryObject>(other);
    if (!library)
        return changes;
    auto append = [&changes](QBSynchronizationChangePtr change) {
        if (change)
            changes.append(std::move(change));
    };
    append(QBSynchronizationChange::compareValue(
        name_.isEmpty() ? QVariant() : QVariant(name_), this,
        library->name_.isEmpty() ? QVariant() : QVariant(library->name_), other,
        QStringLiteral("LibraryObject.name"), [](QBDatabaseObject* target, const QVariant& value) {
            if (auto* object = as<QBLibraryObject>(target))
                object->setName(value.toString());
        }));
    append(QBSynchronizationChange::compareImage(
        rawIcon_, this, library->rawIcon_, other, QStringLiteral("LibraryObject.icon"),
        [](QBDatabaseObject* target, const QImage& value) {
            if (auto* object = as<QBLibraryObject>(target))
                object->setIcon(value);
        },
        QSize(24, 24)));
    append(QBSynchronizationChange::compareBool(hidden_, this, library->hidden_, other,
                                                QStringLiteral("LibraryObject.hidden"),
                                                [](QBDatabaseObject* target, bool value) {
                                                    if (auto* object = as<QBLibraryObject>(target))
                                                        object->setHidden(value);
                                                }));
    return changes;
}

void QBLibraryObject::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    coder.encodeObject(name_.isNull() ? QVariant() : QVariant(name_), QStringLiteral("name"));
    QByteArray png;
    if (!rawIcon_.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        rawIcon_.save(&buffer, "PNG");
    }
    coder.encodeObject(png.isEmpty() ? QVariant() : QVariant(png), QStringLiteral("icon"));
    coder.encodeBool(hidden_, QStringLiteral("hidden"));
}

void QBLibraryObject::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    LoadingScope loading(this);
    setName(coder.decodeString(QStringLiteral("name")));
    const QByteArray png = coder.decodeData(QStringLiteral("icon"));
    QImage icon;
    if (!png.isEmpty() && icon.loadFromData(png, "PNG")) {
        // The archive keeps pixels only: an icon larger than the largest size in points
        // was drawn at more pixels per point.
        const int largest = qMax(icon.width(), icon.height());
        icon.setDevicePixelRatio(qBound(1, (largest + IconMaxSize - 1) / IconMaxSize, IconScale));
    }
    setIcon(icon);
    setHidden(coder.decodeBool(QStringLiteral("hidden")));
}
