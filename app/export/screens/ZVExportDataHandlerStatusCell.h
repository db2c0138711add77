#pragma once

#include "window/QBTableCellView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "controls/QBAlert.h"
class ZVExportDataHandler;

// One data handler on the export sheet's results page: its status image and
// name, a button that shows its log and one that saves its configuration
// under a name in its writer's list.
class ZVExportDataHandlerStatusCell : public QBTableCellView {
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("ZVExportDataHandlerStatusCell");

    explicit ZVExportDataHandlerStatusCell(QWidget* parent = nullptr);
    ~ZVExportDataHandlerStatusCell() override;

    ZVExportDataHandler* dataHandler() const { return handler_; }
    void setDataHandler(ZVExportDataHandler* handler);
    // "CancelChange" for a failed handler, else "ValidateChange".
    QString statusImageName() const;

    void showLog();
    void savePlugin();
    // The configuration joins its writer's list under the name (empty: the default
    // name; made unique there).
    void saveConfiguration(const QString& name);

    QLabel* imageView() const { return imageView_; }
    QPushButton* logButton() const { return logButton_; }
    QPushButton* saveButton() const { return saveButton_; }
    QBAlert* openAlert() const { return alert_; }

private:
    ZVExportDataHandler* handler_ = nullptr;
    QPointer<QLabel> imageView_;
    QPointer<QLabel> nameLabel_;
    QPointer<QPushButton> logButton_;
    QPointer<QPushButton> saveButton_;
    QPointer<QBAlert> alert_;
};
