#pragma once

#include "transaction-list/ZVTransactionsScreenProtocols.h"
#include "platform/QBKeyValueObserving.h"
#include "window/QBViewController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class ZVReport;
class ZVReportGraphController;
class ZVTransaction;

// The transactions screen's report pane: the document's inline report over the
// transactions the screen hands it, drawn by the report screen of its type under a
// title naming the type, with a button editing the report in a popover. The report's
// definition is stored with the document; the transactions are not.
class ZVInlineReportController : public QBViewController, public ZVInlineReportControllerProtocol {
    Q_OBJECT
public:
    using EditHandler = std::function<void(ZVReport* report, QWidget* sender)>;

    explicit ZVInlineReportController(QObject* parent = nullptr);
    ~ZVInlineReportController() override;

    void setDatabaseManager(QBDatabaseManager* manager) override;
    ZVReport* report() const { return report_; }
    void setReport(ZVReport* report);
    const std::optional<QList<ZVTransaction*>>& transactions() const { return transactions_; }
    // None charts every account of the document; an empty list charts nothing.
    void setTransactions(const std::optional<QList<ZVTransaction*>>& transactions) override;
    QWidget* reportView() override { return view(); }
    QString title() const override;
    QImage icon(bool on) const override;

    ZVReportGraphController* graphController() const { return graphController_.get(); }
    QLabel* titleLabel() { view(); return titleLabel_; }
    QPushButton* editButton() { view(); return editButton_; }
    // The shell opens the report editor's popover.
    void setEditHandler(EditHandler handler) { editHandler_ = std::move(handler); }
    void edit(QWidget* sender);

protected:
    void loadView() override;

private:
    void updateGraphController();
    void setGraphController(std::unique_ptr<ZVReportGraphController> controller);

    ZVReport* report_ = nullptr;
    QBObservation typeObservation_;
    QBObservation destructionObservation_;
    std::optional<QList<ZVTransaction*>> transactions_;
    std::unique_ptr<ZVReportGraphController> graphController_;
    QPointer<QLabel> titleLabel_;
    QPointer<QPushButton> editButton_;
    QPointer<QWidget> graphSuperview_;
    EditHandler editHandler_;
};
