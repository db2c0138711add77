#pragma once

#include "window/QBMainViewControllerButton.h"
#include "window/QBSectionsController.h"
#include "window/QBStandardTreeNodesDataSource.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QBAlert;
class QBCSVImportController;
class QBDateFormatter;
class QBNumberFormatter;
class QBSingleDataSourceSectionsController;
class QLabel;
class QMenu;
class QPagedPaintDevice;
class ZVAccount;
class ZVCompany;
class ZVInvoice;
class ZVInvoiceController;
class ZVInvoiceItemsDataSource;
class ZVInvoiceTemplate;
class ZVInvoicingListController;
class ZVTransaction;

// Every invoice of the document, newest first, searched on its texts and its
// items' texts. The selection goes to the invoice editor (several through one
// proxy) and to the items list under the list. The commands print, mail, save
// as HTML and book payments of the selected invoices with a template or an
// account asked for in a sheet; each stored change is one undo step.
class ZVInvoicesDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVInvoicesDataSource)
public:
    static inline const QString Name = QStringLiteral("Invoices");
    // What the accounts screen shows after a booking or for an invoice's payments.
    using TransactionsPresenter =
        std::function<void(const QList<ZVAccount*>& accounts, const QList<ZVTransaction*>& transactions)>;

    ZVInvoicesDataSource();
    ~ZVInvoicesDataSource() override;

    ZVInvoiceController* invoiceController() const { return invoiceController_.get(); }
    ZVInvoicingListController* templatesController() const { return templatesController_.get(); }
    QBSingleDataSourceSectionsController* itemsController() const { return itemsController_.get(); }
    ZVInvoiceItemsDataSource* itemsDataSource() const;
    void setInfoLabel(QLabel* label);
    QLabel* infoLabel() const { return infoLabel_; }
    void setInvoiceControllerButton(QBMainViewControllerButton* button);
    void setTemplatesButton(QBMainViewControllerButton* button);
    void setLibraryController(QBSectionsController* library) { libraryController_ = library; }
    void setTransactionsPresenter(TransactionsPresenter presenter) { presentTransactions_ = std::move(presenter); }
    // The view that previews given transactions (the transaction list lives in a layer above).

    void setDatabaseManager(QBDatabaseManager* manager) override;
    // The amount, date, progress, company, type, currency and client columns draw with their cells.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void updateFilterPredicate() override;
    // The status, type, amount, date, company and client filters (status ones
    // exclude each other, type ones too).
    static QBFilterList invoiceFilters();
    void setFiltersBar(QBFiltersBar* bar);
    // Points the company and client filters' menus at the document's library.
    void updateFilterMenus();
    void observerDidEndUpdates(QBObserver* observer) override;
    void observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associated, const QString& keyPath) override;
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
    QVariant valueForObject(QBRuntimeObject* object, const QBTableColumn* column) const override;
    // A printed cell: the client's name after its icon, dates, percentages and amounts in the invoice's currency.
    QRectF drawObject(QPainter* painter, QBRuntimeObject* object, const QRectF& rect,
                      const QBTableColumn* column) const override;
    // The payments of the invoices, as wide as the list; none without a payment.
    QWidget* previewViewControllerForObjects(const QList<QBRuntimeObject*>& objects) const override;
    static QList<ZVTransaction*> paymentsOf(const QList<ZVInvoice*>& invoices);
    bool canExportToCSV() const override { return true; }
    QString fileNameForExporting() const override;
    bool validateMenuItem(const QString& action) const override;

    // Whether the invoice passes the search text (case and diacritics ignored).
    static bool matches(const ZVInvoice* invoice, const QString& search);
    QList<ZVInvoice*> selectedInvoices() const;
    // The invoices the list shows after filtering.
    QList<ZVInvoice*> shownInvoices() const;
    QString infoForInvoices(const QList<ZVInvoice*>& invoices, bool selected) const;
    void updateInfoLabel();

    // Fills the add button's menu with the companies; picking one adds its invoice.
    void fillCompanyMenu(QMenu* menu);
    // A new selected invoice of the company, numbered from its sequence (one undo step).
    ZVInvoice* addInvoiceForCompany(ZVCompany* company);

    // Asks for a template in a sheet (or says there is none); the block gets the choice.
    QBAlert* showTemplateChooser(const QString& title, std::function<void(ZVInvoiceTemplate*)> chosen);
    // The template's HTML of the invoice; empty with the engine's message when it fails.
    static QString renderInvoice(ZVInvoiceTemplate* invoiceTemplate, ZVInvoice* invoice, QString* error);
    // No selection: the list itself; else the first selected invoice through a
    // template, to the device's printer or, for a PDF file, through the PDF export.
    bool print(QPagedPaintDevice* device);
    // One message per selected invoice with its PDF attached.
    void mail();
    // The selected invoices as HTML files in a folder asked for.
    void saveAsHTML();
    // The selected invoices' files in the folder, names unique within the save;
    // the names of those not written.
    QStringList writeHTMLFiles(ZVInvoiceTemplate* invoiceTemplate, const QList<ZVInvoice*>& invoices,
                               const QString& folder, QStringList* errors = nullptr) const;
    // Payments of the selected invoices into an account asked for.
    void createTransaction();
    QList<ZVTransaction*> createTransactions(const QList<ZVInvoice*>& invoices, ZVAccount* account);
    void showPayments(ZVInvoice* invoice);
    // Invoices from a CSV file asked for; added in one undo step.
    void import();
    QList<ZVInvoice*> importRows(const QVariantList& rows, const QVariantMap& mapping, const QBDateFormatter& dates,
                                 const QBNumberFormatter& numbers);

private:
    mutable QHash<QString, QPointer<QWidget>> cells_;
    QWidget* sheetWindow() const;
    void showAlert(const QString& title, const QString& message);

    std::unique_ptr<ZVInvoiceController> invoiceController_;
    std::unique_ptr<ZVInvoicingListController> templatesController_;
    std::unique_ptr<QBSingleDataSourceSectionsController> itemsController_;
    QPointer<QLabel> infoLabel_;
    QPointer<QBMainViewControllerButton> invoiceControllerButton_;
    QPointer<QBMainViewControllerButton> templatesButton_;
    QPointer<QBSectionsController> libraryController_;
    TransactionsPresenter presentTransactions_;
    std::unique_ptr<QBCSVImportController> importController_;
    std::unique_ptr<QBObserver> companiesMenuObserver_;
    std::unique_ptr<QBObserver> clientsMenuObserver_;
};
