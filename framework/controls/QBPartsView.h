#pragma once

#include "controls/QBPopUpWindow.h"
#include "platform/QBDecimal.h"
#include "platform/QBKeyValueObserving.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QBDatabaseManager;
class QBPart;
class QBPopUpWindow;
class QBViewController;

// A bar divided into parts, each as long as its ratio of the whole, with separators
// between them. Subclasses decide what a part looks like through the hooks below. A
// click sends the action, or opens a pop-up editor (a copy of the bar above an
// accessory), or the view's menu. The bar is drawn once into an image at the global image
// scale and composited, dimmed when disabled.
class QBPartsView : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void(QBPartsView*)>;
    using AccessoryControllerBlock = std::function<std::unique_ptr<QBViewController>(QBPartsView*)>;

    struct Segment {
        QBPart* part = nullptr; // none for the empty rest
        QRectF rect;
    };
    struct Layout {
        QList<Segment> segments; // the parts drawn, then the rest when room is left
        QList<double> separators;
        QBDecimal total;
    };

    explicit QBPartsView(QWidget* parent = nullptr);
    ~QBPartsView() override;

    const QList<QBPart*>& parts() const { return parts_; }
    void setParts(const QList<QBPart*>& parts);
    bool isVertical() const { return vertical_; }
    void setVertical(bool vertical);
    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);
    bool backgroundDimsWhenDisabled() const { return backgroundDimsWhenDisabled_; }
    void setBackgroundDimsWhenDisabled(bool dims) { backgroundDimsWhenDisabled_ = dims; }
    bool isClicked() const { return clicked_; }
    void setClicked(bool clicked);
    bool usesCache() const { return usesCache_; }
    void setUsesCache(bool usesCache);
    QFont partsFont() const { return font_; }
    void setPartsFont(const QFont& font);
    const QImage& cache() const { return cache_; }
    QBPartsView* popupView() const { return popupView_; }
    QBPopUpWindow* popupWindow() const { return popupWindow_; }
    void setCreateAccessoryControllerBlock(AccessoryControllerBlock block) { accessoryBlock_ = std::move(block); }
    void setAction(Action action) { action_ = std::move(action); }
    QBDatabaseManager* databaseManager() const { return databaseManager_; }

    // Overridable hooks.
    virtual QColor borderColor() const;
    virtual int borderBlendMode() const;
    virtual void drawBackgroundForPart(QPainter* painter, QBPart* part, const QRectF& rect);
    virtual QColor colorForPart(QBPart* part) const;
    virtual QImage iconForPart(QBPart* part) const;
    virtual QString titleForPart(QBPart* part) const;
    virtual void drawPart(QPainter* painter, QBPart* part, const QRectF& rect);
    virtual void drawSeparatorAtPoint(QPainter* painter, double coordinate);
    virtual QString toolTipForPart(QBPart* part) const;
    virtual QStringList observedKeyPaths() const;
    // A new view of the receiver's kind for the pop-up editor.
    virtual QBPartsView* createPopupView() const;

    // The segments for the current size (the drawing's geometry).
    Layout layout() const;
    const QList<Segment>& toolTipSegments() const { return toolTipSegments_; }
    void reloadToolTips();
    void invalidateCache();
    void drawInPainter(QPainter* painter);
    bool isInsidePopUpWindow() const;

    QSize sizeHint() const override { return size(); }
    QSize minimumSizeHint() const override { return {}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void observeParts();
    void drawBar(QPainter* painter, const QPainterPath& clipPath, const QPainterPath& borderPath);
    void openPopupEditor();
    void keepPopupWindowAligned();

    QList<QBPart*> parts_;
    std::vector<QBObservation> observations_;
    bool vertical_ = false;
    bool bordered_ = true;
    bool backgroundDimsWhenDisabled_ = true;
    bool clicked_ = false;
    bool usesCache_ = true;
    QFont font_;
    QImage cache_;
    QPointer<QBPartsView> popupView_;
    QPointer<QBPopUpWindow> popupWindow_;
    AccessoryControllerBlock accessoryBlock_;
    Action action_;
    QBDatabaseManager* databaseManager_ = nullptr;
    QList<Segment> toolTipSegments_;
};
