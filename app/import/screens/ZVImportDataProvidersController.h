#pragma once

#include "window/QBSingleDataSourceSectionsController.h"

#include <QPointer>

#include <functional>
#include <memory>

class QBAccessoryView;
class QMenu;
class QPushButton;
class QToolButton;
class ZVImportDataProvidersDataSource;

// The sheet of the document's stored data providers: the list over the selected one's
// settings pane, which share the height (the list keeps some while the pane shows), an
// add menu of the registered kinds, removal, and "Launch", which ends the sheet and then
// launches every stored provider into one import.
class ZVImportDataProvidersController : public QBSingleDataSourceSectionsController {
    Q_OBJECT
public:
    static inline const QString FrameAutosaveName = QStringLiteral("Import Data Providers");

    explicit ZVImportDataProvidersController(QObject* parent = nullptr);
    ~ZVImportDataProvidersController() override;

    ZVImportDataProvidersDataSource* providersDataSource() const;
    // What launch: does once the sheet ended (the document's launch of its providers).
    void setLaunchHandler(std::function<void()> handler) { launchHandler_ = std::move(handler); }

    QToolButton* addButton();
    QToolButton* removeButton();
    QPushButton* launchButton();
    QBAccessoryView* accessoryView();

public Q_SLOTS:
    void launch();
    void done();

protected:
    void loadView() override;

private:
    // Ends the sheet when the edited field accepts its value; true when it ended (or none shows).
    bool validateSheet();
    void updateButtons();

    std::function<void()> launchHandler_;
    std::unique_ptr<QMenu> addMenu_;
    QPointer<QToolButton> addButton_;
    QPointer<QToolButton> removeButton_;
    QPointer<QPushButton> launchButton_;
    QPointer<QBAccessoryView> accessoryView_;
    QBObservation selectionObservation_;
};
