#pragma once

#include "platform/QBKeyValueObserving.h"
#include "store/QBDocumentVersion.h"
#include "window/QBViewController.h"

#include <QPointer>

#include <functional>

class QBActivityQueue;
class QBDocumentSynchronizationHandler;
class QBDocumentVersionCell;
#include <QLabel>
#include <QTreeWidget>
class QTreeWidgetItem;

// The panel of one synchronization handler in the synchronization pane: an information
// row (when the document was last synchronized, and a hint while copies wait), then the
// copies waiting to be merged. Double-clicking a waiting or failed copy hands it to the
// block (the pane merges it); Delete asks, cancels a running merge and treats the copy
// as merged without taking anything from it. Handler changes from other threads reach
// the panel on the main thread.
class QBDocumentSynchronizationHandlerController : public QBViewController {
    Q_OBJECT
public:
    using Block = std::function<void(QBDocumentSynchronizationHandler& handler, const QBDocumentVersionPtr& version)>;

    explicit QBDocumentSynchronizationHandlerController(QObject* parent = nullptr);
    ~QBDocumentSynchronizationHandlerController() override;

    QBDocumentSynchronizationHandler* synchronizationHandler() const { return handler_; }
    void setSynchronizationHandler(QBDocumentSynchronizationHandler* handler);
    void setBlock(Block block) { block_ = std::move(block); }
    // Where the removal question queues (the document's activities); none: shown at once.
    void setActivities(QBActivityQueue* activities) { activities_ = activities; }

    // The information row's text, as plain lines: the first is the last synchronization.
    QStringList infos() const { return infos_; }
    void updateInfos();
    QTreeWidget* versionsToSynchronizeView() { view(); return list_; }
    // Versions in row order (row 0 is the information row).
    QList<QBDocumentVersionPtr> versions() const { return versions_; }
    QBDocumentVersionCell* cellForRow(int row) const;

    void handleDoubleClick(int row);
    // Removes the selected version after the question; true when one was selected.
    bool deleteSelected();
    bool validateDelete() const;

protected:
    void loadView() override;

private:
    void reload();
    void observeHandler();

    QBDocumentSynchronizationHandler* handler_ = nullptr;
    std::vector<QBObservation> observations_;
    Block block_;
    QBActivityQueue* activities_ = nullptr;
    QStringList infos_;
    QList<QBDocumentVersionPtr> versions_;
    QPointer<QTreeWidget> list_;
    QPointer<QLabel> infosLabel_;
};
