#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

#include "store/QBDatabaseObject.h"

class ZVInvoice;
struct ZVTemplateError;

// An HTML template for invoices, kept in the library's ordered list. Table
// "ZVInvoiceTemplate": "index", "name", "content". Names are unique among
// the document's templates.
class ZVInvoiceTemplate : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVInvoiceTemplate)
public:
    // The resource new templates start from.
    static inline const QString DefaultTemplatePath = QStringLiteral(":/app/DefaultInvoiceTemplate.html");

    ZVInvoiceTemplate();
    ~ZVInvoiceTemplate() override;

    qint64 index() const { return index_; }
    // No undo (the library's list operations carry it).
    void setIndex(qint64 index);
    const QString& name() const { return name_; }
    // Empty becomes the localised "NewInvoiceTemplate"; made unique.
    void setName(const QString& name);
    const QString& content() const { return content_; }
    void setContent(const QString& content);

    // The invoice's variables, texts escaped for HTML and amounts formatted.
    static QVariantMap variablesForInvoice(ZVInvoice* invoice);
    // The rendered HTML, by a fresh engine; errors are logged with the name.
    QString contentForInvoice(ZVInvoice* invoice);
    // The same, the errors also handed to the handler (a screen shows the first).
    QString contentForInvoice(ZVInvoice* invoice, const std::function<void(const ZVTemplateError&, bool)>& handler);
    void templateEngineEncounteredError(const ZVTemplateError& error, bool continuing) const;

    QString synchronizationDescription() const override;

protected:
    void awakeFromCreation() override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    qint64 index_ = 0;
    QString name_;
    QString content_;
};
