#pragma once

#include "platform/QBNotificationCenter.h"
#include "window/QBSectionsController.h"

#include <QPointer>

#include <memory>
#include <vector>

class QBLibraryControllerItem;
class QBMainViewController;
class QBTreeNodesDataSource;

// The framework's part of the document's sidebar: rows are measured again
// whenever the interface size changes, and fixed entries are made by identifier.
class QBLibraryController : public QBSectionsController {
    Q_OBJECT
public:
    static inline const QString ItemViewIdentifier = QStringLiteral("QBLibraryItem");

    explicit QBLibraryController(QObject* parent = nullptr);
    ~QBLibraryController() override;

    QBMainViewController* mainViewController() const { return mainViewController_; }
    void setMainViewController(QBMainViewController* controller) { mainViewController_ = controller; }

    void userInterfaceSizeDidChange();
    // A data source named by the identifier over one leaf node of that ID whose object
    // has the application's text for the identifier (the identifier itself when there is
    // none) as "name" and the application's image of that name as "image".
    std::unique_ptr<QBTreeNodesDataSource> createDataSourceForItemWithID(const QString& identifier);

private:
    QBMainViewController* mainViewController_ = nullptr;
    QBNotificationToken sizeToken_;
    std::vector<std::unique_ptr<QBLibraryControllerItem>> items_;
};
