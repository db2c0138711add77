#pragma once

#include "import/plugins/ZVImportPlugin.h"

class ZVOFXDocument;

// Open Financial Exchange statements (files and Direct Connect answers) in
// both published forms. Raw values are keyed by the OFX element names; the
// bank, card and investment statements become imported accounts.
class ZVOFXImportPlugin : public ZVImportPlugin {
    QB_RUNTIME_CLASS(ZVOFXImportPlugin)
public:
    QString formatDescription() const override { return QStringLiteral("OFX"); }
    QStringList extensions() const override;
    QStringList MIMETypes() const override;
    // Leaf texts decode with the charset the file declares, else the
    // configured encoding; the text handed back is decoded the same way.
    std::optional<ZVImportedAccountList> parseData(const QByteArray& data, std::optional<QString>* text,
                                                   QBError* error = nullptr) override;
    std::optional<ZVImportedAccountList> parseText(const std::optional<QString>& text) override;
    bool dataIsItsOwnText(const QByteArray& data) const override;
    std::optional<QStringList> possibleTransactionsFieldsForKeyPath(const QString& keyPath) const override;

    // The statements of a read document; none without any.
    static std::optional<ZVImportedAccountList> accountsOfDocument(const ZVOFXDocument& document);

protected:
    void awakeFromCreation() override;
};
