#pragma once

#include "export/ZVExportPlugin.h"

// The OFX 1.0.2 (SGML) writer: a signon response, then one statement per
// account (bank, credit card or investment). The header names the encoding of
// the bytes (UTF-8, or US-ASCII with the windows-1252 or ISO-8859-1 charset);
// dates use the configured format only when it is an OFX form; amounts carry
// no grouping; a transaction without external ID takes its own ID as FITID;
// "&", "<" and ">" are escaped and line breaks become spaces.
class ZVOFXExportPlugin : public ZVExportPlugin {
    QB_RUNTIME_CLASS(ZVOFXExportPlugin)
public:
    // The placeholder broker of investment statements.
    static inline const QString BrokerID = QStringLiteral("broker.invalid");

    QString formatDescription() const override { return QStringLiteral("OFX"); }
    QString extension() const override { return QStringLiteral("ofx"); }
    QString MIMEType() const override { return QStringLiteral("text/ofx"); }
    QList<const QBStringEncoding*> availableEncodings() const override;
    const QBStringEncoding* effectiveEncoding() const override;
    std::optional<QStringList> possibleKeyPathsForTransactionsField(const QString& field) const override;
    std::optional<QVariantList> possibleValuesForTransactionsField(const QString& field) const override;
    ZVExportTransformers transformers() const override;
    // The configured date format when OFX knows it, else "yyyyMMdd".
    QString OFXDateFormat() const;
    // The locale's three-letter language and country codes (the country empty when it names none).
    static QString languageCode(const QLocale& locale);
    static QString countryCode(const QLocale& locale);
    // Text made safe for an SGML data element.
    static QString escaped(const QString& text);

protected:
    bool writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink) override;
    void awakeFromCreation() override;
};
