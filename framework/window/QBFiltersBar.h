#pragma once

#include "platform/QBPredicate.h"
#include "window/QBFilter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QBDatabaseManager;
class QBTreeNodesDataSource;

// The bar above a list that turns the user's choices into one predicate for
// that list's data source. So far it holds the predicate set from outside
// (customPredicate); the filters, their widgets and the stored state build
// on it.
class QBFiltersBar : public QWidget {
    Q_OBJECT
public:
    explicit QBFiltersBar(QWidget* parent = nullptr);
    ~QBFiltersBar() override;

    const QString& autosaveName() const { return autosaveName_; }
    void setAutosaveName(const QString& name) { autosaveName_ = name; }
    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(QBDatabaseManager* manager) { databaseManager_ = manager; }
    // The list that applies the predicate (not owned; clear it before the data source goes).
    QBTreeNodesDataSource* dataSource() const { return dataSource_; }
    void setDataSource(QBTreeNodesDataSource* dataSource) { dataSource_ = dataSource; }
    const std::optional<QBPredicate>& customPredicate() const { return customPredicate_; }
    // Asks the data source to apply the new predicate.
    void setCustomPredicate(const std::optional<QBPredicate>& predicate);

    // The screen's filters, in the order of their widgets. Replacing them rebuilds
    // the widgets and restores the stored values.
    const QBFilterList& filters() const { return filters_; }
    void setFilters(const QBFilterList& filters);
    // The first filter with that name, or nullptr.
    QBFilter* filterNamed(const QString& name) const;
    // The filter whose widget is that very control, or nullptr.
    QBFilter* filterForWidget(const QObject* widget) const;

    // What the list shows; none lets every object pass.
    virtual std::optional<QBPredicate> predicate() const;

private:
    QString autosaveName_;
    QBDatabaseManager* databaseManager_ = nullptr;
    QBTreeNodesDataSource* dataSource_ = nullptr;
    std::optional<QBPredicate> customPredicate_;
    QBFilterList filters_;
};
