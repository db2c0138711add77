#pragma once

#include "window/QBTableCellView.h"

// The cell of a sidebar item: its image tinted in the secondary text colour, its
// text and badges in the font sizes the interface size asks for. The
// application's sidebar cells derive from it.
class QBLibraryCell : public QBTableCellView {
    Q_OBJECT
public:
    static inline const QString FontSizeKey = QStringLiteral("QBLibraryCellFontSize");
    static inline const QString BadgeFontSizeKey = QStringLiteral("QBLibraryCellBadgeFontSize");
    static inline const QString TintColorName = QStringLiteral("SecondaryText");
    static constexpr int MinimumHeight = 17;

    explicit QBLibraryCell(QWidget* parent = nullptr);

    void setObjectValue(QBRuntimeObject* object) override;
    void userInterfaceSizeDidChange() override;

private:
    void tintImage();
};
