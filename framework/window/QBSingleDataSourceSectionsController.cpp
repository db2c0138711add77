/*
 * Keeps one data source alive across section rebuilds and lets it be copied without a selected
 * row. Ownership moves in a circle: setDataSource parks the source in pending_, createSections
 * hands it to a new unnamed section, and the next createSections takes it back first. dataSource_
 * is a plain pointer that stays on the source throughout.
 */
#include "window/QBSingleDataSourceSectionsController.h"

#include "foundation/QBObserver.h"
#include "window/QBTreeNodesDataSource.h"

QBSingleDataSourceSectionsController::QBSingleDataSourceSectionsController(QObject* parent)
    : QBSectionsController(parent)
{
}

QBSingleDataSourceSectionsController::~QBSingleDataSourceSectionsController() = default;

void QBSingleDataSourceSectionsController::setDataSource(std::unique_ptr<QBTreeNodesDataSource> dataSource)
{
    // The raw pointer is read before the move, which leaves the parameter null.
    dataSource_ = dataSource.get();
    pending_ = std::move(dataSource);
}

QBSection* QBSingleDataSourceSectionsController::rootSection() const
{
    return firstSection();
}

void QBSingleDataSourceSectionsController::createSections()
{
    // The data source survives the rebuild of its section.
    if (!pending_ && dataSource_ && dataSource_->section())
        pending_ = dataSource_->section()->removeDataSourceNamed(dataSource_->name());
    QBSectionsController::createSections();
    QBSection* section = addSectionNamed(QString());
    if (pending_)
        section->addDataSource(std::move(pending_));
}

void* QBSingleDataSourceSectionsController::parentForDataSource(QBTreeNodesDataSource*)
{
    return nullptr;
}

void QBSingleDataSourceSectionsController::copy()
{
    if (selectedDataSource() || !dataSource_) {
        QBSectionsController::copy();
        return;
    }
    if (!dataSource_->canExportToCSV())
        return;
    // With no selected objects the observer's full list is taken; without an observer the list
    // stays empty.
    QList<QBRuntimeObject*> objects = dataSource_->selectedObjects();
    if (objects.isEmpty() && dataSource_->observer())
        objects = dataSource_->observer()->allObjects();
    dataSource_->copyObjectsToPasteboard(objects);
}

bool QBSingleDataSourceSectionsController::validateMenuItem(const QString& command) const
{
    // Copy stays enabled with nothing selected, to match the fallback in copy().
    if (command == u"copy:" && dataSource_ && dataSource_->canExportToCSV())
        return true;
    return QBSectionsController::validateMenuItem(command);
}
