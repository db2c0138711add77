#pragma once

#include <QList>
#include <QWidget>

class QBLink;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// Our own preview of a list of links, one at a time: images and plain text
// are shown in the window itself (read with size bounds); any other file
// shows its icon, name and size with "Show in folder". Nothing is opened
// with another program and no program is started.
class QBLinksPreviewWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Nothing, Image, Text, File };
    static constexpr qint64 QBLinksPreviewMaximumImageBytes = 64 * 1024 * 1024;
    static constexpr int QBLinksPreviewMaximumImageSide = 12000;
    static constexpr qint64 QBLinksPreviewMaximumTextBytes = 256 * 1024;

    explicit QBLinksPreviewWindow(QWidget* parent = nullptr);

    // The links are held while their owners live; the first one shows.
    void setLinks(const QList<QBLink*>& links);
    qsizetype currentIndex() const { return index_; }
    void showLinkAtIndex(qsizetype index);
    void showNext() { showLinkAtIndex(index_ + 1); }
    void showPrevious() { showLinkAtIndex(index_ - 1); }

    Kind shownKind() const { return kind_; }
    QString shownText() const;
    QString shownFileDescription() const;

private:
    void showImage(const QImage& image);
    void showText(const QString& text);
    void showFile(QBLink* link, const QString& path);

    QList<QBLink*> links_;
    qsizetype index_ = -1;
    Kind kind_ = Kind::Nothing;
    QStackedWidget* pages_;
    QLabel* imageLabel_;
    QPlainTextEdit* textView_;
    QLabel* fileIcon_;
    QLabel* fileDescription_;
    QPushButton* showInFolder_;
    QPushButton* previous_;
    QPushButton* next_;
    QLabel* title_;
};
