#pragma once

#include "platform/QBNotificationCenter.h"
#include "window/QBFiltersBar.h"
#include "window/QBSingleDataSourceSectionsController.h"

#include <QPointer>


class QBMainViewControllerButton;
class QLabel;
class QMenu;
class QPagedPaintDevice;
class QToolButton;
class ZVInvoicesDataSource;

// The invoices screen: the invoices list over the items of the selected ones,
// and a bar with the company menu of the add button, the actions menu, the
// information line and the right-pane buttons of the invoice editor, the item
// editor and the templates list. Its slots are the commands the window's menus
// reach (the save-as-HTML command is not "save": the document's Save stays the
// document's).
class ZVInvoicesController : public QBSingleDataSourceSectionsController {
    Q_OBJECT
public:
    static inline const QString StateKey = QStringLiteral("invoicesControllerState");

    explicit ZVInvoicesController(QObject* parent = nullptr);
    ~ZVInvoicesController() override;

    ZVInvoicesDataSource* invoicesDataSource() const;
    QWidget* barView();
    QToolButton* addButton();
    QMenu* actionsMenu();
    QMenu* itemsMenu();
    QBMainViewControllerButton* invoiceControllerButton();
    QBMainViewControllerButton* itemControllerButton();
    QBMainViewControllerButton* templatesButton();
    QBFiltersBar* filtersBar() const { return filtersBar_; }
    bool print(QPagedPaintDevice* device);
    void setDatabaseManager(QBDatabaseManager* manager) override;
    bool validateMenuItem(const QString& command) const override;

public Q_SLOTS:
    void mail();
    void saveAsHTML();
    void createTransaction();
    void importInvoices();
    void addInvoiceItem();
    void sortAlphabetically();

protected:
    void loadView() override;

private:
    QWidget* makeItemsPane(QWidget* parent);
    void makeBar();
    void updateActivities();

    QPointer<QWidget> barView_;
    QPointer<QBFiltersBar> filtersBar_;
    QPointer<QToolButton> addButton_;
    QPointer<QMenu> actionsMenu_;
    QPointer<QMenu> itemsMenu_;
    QPointer<QBMainViewControllerButton> invoiceControllerButton_;
    QPointer<QBMainViewControllerButton> itemControllerButton_;
    QPointer<QBMainViewControllerButton> templatesButton_;
    QBNotificationToken sizeToken_;
};
