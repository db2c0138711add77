#pragma once

#include "window/QBTableCellView.h"

// The cell of a sidebar section header: the section's title, in the font size
// the interface size asks for.
class QBLibrarySectionCell : public QBTableCellView {
    Q_OBJECT
public:
    static inline const QString FontSizeKey = QStringLiteral("QBLibrarySectionCellFontSize");

    explicit QBLibrarySectionCell(QWidget* parent = nullptr);

    void setObjectValue(QBRuntimeObject* object) override;
    void userInterfaceSizeDidChange() override;
    // The fitting height of the text plus 2 points.
    int fittingRowHeight() const;
};
