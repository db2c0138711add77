#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

// An image view that shows a placeholder without an image, optionally with a
// reflection, fitted into its bounds and never enlarged. When editable, an image
// dropped or pasted onto it becomes its image, goes to the model through the binder of
// its "image" property, and then reaches the block.
class QBImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage)
public:
    using Block = std::function<void(QBImageView* view, const QImage& image)>;

    explicit QBImageView(QWidget* parent = nullptr);

    QImage image() const { return image_; }
    void setImage(const QImage& image);
    QImage placeholderImage() const { return placeholderImage_; }
    void setPlaceholderImage(const QImage& image);
    bool drawsReflection() const { return drawsReflection_; }
    void setDrawsReflection(bool drawsReflection);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    void setBlock(Block block) { block_ = std::move(block); }

    // The image as it is drawn now: fitted into the bounds, reflected when asked.
    QImage shownImage() const;
    // The user changed the image: the binder first, then the block.
    void performAction();
    // Takes an image from dropped or pasted data; false when it holds none.
    bool takeImageFromMimeData(const class QMimeData* data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage image_;
    QImage placeholderImage_;
    bool drawsReflection_ = false;
    bool editable_ = false;
    Block block_;
};
