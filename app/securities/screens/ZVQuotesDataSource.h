#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

#include <memory>

class QBCSVImportController;
class ZVSecurity;

// The quotes of the securities selected in the securities list, newest first. The
// security's name column shows only for two or more of them; new quotes go into the
// first one; quotes export to CSV and import from it.
class ZVQuotesDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVQuotesDataSource)
public:
    static inline const QString NameColumn = QStringLiteral("name");

    ZVQuotesDataSource();
    ~ZVQuotesDataSource() override;

    QList<ZVSecurity*> securities() const;
    void observedObjectsDidChange() override;
    // Whether the column of the securities' names is shown.
    bool showsNameColumn() const { return showsNameColumn_; }

    QVariant valueForObject(QBRuntimeObject* object, const QBTableColumn* column) const override;
    bool canExportToCSV() const override { return true; }
    QString fileNameForExporting() const override;
    bool canAdd() const override;
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
    // The value reads and parses in the quote's security's currency.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    // Dates read in the short style of the locale.
    std::optional<QString> displayTextForObject(const QBRuntimeObject* object, const QBTableColumn* column) const override;

    // The CSV import panel as a sheet on the window; the panel while it is up.
    void import(QWidget* window);
    QBCSVImportController* importController() const { return importController_.get(); }

private:
    void updateNameColumn();

    bool showsNameColumn_ = false;
    std::unique_ptr<QBCSVImportController> importController_;
    std::unique_ptr<QWidget> cellsOwner_;
    mutable QWidget* valueCell_ = nullptr;
};
