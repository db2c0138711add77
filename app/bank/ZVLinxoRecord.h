#pragma once

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <QImage>
#include <QVariantMap>

#include <memory>

class QBURLConnection;

// An institution or connection of the aggregation service: the JSON object as received,
// from which every value is derived on demand, and the logo, downloaded once when first
// asked for (observable as "icon").
class ZVLinxoRecord : public QBRuntimeObject {
    QB_RUNTIME_CLASS(ZVLinxoRecord)
public:
    // Logos are small pictures: larger bodies or images are refused before decoding.
    static constexpr qint64 MaximumLogoBytes = 2 * 1024 * 1024;
    static constexpr int MaximumLogoPixels = 4096;
    static constexpr int LogoPoints = 32;
    static constexpr qreal LogoScale = 3;

    ZVLinxoRecord() = default;
    explicit ZVLinxoRecord(const QVariantMap& properties) : properties_(properties) {}
    ~ZVLinxoRecord() override;

    const QVariantMap& properties() const { return properties_; }
    // New values: a logo at a new address is tried in its turn.
    void setProperties(const QVariantMap& properties);

    // The cached logo; otherwise starts its download (once per record, whatever its end)
    // and answers the default image "FinancialInstitution".
    QImage icon();
    const QImage& cachedIcon() const { return icon_; }
    void setIcon(const QImage& icon);
    QBURLConnection* iconConnection() const { return iconConnection_.get(); }

    // The logo bytes as an image fitting LogoPoints at LogoScale; null for anything else.
    static QImage logoFromData(const QByteArray& data);
    static QImage defaultIcon();

protected:
    // The JSON key of the logo's address.
    virtual QString logoKey() const { return QStringLiteral("logo"); }
    // The text form of a JSON value ("id": 12 gives "12").
    QString textValue(const QString& key) const;

private:
    void startLogoDownload(const QUrl& url);
    void finishLogoDownload(const QByteArray& data);

    QVariantMap properties_;
    QImage icon_;
    std::shared_ptr<QBURLConnection> iconConnection_;
    bool logoTried_ = false;
};
