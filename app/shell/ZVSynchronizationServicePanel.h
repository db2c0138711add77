#pragma once

#include "controls/QBAlert.h"
#include "shell/ZVSynchronizationController.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QBDocumentSynchronizationHandlerController;

// One service's panel in the synchronization pane: a title with the service's picture,
// the handler panel (its waiting copies) and the service's own controls under it. The
// pane binds it to the document's handler; a double-clicked copy goes to the pane.
class ZVSynchronizationServicePanel : public QWidget, public ZVSynchronizationHandlerPanel {
    Q_OBJECT
public:
    ZVSynchronizationServicePanel(const QString& title, const QImage& icon,
                                  std::unique_ptr<QBDocumentSynchronizationHandlerController> controller,
                                  QWidget* accessory = nullptr, QWidget* parent = nullptr);
    ~ZVSynchronizationServicePanel() override;

    QBDocumentSynchronizationHandlerController* handlerController() const { return controller_.get(); }
    QWidget* accessory() const { return accessory_; }
    void bind(QBDatabaseManager* manager, QBDocumentSynchronizationHandler* handler,
              SynchronizeWithCopy synchronize) override;

private:
    std::unique_ptr<QBDocumentSynchronizationHandlerController> controller_;
    QPointer<QWidget> accessory_;
};
