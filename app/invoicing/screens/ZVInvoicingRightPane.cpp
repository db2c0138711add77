#include "ZVInvoicingRightPane.h"

#include "document/QBDocument.h"
#include "store/QBDatabaseManager.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"

bool ZVInvoicingRightPane::show(QBDatabaseManager* manager, QBMainViewControllerButton* button)
{
    auto* document = dynamic_cast<QBDocument*>(manager ? manager->document() : nullptr);
    auto* main = document ? qobject_cast<QBMainViewController*>(document->mainViewController()) : nullptr;
    QWidget* view = button ? button->view() : nullptr;
    if (!main || !view || main->rightView() == view)
        return false;
    // A button in the content itself (not in the content bar) joins the pane's buttons
    // once it is shown in that window, so it switches and marks the pane as theirs do.
    if (!main->rightViewButtons().contains(button)) {
        if (!main->mainView()->isAncestorOf(button))
            return false;
        QList<QBMainViewControllerButton*> buttons;
        for (const QPointer<QBMainViewControllerButton>& current : main->rightViewButtons())
            if (current)
                buttons << current.data();
        main->setRightViewButtons(buttons << button);
    }
    main->setRightView(view, button->length(), false, false);
    return true;
}
