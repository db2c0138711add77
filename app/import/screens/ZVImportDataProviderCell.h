#pragma once

#include "window/QBTableCellView.h"

#include <QPointer>

class QLabel;

// A provider's row: its name (edited in place) and, at the right end, its kind and
// format, white on a selected row of the focused list and grey otherwise.
class ZVImportDataProviderCell : public QBTableCellView {
    Q_OBJECT
public:
    explicit ZVImportDataProviderCell(QWidget* parent = nullptr);
    ~ZVImportDataProviderCell() override;

    QLabel* typeLabel() const { return typeLabel_; }
    void setObjectValue(QBRuntimeObject* object) override;
    void setBackgroundStyle(bool selected, bool emphasized) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTypeLabel();

    QPointer<QLabel> typeLabel_;
};
