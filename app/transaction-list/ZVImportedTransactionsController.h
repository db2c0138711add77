#pragma once

#include "import/screens/ZVImportReviewLists.h"
#include "window/QBGroupsController.h"

#include <QPointer>

#include <memory>

class QFrame;
class QToolButton;
class ZVExistingTransactionsController;
class ZVImportReviewCell;
class ZVImportedTransactionsDataSource;
class ZVTransaction;

// The created transactions' list of the import review, beside the existing list it
// drives: pressing a row's badge offers the actions, reconciling with the existing
// list's selection; a reconciliation whose amounts differ is confirmed first.
class ZVImportedTransactionsController : public QBGroupsController, public ZVImportReviewLists {
    Q_OBJECT
public:
    explicit ZVImportedTransactionsController(QObject* parent = nullptr);
    ~ZVImportedTransactionsController() override;

    ZVImportedTransactionsDataSource* importedDataSource() const;
    ZVExistingTransactionsController* existingTransactionsController() const { return existing_.get(); }

    // Both lists side by side.
    QWidget* reviewView() override;
    // The session's scratch copy becomes both lists' manager.
    void setSession(ZVImportSession* session) override;
    void setDatabaseManager(QBDatabaseManager* manager) override;

    // The choices pop-up of a created transaction, which becomes the selection alone.
    void showChoicesForTransaction(ZVTransaction* transaction, QWidget* anchor);
    QFrame* choicesPopUp() const { return choices_; }
    QList<QToolButton*> choiceButtons() const;

protected:
    void loadView() override;

private:
    void confirmDifference(const QString& messageKey, const std::function<void()>& proceed);
    void updateBadges();

    std::unique_ptr<ZVExistingTransactionsController> existing_;
    QPointer<QWidget> reviewView_;
    QPointer<QFrame> choices_;
};
