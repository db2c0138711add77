#pragma once

#include "window/QBGroupsController.h"

#include "window/QBAccessoryView.h"

#include <QPointer>
#include <QPushButton>


class QMenu;
class ZVExportPluginsDataSource;

// The sheet that manages the document's export configurations: the grouped
// list with the selected configuration's settings pane below it, an add
// button whose menu offers every registered writer, and a remove button.
class ZVExportPluginsController : public QBGroupsController {
    Q_OBJECT
public:
    static inline const QString FrameAutosaveName = QStringLiteral("Export Plugins");

    explicit ZVExportPluginsController(QObject* parent = nullptr);
    ~ZVExportPluginsController() override;

    ZVExportPluginsDataSource* pluginsDataSource() const;
    QPushButton* addButton() const { return addButton_; }
    QPushButton* removeButton() const { return removeButton_; }
    QBAccessoryView* accessoryView() const { return accessoryView_; }

protected:
    void loadView() override;

private:
    void fillAddMenu(QMenu* menu);
    void updateRemoveButton();

    QPointer<QPushButton> addButton_;
    QPointer<QPushButton> removeButton_;
    QPointer<QBAccessoryView> accessoryView_;
};
