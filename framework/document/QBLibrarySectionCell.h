#pragma once

#include "window/QBTableCellView.h"

// The cell of a sidebar section header: the section's title, in the font size
// the interface size asks for.
class QBLibrarySectionCell : public QBTableCellView {
    Q_OBJECT
public:
    static inline const QString FontSizeKey = QStringLiteral("QBLibrarySectionCellFontSize");

    explicit QBLibrarySectionCell(QWidget* parent = nullptr);

    // The object's "title"; without an object (a section is none) the title set here.
    void setObjectValue(QBRuntimeObject* object) override;
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    void userInterfaceSizeDidChange() override;
    // The fitting height of the text plus 2 points.
    int fittingRowHeight() const;

private:
    QString title_;
};
