#pragma once

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QBSectionsController;
class QBTreeNodesDataSource;

// Row heights that grow with multi-line texts of some columns of a list: each
// shown column's text is laid out in the list's cell font within the column's
// width less an inset. Resizing one of these columns or changing one of the texts
// re-measures the rows once per pass of the event loop.
class ZVInvoicingRowHeights {
public:
    ZVInvoicingRowHeights(QBTreeNodesDataSource* list, QStringList columns, double inset);
    ~ZVInvoicingRowHeights();
    ZVInvoicingRowHeights(const ZVInvoicingRowHeights&) = delete;
    ZVInvoicingRowHeights& operator=(const ZVInvoicingRowHeights&) = delete;

    // Follows the resizing of the controller's outline view (none stops).
    void attach(QBSectionsController* controller);
    // The larger of the base and each shown column's text height plus the inset.
    double height(double base, const std::function<QString(const QString& column)>& textOfColumn) const;
    // The width of the column as shown; none (negative) when hidden or absent.
    double columnWidth(const QString& identifier) const;
    static double textHeight(const QString& text, double columnWidth, double inset);
    // Asks the outline view to re-measure its rows, at most once per pass.
    void noteChanged();
    int notedCount() const { return noted_; }

private:
    QBSectionsController* sections() const;

    QBTreeNodesDataSource* list_;
    QStringList columns_;
    double inset_;
    QMetaObject::Connection resized_;
    bool pending_ = false;
    int noted_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
