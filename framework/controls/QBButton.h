/*
 * Declares a push button that owns its cell by value and shares the work with it: the cell holds
 * colours, shadow, background and insets, while the button holds title, images, handler and tag.
 * Style getters read straight from the cell, whereas their setters also refresh the widget. The
 * state and objectValue properties are two views of the checked flag and share one change signal.
 * Subclasses can alter the picture through the virtual image setters and imageToDraw.
 */
#pragma once

#include "controls/QBButtonCell.h"

#include <QImage>
#include <QPushButton>
#include <QVariant>

#include <functional>

// The framework's button: draws through its QBButtonCell (background image,
// title colours, shadow) and runs a completion handler when clicked, after
// pushing its "objectValue" and "state" binders. The title is shown as
// written ("&" is not a mnemonic).
class QBButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(int state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QVariant objectValue READ objectValue WRITE setObjectValue NOTIFY stateChanged)
public:
    using Block = std::function<void(QBButton* button)>;

    explicit QBButton(QWidget* parent = nullptr);
    ~QBButton() override;

    static QBButton* buttonWithTitle(const QString& title, const QImage& image, Block block, QWidget* parent = nullptr);
    static QBButton* buttonWithTitle(const QString& title, Block block, QWidget* parent = nullptr);
    static QBButton* buttonWithImage(const QImage& image, Block block, QWidget* parent = nullptr);

    // Changes made through this pointer do not refresh the button; its own setters do, where there
    // is one.
    QBButtonCell* cell() { return &cell_; }
    const QBButtonCell* cell() const { return &cell_; }

    const Block& block() const { return block_; }
    // The cell's handler takes the button through a guarded pointer, so
    // replacing or clearing the button's handler never leaves a stale call.
    void setBlock(Block block);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QImage image() const { return image_; }
    virtual void setImage(const QImage& image);
    QImage alternateImage() const { return alternateImage_; }
    virtual void setAlternateImage(const QImage& image);
    qint64 tag() const { return tag_; }
    void setTag(qint64 tag) { tag_ = tag; }

    // 1 when checked, else 0.
    int state() const { return isChecked() ? 1 : 0; }
    // Any nonzero value checks the button, so setting 2 reads back as 1. A button that is not
    // checkable ignores setChecked.
    void setState(int state) { setChecked(state != 0); }
    QVariant objectValue() const { return state(); }
    // A value that does not convert to an integer counts as 0 and unchecks the button.
    void setObjectValue(const QVariant& value) { setState(value.toInt()); }

    QColor titleColor() const { return cell_.titleColor(); }
    void setTitleColor(const QColor& color);
    QColor highlightedTitleColor() const { return cell_.highlightedTitleColor(); }
    void setHighlightedTitleColor(const QColor& color);
    QColor disabledTitleColor() const { return cell_.disabledTitleColor(); }
    void setDisabledTitleColor(const QColor& color);
    const std::optional<QBTextShadow>& titleShadow() const { return cell_.titleShadow(); }
    void setTitleShadow(const std::optional<QBTextShadow>& shadow);
    QColor titleShadowColor() const { return cell_.titleShadowColor(); }
    void setTitleShadowColor(const QColor& color);
    // Returns the offset with its height already negated: after setting (0, -1) this gives (0, 1),
    // so passing the result back to the setter flips it.
    QSizeF titleShadowOffset() const { return cell_.titleShadowOffset(); }
    void setTitleShadowOffset(const QSizeF& offset);
    const QImage& backgroundImage() const { return cell_.backgroundImage(); }
    void setBackgroundImage(const QImage& image);
    QMarginsF capInsets() const { return cell_.capInsets(); }
    void setCapInsets(const QMarginsF& insets);
    QString capInsetsComponents() const { return cell_.capInsetsComponents(); }
    void setCapInsetsComponents(const QString& text);
    QMarginsF contentInsets() const { return cell_.contentInsets(); }
    void setContentInsets(const QMarginsF& insets);
    QString contentInsetsComponents() const { return cell_.contentInsetsComponents(); }
    void setContentInsetsComponents(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Follows QAbstractButton::toggled, so setting the state the button already has does not raise
    // it.
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The image the button draws this time (subclasses may tint it).
    virtual QImage imageToDraw() const { return image_; }
    bool isHighlighted() const { return isDown(); }

private:
    void drawStandardBezel(QPainter* painter);
    void drawContent(QPainter* painter);
    void changed();

    // Lives and dies with the button, which registers itself as the cell's control view on
    // construction.
    QBButtonCell cell_;
    // The cell's handler is a wrapper that looks this up at click time.
    Block block_;
    QString title_;
    QImage image_;
    QImage alternateImage_;
    qint64 tag_ = 0;
};
