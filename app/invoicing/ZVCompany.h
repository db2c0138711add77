#pragma once

#include <QImage>
#include <QSet>
#include <QString>

#include "invoicing/ZVInvoicingTotals.h"
#include "store/QBDatabaseObject.h"

class ZVCurrency;
class ZVInvoice;

// The issuer of invoices. Table "ZVCompany": "index", "name", "logo" (PNG,
// with "logoScale"), "identificationNumber", "taxesNumber", "address",
// "phone", "mail", "webSite", "nextInvoiceNumber", "currency". The library
// keeps the ordered list; names are unique among the document's companies.
// The invoices keep the set of their company's invoices in step.
class ZVCompany : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVCompany)
public:
    static constexpr int LogoMaxSize = 300;
    static constexpr int LogoScale = 3;

    ZVCompany();
    ~ZVCompany() override;

    qint64 index() const { return index_; }
    // No undo (the library's list operations carry it).
    void setIndex(qint64 index);
    const QString& name() const { return name_; }
    // Empty becomes the localised "NewCompany"; made unique among the companies.
    void setName(const QString& name);
    const QImage& logo() const { return logo_; }
    // A logo larger than 300 by 300 points is fitted and drawn at scale 3.
    void setLogo(const QImage& logo);
    const QString& identificationNumber() const { return identificationNumber_; }
    void setIdentificationNumber(const QString& text);
    const QString& taxesNumber() const { return taxesNumber_; }
    void setTaxesNumber(const QString& text);
    const QString& address() const { return address_; }
    void setAddress(const QString& text);
    const QString& phone() const { return phone_; }
    void setPhone(const QString& text);
    const QString& mail() const { return mail_; }
    void setMail(const QString& text);
    const QString& webSite() const { return webSite_; }
    void setWebSite(const QString& text);
    const QString& nextInvoiceNumber() const { return nextInvoiceNumber_; }
    void setNextInvoiceNumber(const QString& text);
    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency; invalidates the totals.
    void setCurrency(ZVCurrency* currency);

    // The next number, advancing the stored one (with undo): the run of
    // digits at the start (after spaces and a sign) plus one, zero-padded to
    // the text's length. A null text gives a null text and changes nothing.
    QString generateInvoiceNumber();

    const QSet<ZVInvoice*>& invoices() const { return invoices_; }
    void setInvoices(const QSet<ZVInvoice*>& invoices) { invoices_ = invoices; }
    void addInvoice(ZVInvoice* invoice);
    void removeInvoice(ZVInvoice* invoice);

    // Totals over the invoices, estimates skipped, in the company's currency.
    QBDecimal amountWithoutTaxes() const { return total(ZVInvoicingTotals::AmountWithoutTaxes); }
    QBDecimal amount() const { return total(ZVInvoicingTotals::Amount); }
    QBDecimal paidAmountWithoutTaxes() const { return total(ZVInvoicingTotals::PaidAmountWithoutTaxes); }
    QBDecimal paidAmount() const { return total(ZVInvoicingTotals::PaidAmount); }
    QBDecimal plannedPaidAmountWithoutTaxes() const { return total(ZVInvoicingTotals::PlannedPaidAmountWithoutTaxes); }
    QBDecimal plannedPaidAmount() const { return total(ZVInvoicingTotals::PlannedPaidAmount); }
    QBDecimal remainingAmountWithoutTaxes() const;
    QBDecimal remainingAmount() const;
    double progress() const;
    double plannedProgress() const;
    void computeAmounts() const;
    void invalidateAmounts();

    QString synchronizationDescription() const override;

protected:
    void awakeFromCreation() override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

private:
    QBDecimal total(ZVInvoicingTotals::Kind kind) const;
    QString uniqueName(const QString& name) const;
    template <auto Setter>
    void setText(QString& field, const QString& text);

    qint64 index_ = 0;
    QString name_;
    QImage logo_;
    QString identificationNumber_;
    QString taxesNumber_;
    QString address_;
    QString phone_;
    QString mail_;
    QString webSite_;
    QString nextInvoiceNumber_;
    ZVCurrency* currency_ = nullptr;
    QSet<ZVInvoice*> invoices_;
    mutable ZVInvoicingTotals totals_;
};
