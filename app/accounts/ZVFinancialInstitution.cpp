/*
 * Reads a bank's texts from its property map and manages the bank's logo. displayIcon() starts the
 * one https download; its completion passes the bytes through finishLogoDownload() and
 * logoFromData() to setIcon(), which notifies observers of "icon". Until a logo is there, callers
 * get the default image. roundedIcon() works on the same logo and keeps its result until setIcon()
 * replaces the logo.
 */
#include "accounts/ZVFinancialInstitution.h"

#include "library/ZVApplicationResources.h"
#include "sync/http/QBURLConnection.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QUuid>

QB_DEFINE_RUNTIME_CLASS(ZVFinancialInstitution, QBRuntimeObject, [](QBClassBuilder<ZVFinancialInstitution>& c) {
    c.property(QStringLiteral("name"), &ZVFinancialInstitution::name);
    c.property(QStringLiteral("country"), &ZVFinancialInstitution::country);
    c.property(QStringLiteral("icon"), &ZVFinancialInstitution::icon);
})

ZVFinancialInstitution::ZVFinancialInstitution() : ID_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {}

// Delegates to the default constructor for the fresh ID, so two institutions made from the same
// record still have different IDs.
ZVFinancialInstitution::ZVFinancialInstitution(const QVariantMap& properties) : ZVFinancialInstitution()
{
    properties_ = properties;
}

ZVFinancialInstitution::~ZVFinancialInstitution()
{
    // Its completion would reach a released institution.
    if (iconConnection_)
        iconConnection_->cancel();
}

QString ZVFinancialInstitution::name() const
{
    return properties_.value(QStringLiteral("name")).toString();
}

QString ZVFinancialInstitution::country() const
{
    return properties_.value(QStringLiteral("country")).toString();
}

QString ZVFinancialInstitution::webURL() const
{
    return properties_.value(QStringLiteral("webURL")).toString();
}

void ZVFinancialInstitution::setIcon(const QImage& icon)
{
    icon_ = icon;
    // The rounded copy is derived from the icon: kept here, roundedIcon() would go on returning
    // the old logo.
    roundedIcon_ = QImage();
    didChangeValueForKey(u"icon");
}

QImage ZVFinancialInstitution::defaultIcon()
{
    return ZVApplicationImageNamed(QStringLiteral("FinancialInstitution"));
}

QImage ZVFinancialInstitution::displayIcon()
{
    if (!icon_.isNull())
        return icon_;
    const QUrl url(properties_.value(QStringLiteral("iconURL")).toString(), QUrl::StrictMode);
    // A missing "iconURL" gives an invalid URL. Such a call leaves iconTried_ unset, so an address
    // supplied later through setProperties() can still start the download.
    if (!iconTried_ && url.isValid() && url.scheme() == QLatin1String("https")) {
        iconTried_ = true;
        QBURLRequest request(url);
        // The destructor cancels the connection, so the completion never outlives the object.
        iconConnection_ = QBURLConnection::create(request, [this](QBURLConnection* connection, bool failed) {
            finishLogoDownload(failed ? QByteArray() : connection->data());
        });
        iconConnection_->setMaximumBodySize(MaximumLogoBytes);
    }
    return defaultIcon();
}

QImage ZVFinancialInstitution::roundedIcon()
{
    if (icon_.isNull())
        return displayIcon();
    if (roundedIcon_.isNull()) {
        // 24 points at scale 3 are 72 pixels, and the corner radius of 2 becomes 6.
        const int pixels = int(24 * LogoScale);
        QImage rounded(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        rounded.fill(Qt::transparent);
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, pixels, pixels), 2 * LogoScale, 2 * LogoScale);
        painter.setClipPath(clip);
        painter.drawImage(QRect(0, 0, pixels, pixels), icon_);
        painter.end();
        // Set only after painting, so that the painter works in plain pixels; set earlier, the
        // ratio would enlarge the 72-pixel rectangle three times.
        rounded.setDevicePixelRatio(LogoScale);
        roundedIcon_ = rounded;
    }
    return roundedIcon_;
}

void ZVFinancialInstitution::finishLogoDownload(const QByteArray& data)
{
    // Moving the connection out empties the member before observers of "icon" run, while the local
    // keeps the connection alive until its own completion has returned.
    const std::shared_ptr<QBURLConnection> finished = std::move(iconConnection_);
    const QImage logo = logoFromData(data);
    // A failure stores nothing: the default image stays, and no second attempt is made.
    if (!logo.isNull())
        setIcon(logo);
}

QImage ZVFinancialInstitution::logoFromData(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > MaximumLogoBytes)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A small file may announce a huge picture: the decoder may not allocate more than this.
    reader.setAllocationLimit(16);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // 32 points at scale 3 are 96 pixels: a 192 x 96 picture becomes 96 x 48, while a 48 x 48 one
    // keeps its pixels and shows at 16 points.
    const int pixels = int(LogoPoints * LogoScale);
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(LogoScale);
    return image;
}
