#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QBDatabaseManager;

// Posted (in this order) when the user changes the interface size; the
// object is the application delegate.
inline const QString QBUserInterfaceSizeDidChangeNotification = QStringLiteral("QBUserInterfaceSizeDidChangeNotification");
inline const QString QBUpdateUserInterfaceNotification = QStringLiteral("QBUpdateUserInterfaceNotification");

// The base of every screen controller: it carries the document's database
// manager and owns a view built in code by loadView() on first use.
class QBViewController : public QObject {
    Q_OBJECT
public:
    explicit QBViewController(QObject* parent = nullptr);
    ~QBViewController() override;

    // Loads the view on first use; the controller owns it unless a Qt
    // parent took it over.
    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(QWidget* view);

    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    virtual void setDatabaseManager(QBDatabaseManager* manager) { databaseManager_ = manager; }

protected:
    // Builds the view (an empty widget here); overriders call setView().
    virtual void loadView();
    // After loadView(); overriders call the inherited one first.
    virtual void viewDidLoad() {}

private:
    QPointer<QWidget> view_;
    QBDatabaseManager* databaseManager_ = nullptr;
};
