#pragma once

#include "window/QBSectionsController.h"

// A sections controller of one data source shown at the root, without a section row.
class QBSingleDataSourceSectionsController : public QBSectionsController {
    Q_OBJECT
public:
    explicit QBSingleDataSourceSectionsController(QObject* parent = nullptr);
    ~QBSingleDataSourceSectionsController() override;

    // Set before the sections load; the controller's section owns it from then on.
    QBTreeNodesDataSource* dataSource() const { return dataSource_; }
    void setDataSource(std::unique_ptr<QBTreeNodesDataSource> dataSource);

    void createSections() override;
    void* parentForDataSource(QBTreeNodesDataSource* dataSource) override;
    // Without a selection, copies the selected or else every object when the data source exports CSV.
    void copy() override;
    bool validateMenuItem(const QString& command) const override;

protected:
    QBSection* rootSection() const override;

private:
    std::unique_ptr<QBTreeNodesDataSource> pending_;
    QBTreeNodesDataSource* dataSource_ = nullptr;
};
