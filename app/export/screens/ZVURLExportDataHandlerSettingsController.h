#pragma once

#include "export/screens/ZVExportDataHandlerCustomSettingsController.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>

// The file a handler writes: its path as text, and a button that picks it in
// a save panel offering the writer's extension.
class ZVURLExportDataHandlerSettingsController : public ZVExportDataHandlerCustomSettingsController {
    Q_OBJECT
public:
    using ZVExportDataHandlerCustomSettingsController::ZVExportDataHandlerCustomSettingsController;

    QLineEdit* dataURLField() const { return dataURLField_; }
    QPushButton* chooseButton() const { return chooseButton_; }
    // Opens the save panel (non-native); a confirmed file becomes the handler's.
    void chooseFile();
    // Tests answer the panel: the chosen path, empty for a cancelled panel.
    using PanelRunner = std::function<QString(const QString& nameFilter, const QString& suffix)>;
    static void setPanelRunner(PanelRunner runner);

protected:
    void loadView() override;

private:
    QPointer<QLineEdit> dataURLField_;
    QPointer<QPushButton> chooseButton_;
};
