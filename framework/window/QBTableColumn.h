#pragma once

#include "platform/QBSortDescriptor.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// A table column described in code: what a list shows or exports per column
// (its identifier is the key path of the shown value by default), with the
// fields of a toolkit table column, a hideable flag and a represented object.
// Widths follow the toolkit's rule: setting the width clamps it to the
// limits, and setting a limit pulls the width inside it.
class QBTableColumn {
public:
    enum ResizingMask { NoResizing = 0, AutoresizingMask = 1, UserResizingMask = 2 };

    QBTableColumn(const QString& identifier, const QString& title);
    virtual ~QBTableColumn();
    QBTableColumn(const QBTableColumn&) = delete;
    QBTableColumn& operator=(const QBTableColumn&) = delete;

    // A new column of the same class made with the identifier only.
    virtual std::shared_ptr<QBTableColumn> makeColumn(const QString& identifier) const;

    const QString& identifier() const { return identifier_; }
    // The header text.
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    // The header's and the cells' alignment (Qt::Alignment).
    int alignment() const { return alignment_; }
    void setAlignment(int alignment) { alignment_ = alignment; }
    double width() const { return width_; }
    void setWidth(double width);
    double minWidth() const { return minWidth_; }
    void setMinWidth(double width);
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double width);
    int resizingMask() const { return resizingMask_; }
    void setResizingMask(int mask) { resizingMask_ = mask; }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    const std::optional<QBSortDescriptor>& sortDescriptorPrototype() const { return sortDescriptorPrototype_; }
    void setSortDescriptorPrototype(const std::optional<QBSortDescriptor>& prototype)
    {
        sortDescriptorPrototype_ = prototype;
    }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    const QString& headerToolTip() const { return headerToolTip_; }
    void setHeaderToolTip(const QString& toolTip) { headerToolTip_ = toolTip; }
    bool isHideable() const { return hideable_; }
    void setHideable(bool hideable) { hideable_ = hideable; }
    const QVariant& representedObject() const { return representedObject_; }
    void setRepresentedObject(const QVariant& object) { representedObject_ = object; }

private:
    QString identifier_;
    QString title_;
    int alignment_ = 0;
    double width_ = 100;
    double minWidth_ = 10;
    double maxWidth_ = 1000000;
    int resizingMask_ = AutoresizingMask | UserResizingMask;
    bool editable_ = true;
    std::optional<QBSortDescriptor> sortDescriptorPrototype_;
    bool hidden_ = false;
    QString headerToolTip_;
    bool hideable_ = false;
    QVariant representedObject_;
};

using QBTableColumnList = QList<std::shared_ptr<QBTableColumn>>;

// New columns of the elements' own classes with their identifiers, widths,
// limits, resizing, title, alignment, editable flag, sort prototype, hidden
// flag, tooltip and represented object (the width is set before the limits);
// the hideable flag is not copied.
QBTableColumnList duplicatedTableColumns(const QBTableColumnList& columns);

// Shrinks the visible columns (never grows them) until they fit the width,
// with the spacing before every column after the first; true when they fit.
// The columns stay shrunk when they do not.
bool sizeTableColumnsToFitWidth(const QBTableColumnList& columns, double width, double intercolumnSpacing);
