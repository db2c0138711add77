#pragma once

#include "controls/QBButton.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>

class QBMainView;

// A pane button of a content bar: tag 0 opens and closes the left pane, tag
// 1 shows its view in the bottom pane, tag 2 in the right pane. It remembers
// per autosave name whether it was active ("QBMainViewControllerButton %1")
// and how large its pane was ("QBMainViewControllerButtonLength %1"); while
// active it shows its alternate image and follows the user's drags of its
// pane. Without an autosave name it persists nothing.
class QBMainViewControllerButton : public QBButton {
    Q_OBJECT
public:
    inline static const QString QBMainViewControllerButtonActiveKeyFormat = QStringLiteral("QBMainViewControllerButton %1");
    inline static const QString QBMainViewControllerButtonLengthKeyFormat =
        QStringLiteral("QBMainViewControllerButtonLength %1");
    enum PaneTag { LeftPaneTag = 0, BottomPaneTag = 1, RightPaneTag = 2 };

    explicit QBMainViewControllerButton(QWidget* parent = nullptr);
    ~QBMainViewControllerButton() override;

    QString autosaveName() const { return autosaveName_; }
    // Reads the saved active state (off when absent) and length (0 when absent).
    void setAutosaveName(const QString& name);

    bool isActive() const { return active_; }
    void setActive(bool active);
    // Changes under a millionth of a point are ignored.
    double length() const { return length_; }
    void setLength(double length);

    // The view the button puts into its pane; the button keeps a view that
    // has no other owner until a pane takes it.
    QWidget* view() const { return view_; }
    void setView(QWidget* view);

    // The inactive look and the active one, shown swapped while active.
    void setImage(const QImage& image) override;
    void setAlternateImage(const QImage& image) override;
    QImage inactiveImage() const { return active_ ? QBButton::alternateImage() : QBButton::image(); }
    QImage activeImage() const { return active_ ? QBButton::image() : QBButton::alternateImage(); }

    // Follows the main view's size of the key ("leftViewWidth", "bottomViewHeight",
    // "rightViewWidth") while active; nullptr stops.
    void observeSize(QBMainView* mainView, const QString& sizeKey);

protected:
    // Dark appearance: an inactive button's image tinted white 0.8.
    QImage imageToDraw() const override;

private:
    void sizeChanged(const QString& key);

    QString autosaveName_;
    bool active_ = false;
    double length_ = 0;
    QPointer<QWidget> view_;
    QPointer<QBMainView> observedMainView_;
    QString observedKey_;
    QMetaObject::Connection sizeConnection_;
};
