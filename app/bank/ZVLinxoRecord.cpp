#include "bank/ZVLinxoRecord.h"

#include "bank/ZVBankLogging.h"
#include "library/ZVApplicationResources.h"
#include "sync/http/QBURLConnection.h"

#include <QBuffer>
#include <QImageReader>

QB_DEFINE_RUNTIME_CLASS(ZVLinxoRecord, QBRuntimeObject, [](QBClassBuilder<ZVLinxoRecord>& c) {
    c.property(QStringLiteral("icon"), &ZVLinxoRecord::cachedIcon);
})

ZVLinxoRecord::~ZVLinxoRecord()
{
    // Its completion would reach a released record.
    if (iconConnection_)
        iconConnection_->cancel();
}

void ZVLinxoRecord::setProperties(const QVariantMap& properties)
{
    if (properties.value(logoKey()) != properties_.value(logoKey()))
        logoTried_ = false;
    properties_ = properties;
}

QString ZVLinxoRecord::textValue(const QString& key) const
{
    const QVariant value = properties_.value(key);
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
    }
    return value.isNull() ? QString() : value.toString();
}

void ZVLinxoRecord::setIcon(const QImage& icon)
{
    icon_ = icon;
    didChangeValueForKey(u"icon");
}

QImage ZVLinxoRecord::icon()
{
    if (!icon_.isNull())
        return icon_;
    const QString address = properties_.value(logoKey()).toString();
    // Tried once: a logo that fails or is refused is not asked for again at every paint.
    if (!address.isEmpty() && !logoTried_) {
        logoTried_ = true;
        const QUrl url(address);
        if (url.scheme() == QLatin1String("https") && url.isValid())
            startLogoDownload(url);
        else
            qCWarning(lcZVBank) << "Logo address ignored: not an https address";
    }
    return icon_.isNull() ? defaultIcon() : icon_;
}

QImage ZVLinxoRecord::defaultIcon()
{
    return ZVApplicationImageNamed(QStringLiteral("FinancialInstitution"));
}

void ZVLinxoRecord::startLogoDownload(const QUrl& url)
{
    QBURLRequest request(url);
    // The record's destructor cancels the connection, so the completion never outlives it.
    iconConnection_ = QBURLConnection::create(request, [this](QBURLConnection* connection, bool failed) {
        finishLogoDownload(failed ? QByteArray() : connection->data());
    });
    iconConnection_->setMaximumBodySize(MaximumLogoBytes);
}

void ZVLinxoRecord::finishLogoDownload(const QByteArray& data)
{
    const std::shared_ptr<QBURLConnection> finished = std::move(iconConnection_);
    setIcon(logoFromData(data));
}

QImage ZVLinxoRecord::logoFromData(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > MaximumLogoBytes)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaximumLogoPixels || size.height() > MaximumLogoPixels) {
        qCWarning(lcZVBank) << "Logo refused: unreadable or too large" << size;
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    const int pixels = int(LogoPoints * LogoScale);
    if (image.width() > pixels || image.height() > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(LogoScale);
    return image;
}
