#pragma once

#include "ZVSecuritiesGraphView.h"

#include "window/QBMainViewControllerButton.h"
#include "window/QBSectionsController.h"
#include "window/QBStandardTreeNodesDataSource.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QBSingleDataSourceSectionsController;
class QBUserDefaults;
class ZVQuotesDataSource;

// The document's securities, by name as a file browser orders them, searched on name
// or symbol; hidden ones only while hidden items are shown. The selection drives the
// quotes list (owned here, in the pane of the bar's quotes button) and the graph.
class ZVSecuritiesDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVSecuritiesDataSource)
public:
    static inline const QString Name = QStringLiteral("Securities");
    static inline const QString ShowsHiddenItemsKey = QStringLiteral("QBShowsHiddenItems");

    // Null: the standard defaults.
    explicit ZVSecuritiesDataSource(QBUserDefaults* defaults = nullptr);
    ~ZVSecuritiesDataSource() override;

    QBSingleDataSourceSectionsController* quotesController() const { return quotesController_.get(); }
    ZVQuotesDataSource* quotesDataSource() const;
    ZVSecuritiesGraphView* graphView() const { return graphView_; }
    void setGraphView(ZVSecuritiesGraphView* view) { graphView_ = view; }
    QBMainViewControllerButton* quotesButton() const { return quotesButton_; }
    // Gives the button the quotes list's view.
    void setQuotesButton(QBMainViewControllerButton* button);
    // The sidebar: a search brings this screen forward by selecting its row.
    void setLibraryController(QBSectionsController* library) { libraryController_ = library; }

    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void updateFilterPredicate() override;
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
    // The currency column picks from the document's currencies; the last quote reads in the
    // security's currency.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    // A hidden security shows a check mark, a shown one nothing.
    std::optional<QString> displayTextForObject(const QBRuntimeObject* object, const QBTableColumn* column) const override;

    // Whether a security passes the search text and the hidden-items setting.
    static bool matches(const QBRuntimeObject* object, const QString& search, bool showsHidden);

private:
    QBUserDefaults* defaults_;
    int defaultsToken_ = 0;
    std::unique_ptr<QBSingleDataSourceSectionsController> quotesController_;
    QPointer<ZVSecuritiesGraphView> graphView_;
    QPointer<QBMainViewControllerButton> quotesButton_;
    QPointer<QBSectionsController> libraryController_;
    std::unique_ptr<QWidget> cellsOwner_;
    mutable QHash<QString, QWidget*> cells_;
};
