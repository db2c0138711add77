#pragma once

#include "window/QBStandardTableCellView.h"

#include <QImage>
#include <QPointer>
#include <QToolButton>

class QBPropertyBinder;
class QColorDialog;
class ZVCategory;

// The swatch button of a category row: its image is the category's "colorIcon".
class ZVColorSwatchButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage)
public:
    explicit ZVColorSwatchButton(QWidget* parent = nullptr);
    QImage image() const { return image_; }
    void setImage(const QImage& image);

private:
    QImage image_;
};

// The colour column of the categories list: a swatch that follows the row's category
// and opens the application's one colour panel for it. Only the cell whose swatch was
// clicked last receives the panel's changes.
class ZVCategoryColorCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    explicit ZVCategoryColorCell(QWidget* parent = nullptr);
    ~ZVCategoryColorCell() override;

    ZVColorSwatchButton* swatch() const { return swatch_; }
    // The swatch's binding follows the row's category.
    void setObjectValue(QBRuntimeObject* object) override;
    // The panel's target is cleared before its colour is set, so that the previous
    // category does not receive this one's colour; then this cell and its current
    // category become the target and the panel shows.
    void showColorPanel();
    // The target category takes the colour (one stored change).
    void changeColor(const QColor& color);
    ZVCategory* targetCategory() const;

    // The shared, non-modal colour panel; made on first use.
    static QColorDialog* sharedColorPanel();
    static bool hasSharedColorPanel();
    // Closes and discards the panel.
    static void closeSharedColorPanel();

private:
    ZVColorSwatchButton* swatch_;
    QBPropertyBinder* binder_;
    // The category the panel edits for this cell (the cell paints other rows meanwhile).
    QBRuntimeObject* target_ = nullptr;
};
