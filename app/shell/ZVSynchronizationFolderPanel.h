#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>

class QBDatabaseManager;

// The synchronized folder's controls (the stand-in for a cloud drive): where copies are
// kept, "Choose Folder…" and "Stop Using Folder". A chosen folder must exist and take a
// file, else an alert tells why and the setting stays; choosing or stopping turns the
// folder handler of every open document on or off. A folder gone since it was chosen is
// named in the panel; its handlers simply stay off.
class ZVSynchronizationFolderPanel : public QWidget {
    Q_OBJECT
public:
    // Answers the folder the user picked, or nothing.
    using FolderChooser = std::function<QString(QWidget* parent)>;
    using Managers = std::function<QList<QBDatabaseManager*>()>;

    explicit ZVSynchronizationFolderPanel(QWidget* parent = nullptr);

    QPushButton* chooseButton() const { return chooseButton_; }
    QPushButton* stopButton() const { return stopButton_; }
    QLabel* statusLabel() const { return statusLabel_; }
    void updateStatus();

    // The whole choice: the dialog, the check, the setting, the handlers; the error
    // alert is a sheet on the parent's window. Also the folder service's log-in.
    static void chooseFolder(QWidget* parent);
    static void stopUsingFolder();
    // Stores the folder and turns the handlers on; false (the setting unchanged) with the
    // reason when the folder is missing or cannot be written.
    static bool useFolder(const QString& path, QString* reason);

    // Seams: the dialog, and the open documents' managers (the document controller's by default).
    static void setFolderChooser(FolderChooser chooser);
    static void setManagers(Managers managers);

Q_SIGNALS:
    void folderDidChange();

private:
    static void setHandlersActive(bool active);

    QLabel* statusLabel_;
    QPushButton* chooseButton_;
    QPushButton* stopButton_;
};
