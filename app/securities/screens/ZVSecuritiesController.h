#pragma once

#include "window/QBSingleDataSourceSectionsController.h"

#include <QPointer>

class QBMainViewControllerButton;
class QPagedPaintDevice;
class ZVSecuritiesDataSource;
class ZVSecuritiesGraphView;

// The securities screen: the list of securities over the graph of the selected ones,
// and a bar whose quotes button opens the quotes list in the bottom pane.
class ZVSecuritiesController : public QBSingleDataSourceSectionsController {
    Q_OBJECT
public:
    static inline const QString StateKey = QStringLiteral("securitiesControllerState");

    explicit ZVSecuritiesController(QObject* parent = nullptr);
    ~ZVSecuritiesController() override;

    ZVSecuritiesDataSource* securitiesDataSource() const;
    ZVSecuritiesGraphView* graphView();
    QWidget* barView();
    QBMainViewControllerButton* quotesButton();
    // The graph's print when it has ranges, else the list's.
    bool print(QPagedPaintDevice* device);

public Q_SLOTS:
    void importQuotes();

protected:
    void loadView() override;

private:
    QPointer<QWidget> barView_;
    QPointer<ZVSecuritiesGraphView> graphView_;
    QPointer<QBMainViewControllerButton> quotesButton_;
};
