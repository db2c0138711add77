/*
 * Fills a single-selection list with a cell widget per URL and reports opening through one
 * callback. The URL is also kept in the item's data, so lookups by row do not depend on the cell.
 * Double-clicks and the enter keys meet in sendDoubleAction().
 */
#include "document/QBRecentDocumentsView.h"

#include "document/QBRecentDocumentCell.h"

#include <QKeyEvent>

QBRecentDocumentsView::QBRecentDocumentsView(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { sendDoubleAction(); });
}

void QBRecentDocumentsView::setDocumentURLs(const QList<QUrl>& urls)
{
    clear();
    for (const QUrl& url : urls) {
        // Constructing the item with the list as parent appends it at once, which setItemWidget()
        // below needs.
        auto* item = new QListWidgetItem(this);
        item->setData(Qt::UserRole, url);
        auto* cell = new QBRecentDocumentCell;
        // Clicks reach the list underneath: the row is selected and opened by the list.
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        cell->setObjectValue(url);
        item->setSizeHint(QSize(0, 44));
        setItemWidget(item, cell);
    }
}

QUrl QBRecentDocumentsView::documentURLAtRow(int row) const
{
    // item() gives null outside the list, so the -1 of selectedRow() leads to an empty URL.
    const QListWidgetItem* rowItem = item(row);
    return rowItem ? rowItem->data(Qt::UserRole).toUrl() : QUrl();
}

int QBRecentDocumentsView::selectedRow() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void QBRecentDocumentsView::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool enterCharacter = !text.isEmpty() && (text.at(0) == QChar(3) || text.at(0) == QChar(10) || text.at(0) == QChar(13));
    if (enterCharacter || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // This runs with no row selected too, so the action must cope with selectedRow() being -1.
        sendDoubleAction();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void QBRecentDocumentsView::sendDoubleAction()
{
    // Calling an empty std::function would throw.
    if (doubleAction_)
        doubleAction_(this);
}
