#pragma once

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>

class QBURLConnection;

// A bank preset of the bank list: its record as received (keys "name", "country",
// "iconURL", "webURL" and the OFX settings), a fresh ID, and the logo, downloaded at most
// once per institution object (a new search brings new objects), so a host that is down
// is not asked again at every paint. Logos come only over https, at most MaximumLogoBytes,
// decoded under an allocation limit and scaled to fit LogoPoints. Observable keys: "name",
// "country", "icon".
class ZVFinancialInstitution : public QBRuntimeObject {
    QB_RUNTIME_CLASS(ZVFinancialInstitution)
public:
    static constexpr qint64 MaximumLogoBytes = 1024 * 1024;
    static constexpr int LogoPoints = 32;
    static constexpr qreal LogoScale = 3;

    ZVFinancialInstitution();
    explicit ZVFinancialInstitution(const QVariantMap& properties);
    ~ZVFinancialInstitution() override;

    const QString& ID() const { return ID_; }
    const QVariantMap& properties() const { return properties_; }
    void setProperties(const QVariantMap& properties) { properties_ = properties; }
    QString name() const;
    QString country() const;
    // The "webURL" property, or none.
    QString webURL() const;

    // The downloaded logo, or none (no download is started).
    const QImage& icon() const { return icon_; }
    void setIcon(const QImage& icon);
    // The logo, starting its one download on first need; the default image
    // "FinancialInstitution" until it is there.
    QImage displayIcon();
    // The logo rounded to 24 points with a radius of 2; falls back to displayIcon().
    QImage roundedIcon();
    QBURLConnection* iconConnection() const { return iconConnection_.get(); }
    bool hasTriedIconDownload() const { return iconTried_; }

    // The bytes as a logo fitting LogoPoints at LogoScale; null for anything else.
    static QImage logoFromData(const QByteArray& data);
    static QImage defaultIcon();

private:
    void finishLogoDownload(const QByteArray& data);

    QString ID_;
    QVariantMap properties_;
    QImage icon_;
    QImage roundedIcon_;
    bool iconTried_ = false;
    std::shared_ptr<QBURLConnection> iconConnection_;
};
