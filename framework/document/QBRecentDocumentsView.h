#pragma once

#include <QList>
#include <QListWidget>
#include <QUrl>

#include <functional>

// The welcome window's list of recent documents (one QBRecentDocumentCell per row, at
// most ten). A double-click, Enter, Return or keypad Enter runs the double action,
// which opens the selected row.
class QBRecentDocumentsView : public QListWidget {
    Q_OBJECT
public:
    explicit QBRecentDocumentsView(QWidget* parent = nullptr);

    void setDocumentURLs(const QList<QUrl>& urls);
    QUrl documentURLAtRow(int row) const;
    int selectedRow() const;

    void setDoubleAction(std::function<void(QBRecentDocumentsView* sender)> action) { doubleAction_ = std::move(action); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void sendDoubleAction();

    std::function<void(QBRecentDocumentsView*)> doubleAction_;
};
