/*
 * Stacks a service's header, an optional accessory widget and the handler controller's view into
 * one column. The widget owns the controller, and bind passes it the handler to show and the
 * callback to run. The panel holds no synchronization state of its own.
 */
#include "shell/ZVSynchronizationServicePanel.h"

#include "document/QBDocumentSynchronizationHandlerController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The controller must not be null, because its view is put into the layout here. The accessory may
// be.
ZVSynchronizationServicePanel::ZVSynchronizationServicePanel(
    const QString& title, const QImage& icon, std::unique_ptr<QBDocumentSynchronizationHandlerController> controller,
    QWidget* accessory, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), accessory_(accessory)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    auto* header = new QHBoxLayout;
    auto* picture = new QLabel(this);
    // The icon keeps its proportions inside a 24 by 24 box: 48 by 24 becomes 24 by 12. Without an
    // icon the label stays empty.
    if (!icon.isNull())
        picture->setPixmap(QPixmap::fromImage(icon.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    auto* name = new QLabel(title, this);
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    header->addWidget(picture);
    header->addWidget(name, 1);
    layout->addLayout(header);
    if (accessory_) {
        // From here on the accessory is deleted with this panel.
        accessory_->setParent(this);
        layout->addWidget(accessory_);
    }
    layout->addWidget(controller_->view());
}

// This body runs first, then the controller is destroyed, and last the base class deletes the
// remaining children. A view that was never loaded is not asked for.
ZVSynchronizationServicePanel::~ZVSynchronizationServicePanel()
{
    // The handler panel's view is one of this widget's children: it goes with them.
    if (controller_ && controller_->isViewLoaded())
        controller_->view()->setParent(nullptr);
}

// Binding again replaces the former handler and callback; the manager is not needed here.
void ZVSynchronizationServicePanel::bind(QBDatabaseManager*, QBDocumentSynchronizationHandler* handler,
                                         SynchronizeWithCopy synchronize)
{
    controller_->setSynchronizationHandler(handler);
    controller_->setBlock(std::move(synchronize));
}
