#pragma once

#include "transactions/ZVLTransaction.h"
#include "window/QBCollectionView.h"

#include <QList>
#include <QWidget>

#include <memory>

class QBUserDefaults;
class QMimeData;
class ZVSharedDataManager;
class ZVUnclassifiedTransactionCollectionViewItem;
class ZVUnclassifiedTransactionsModel;

// The screen of the notes made in the quick-entry program: one card per record of the
// shared-data manager, in one section with 20-point spacing and margins. Cards can be
// deleted, and dragged onto an account as one archive of their records.
class ZVUnclassifiedTransactionsController : public QWidget {
    Q_OBJECT
public:
    // The drag's data type: a keyed archive of the dragged records, in drag order.
    inline static const QString pasteboardType = QStringLiteral("ZVUnclassifiedTransactions");
    static constexpr int spacing = 20;

    ZVUnclassifiedTransactionsController(ZVSharedDataManager* manager, QBUserDefaults* defaults,
                                         QWidget* parent = nullptr);
    ~ZVUnclassifiedTransactionsController() override;

    QBCollectionView* collectionView() const { return collectionView_; }
    int numberOfSections() const { return 1; }
    int numberOfItems() const;

    // The drag's data for the records at these rows, in this order.
    std::unique_ptr<QMimeData> mimeDataForRows(const QList<int>& rows) const;
    // The records a drop carries; nothing when the data is not such an archive.
    static QList<ZVLTransaction> recordsFromMimeData(const QMimeData* data);

    bool canDelete() const;
    // Removes the selected records from the exchange file; false when that failed.
    bool deleteSelection();

private:
    ZVSharedDataManager* manager_;
    ZVUnclassifiedTransactionsModel* model_;
    QBCollectionView* collectionView_;
};
