#pragma once

#include "window/QBViewController.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <memory>

class QBPieView;
class QBViewController;

// What a pie view shows: one slice per item (0-based item numbers). The optional
// answers fall back to white slices without titles, no messages and no preview.
class QBPieViewDataSource {
public:
    virtual ~QBPieViewDataSource() = default;

    virtual std::uint64_t numberOfItemsInPieView(QBPieView* pieView) = 0;
    // The item's share of the full circle (1); not normalised.
    virtual double percentageForItem(QBPieView* pieView, std::uint64_t item) = 0;
    virtual QColor colorForItem(QBPieView*, std::uint64_t) { return {}; }
    virtual QString titleForItem(QBPieView*, std::uint64_t) { return {}; }
    // The selected item, or QBPiePart::NotFound.
    virtual void didSelectItem(QBPieView*, std::uint64_t) {}
    virtual void doubleClickOnItem(QBPieView*, std::uint64_t) {}
    virtual std::unique_ptr<QBViewController> previewViewControllerForItem(QBPieView*, std::uint64_t) { return nullptr; }
};
