#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

// What a print or PDF operation prints with: the paper and its orientation, margins,
// scaling, centring and pagination, the job title, the flags of its dictionary and the
// settings the print panel's accessory edits. Points, y down from the paper's top left.
class QBPrintInfo {
public:
    enum class Orientation { Portrait, Landscape };
    enum class Pagination { Automatic, Fit, Clip };

    QBPrintInfo();
    // The paper of a page layout; its minimum margins give the imageable area.
    static QBPrintInfo fromPageLayout(const QPageLayout& layout);
    // The same paper, orientation and margins as a Qt page layout.
    QPageLayout pageLayout() const;

    QSizeF paperSize() const { return paperSize_; }
    void setPaperSize(const QSizeF& size) { paperSize_ = size; }
    Orientation orientation() const { return orientation_; }
    void setOrientation(Orientation orientation); // turns the paper

    // The part of the paper the printer can reach; the whole paper when unknown.
    QRectF imageablePageBounds() const;
    void setImageablePageBounds(const QRectF& bounds) { imageableBounds_ = bounds; }

    qreal leftMargin() const { return margins_.left(); }
    qreal rightMargin() const { return margins_.right(); }
    qreal topMargin() const { return margins_.top(); }
    qreal bottomMargin() const { return margins_.bottom(); }
    void setLeftMargin(qreal margin) { margins_.setLeft(margin); }
    void setRightMargin(qreal margin) { margins_.setRight(margin); }
    void setTopMargin(qreal margin) { margins_.setTop(margin); }
    void setBottomMargin(qreal margin) { margins_.setBottom(margin); }
    QMarginsF margins() const { return margins_; }

    // Paper size less the margins.
    qreal pageWidth() const { return paperSize_.width() - margins_.left() - margins_.right(); }
    qreal pageHeight() const { return paperSize_.height() - margins_.top() - margins_.bottom(); }
    // The margins become the distances between the paper's edges and the imageable
    // area, each rounded to a whole point (halves away from zero).
    void setMinimumMargins();

    qreal scalingFactor() const { return scalingFactor_; }
    void setScalingFactor(qreal factor) { scalingFactor_ = factor > 0 ? factor : 1; }
    bool isHorizontallyCentered() const { return horizontallyCentered_; }
    void setHorizontallyCentered(bool centered) { horizontallyCentered_ = centered; }
    bool isVerticallyCentered() const { return verticallyCentered_; }
    void setVerticallyCentered(bool centered) { verticallyCentered_ = centered; }
    Pagination horizontalPagination() const { return horizontalPagination_; }
    void setHorizontalPagination(Pagination pagination) { horizontalPagination_ = pagination; }
    Pagination verticalPagination() const { return verticalPagination_; }
    void setVerticalPagination(Pagination pagination) { verticalPagination_ = pagination; }

    QString jobTitle() const { return jobTitle_; }
    void setJobTitle(const QString& title) { jobTitle_ = title; }

    // Flags of the operation, such as QBPrintHeaderAndFooter.
    QVariantMap& dictionary() { return dictionary_; }
    const QVariantMap& dictionary() const { return dictionary_; }
    bool printsHeaderAndFooter() const;

    // The values of the print panel's accessory, by settings key.
    QVariantMap& printSettings() { return printSettings_; }
    const QVariantMap& printSettings() const { return printSettings_; }

private:
    QSizeF paperSize_;
    Orientation orientation_ = Orientation::Portrait;
    QRectF imageableBounds_;
    QMarginsF margins_;
    qreal scalingFactor_ = 1;
    bool horizontallyCentered_ = true;
    bool verticallyCentered_ = true;
    Pagination horizontalPagination_ = Pagination::Clip;
    Pagination verticalPagination_ = Pagination::Automatic;
    QString jobTitle_;
    QVariantMap dictionary_;
    QVariantMap printSettings_;
};

// The dictionary key that turns the page header and footer on.
inline const QString QBPrintHeaderAndFooter = QStringLiteral("NSPrintHeaderAndFooter");
// Posted (sender: the print info) when the panel changes a print info.
inline const QString QBPrintInfoDidChangeNotification = QStringLiteral("NSPrintInfoDidChange");
