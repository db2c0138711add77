#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;

// One row of the recent-documents list: the file's icon, its name without extension
// and the folder that holds it, the home folder written "~".
class QBRecentDocumentCell : public QWidget {
    Q_OBJECT
public:
    explicit QBRecentDocumentCell(QWidget* parent = nullptr);

    QUrl objectValue() const { return objectValue_; }
    void setObjectValue(const QUrl& url);

    QLabel* imageView() const { return imageView_; }
    QLabel* textField() const { return textField_; }
    QLabel* folderLabel() const { return folderLabel_; }

    // The folder with the home folder as its leading whole path component written "~";
    // "/home/u" leaves "/home/user/x" as it is.
    static QString abbreviatedFolder(const QString& folder, const QString& home);
    // The account's home folder as the user database gives it ($HOME when it has none).
    static QString homeFolder();

private:
    QLabel* imageView_;
    QLabel* textField_;
    QLabel* folderLabel_;
    QUrl objectValue_;
};
