#pragma once

#include <QWidget>

class QBLineSeparator;
class QBModalPanelAccessoryView;
class QBModalPanelBar;
class QBModalPanelLabel;
class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

// The frame every sheet shares: the title in a modal-panel label on the
// modal-panel bar, the sheet's own content, then a line and the buttons on the
// accessory background, trailing. The content goes into contentLayout().
class QBModalPanelFrame : public QWidget {
    Q_OBJECT
public:
    explicit QBModalPanelFrame(QWidget* parent = nullptr);

    QBModalPanelBar* bar() const { return bar_; }
    QBModalPanelLabel* titleLabel() const { return titleLabel_; }
    void setTitle(const QString& title);
    QString title() const;

    QVBoxLayout* contentLayout() const { return contentLayout_; }
    QBLineSeparator* separator() const { return separator_; }
    QBModalPanelAccessoryView* accessoryView() const { return accessoryView_; }
    // Buttons go after those already added, at the trailing edge.
    void addButton(QAbstractButton* button);

private:
    QBModalPanelBar* bar_ = nullptr;
    QBModalPanelLabel* titleLabel_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QBLineSeparator* separator_ = nullptr;
    QBModalPanelAccessoryView* accessoryView_ = nullptr;
    QHBoxLayout* buttonsLayout_ = nullptr;
};
