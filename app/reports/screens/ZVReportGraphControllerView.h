#pragma once

#include "window/QBControlledView.h"

class ZVReportGraphController;

// A report screen's root view: a report is computed while it is shown and
// dropped when it is hidden or leaves its window.
class ZVReportGraphControllerView : public QBControlledView {
    Q_OBJECT
public:
    explicit ZVReportGraphControllerView(ZVReportGraphController* controller);
    // The controller is going: no more calls to it.
    void detachController() { controller_ = nullptr; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ZVReportGraphController* controller_;
};
