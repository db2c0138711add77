#pragma once

#include "window/QBSingleDataSourceSectionsController.h"

#include <QList>
#include <QString>

#include <memory>

class ZVInvoicingEditor;

// A list of the invoicing screens with its editor beside it: the companies, the
// clients, the invoice templates. The list's selection is the editor's objects
// (the data source reports it to the editor).
class ZVInvoicingListController : public QBSingleDataSourceSectionsController {
    Q_OBJECT
public:
    struct Column {
        QString identifier;
        QString titleKey;
        bool editable = true;
    };

    ZVInvoicingListController(std::unique_ptr<QBTreeNodesDataSource> list, std::unique_ptr<ZVInvoicingEditor> editor,
                              QList<Column> columns, QObject* parent = nullptr);
    ~ZVInvoicingListController() override;

    ZVInvoicingEditor* editor() const { return editor_.get(); }
    // The editor beside the list (the default) or under it; set before the view loads.
    void setOrientation(Qt::Orientation orientation) { orientation_ = orientation; }
    void setDatabaseManager(QBDatabaseManager* manager) override;

protected:
    void loadView() override;

private:
    std::unique_ptr<ZVInvoicingEditor> editor_;
    QList<Column> columns_;
    Qt::Orientation orientation_ = Qt::Horizontal;
};
