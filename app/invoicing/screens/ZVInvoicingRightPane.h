#pragma once

class QBDatabaseManager;
class QBMainViewControllerButton;
class QWidget;

// Puts an editor into the document's right pane when a selection gives it
// something to edit, so the pane follows the list the user works in.
class ZVInvoicingRightPane {
public:
    // The button's view, at the button's width, into the pane its window's main view
    // controller gives that button; the pane stays shown or hidden, without animation.
    // Nothing when the pane already shows that view or the button is not in that window.
    static bool show(QBDatabaseManager* manager, QBMainViewControllerButton* button);
};
