#pragma once

#include "invoicing/ZVAbstractClient.h"

struct QBAddressBookAddress;
class QBAddressBookPerson;

// A client: contact fields "address", "phone", "mail" and the invoices
// addressed to it (kept by the invoices). Its rows hold "ZVClient" as class.
class QBZVClient : public ZVAbstractClient {
    QB_RUNTIME_CLASS(QBZVClient)
public:
    QBZVClient();
    ~QBZVClient() override;

    const QString& address() const { return address_; }
    void setAddress(const QString& text);
    const QString& phone() const { return phone_; }
    void setPhone(const QString& text);
    const QString& mail() const { return mail_; }
    void setMail(const QString& text);

    QSet<ZVInvoice*> invoices() const override { return invoices_; }
    void setInvoices(const QSet<ZVInvoice*>& invoices) { invoices_ = invoices; }
    void addInvoice(ZVInvoice* invoice);
    void removeInvoice(ZVInvoice* invoice);

    void computeAmounts() const override;
    QImage defaultIcon() const override;

    // Fills name, icon, first address, first phone and first e-mail from a
    // contact card, each through its undoable setter.
    void initializeFromRecord(const QBAddressBookPerson& person);
    // The street; then ZIP code, city and state on one line; then the country.
    static QString formattedAddress(const QBAddressBookAddress& address);

protected:
    QString defaultName() const override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    QString address_;
    QString phone_;
    QString mail_;
    QSet<ZVInvoice*> invoices_;
};
