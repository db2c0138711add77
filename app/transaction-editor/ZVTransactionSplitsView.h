#pragma once

#include "controls/QBPart.h"
#include "controls/QBPartsView.h"
#include "platform/QBKeyValueObserving.h"

#include <memory>
#include <optional>
#include <vector>

class QBDatabaseManager;
class ZVAbstractTransaction;
class ZVAbstractTransactionSplit;

// One split's share of its transaction: its amount against the sum of the amounts of all
// the splits, signs ignored, read at each drawing.
class ZVSplitPart : public QBPart {
public:
    explicit ZVSplitPart(ZVAbstractTransactionSplit* split) : split_(split) {}
    ZVAbstractTransactionSplit* split() const { return split_; }
    std::optional<QBDecimal> ratio() const override;
    QBRuntimeObject* observableObject() override;

private:
    ZVAbstractTransactionSplit* split_;
};

// The splits of one transaction as a bar above the editor's splits table: a part per
// split, as long as its amount, in its category's colour, titled with the category (or
// the transfer account). Dragging the divider between two neighbours moves amount from one
// to the other, their sum (and so the transaction's amount) kept, in one undo step.
class ZVTransactionSplitsView : public QBPartsView {
    Q_OBJECT
public:
    // How near a divider (points) a press grabs it.
    static constexpr double DividerGrabDistance = 4;

    explicit ZVTransactionSplitsView(QWidget* parent = nullptr);
    ~ZVTransactionSplitsView() override;

    ZVAbstractTransaction* transaction() const { return transaction_; }
    void setTransaction(ZVAbstractTransaction* transaction);
    // Records the undo steps (none: the changes stay unnamed).
    void setDatabaseManager(QBDatabaseManager* manager) { manager_ = manager; }

    // The drawn divider near the point: the index of the part on its left, else none.
    std::optional<int> dividerNear(double x) const;
    // Moves the divider after the part at that index to x, shifting amount between the two
    // splits it separates (rounded in the account's currency). False, and nothing changed,
    // when they cannot share: different signs, a locked transaction, no room.
    bool moveDivider(int leftIndex, double x);

    QColor colorForPart(QBPart* part) const override;
    QString titleForPart(QBPart* part) const override;
    QString toolTipForPart(QBPart* part) const override;
    void drawBackgroundForPart(QPainter* painter, QBPart* part, const QRectF& rect) override;
    QStringList observedKeyPaths() const override;
    QBPartsView* createPopupView() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reloadParts();
    std::optional<std::pair<QRectF, QRectF>> neighbourSegments(int leftIndex) const;

    ZVAbstractTransaction* transaction_ = nullptr;
    QBDatabaseManager* manager_ = nullptr;
    QBObservation splitsObservation_;
    std::vector<std::unique_ptr<ZVSplitPart>> ownedParts_;
    std::optional<int> dragged_;
    double dragX_ = 0;
};
