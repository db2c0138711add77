#pragma once

#include <QImage>
#include <QVariantMap>

// A bank preset of the import's bank list: its icon and its properties (key
// "webURL": the bank's web address as text). A plain record.
class ZVFinancialInstitution {
public:
    const QImage& icon() const { return icon_; }
    void setIcon(const QImage& icon) { icon_ = icon; }
    const QVariantMap& properties() const { return properties_; }
    void setProperties(const QVariantMap& properties) { properties_ = properties; }
    // The "webURL" property, or none.
    QString webURL() const;

private:
    QImage icon_;
    QVariantMap properties_;
};
