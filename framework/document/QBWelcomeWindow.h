#pragma once

#include <QPoint>
#include <QPushButton>
#include <QWidget>

class QBAppDelegate;
class QBRecentDocumentsView;
class QCheckBox;
class QLabel;

// The close button of the welcome window: "Close", and "CloseOver" while hovered.
class QBWelcomeWindowCloseButton : public QPushButton {
    Q_OBJECT
public:
    explicit QBWelcomeWindowCloseButton(QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showImage(const QString& name);
    bool hovered_ = false;
};

// The welcome window's content: rounded (8 points), white, or grey 0.2 in a dark
// appearance; movable by its background; the close and show-at-launch buttons appear
// only while the pointer is inside.
class QBWelcomeWindowContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 8;

    explicit QBWelcomeWindowContentView(QWidget* parent = nullptr);

    QBWelcomeWindowCloseButton* closeButton() const { return closeButton_; }
    QCheckBox* showAtLaunchButton() const { return showAtLaunchButton_; }
    QColor backgroundColor() const;
    void updateAppearance();
    // Hides the two buttons when the pointer lies outside the view.
    void updateButtonsForPointer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setButtonsVisible(bool visible);

    QBWelcomeWindowCloseButton* closeButton_;
    QCheckBox* showAtLaunchButton_;
    QPoint dragOffset_;
    bool dragging_ = false;
};

// The window that greets the user without a document: name and version, a column of
// buttons (hidden ones take no room) and the recent documents.
class QBWelcomeWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 30;

    explicit QBWelcomeWindow(QBAppDelegate* delegate);
    ~QBWelcomeWindow() override;

    QBWelcomeWindowContentView* contentView() const { return contentView_; }
    QLabel* welcomeLabel() const { return welcomeLabel_; }
    QLabel* versionLabel() const { return versionLabel_; }
    QWidget* buttonsView() const { return buttonsView_; }
    QPushButton* showVideoTutorialButton() const { return showVideoTutorialButton_; }
    QBRecentDocumentsView* recentDocumentsView() const { return recentDocumentsView_; }

    // Lays the buttons out again after one was shown or hidden.
    void updateButtons();
    // Reads the recent list anew.
    void reloadRecentDocuments();

    void open();
    void newDocument();
    void showHelp();
    void showVideoTutorial();
    void showSupportPage();
    void showChangelog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* addButton(const QString& titleKey, void (QBWelcomeWindow::*action)());
    static void openApplicationAddress(const QString& key);

    QBAppDelegate* delegate_;
    QBWelcomeWindowContentView* contentView_;
    QLabel* welcomeLabel_;
    QLabel* versionLabel_;
    QWidget* buttonsView_;
    QPushButton* showVideoTutorialButton_ = nullptr;
    QBRecentDocumentsView* recentDocumentsView_;
};
