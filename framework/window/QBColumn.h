#pragma once

#include <QImage>
#include <QString>
#include <QVariant>
#include <QtGlobal>

class QBColumnsSet;

// One column of a custom-drawn list: the subview of every row's cell view
// tagged with `tag` is placed at the column's position (QBColumnsSet). Widths
// are in points and move only through setWidth, which clamps: below minWidth
// gives minWidth, then above maxWidth gives maxWidth.
class QBColumn {
public:
    // The width starts at the minimum width.
    QBColumn(const QString& name, qint64 tag, qint64 alignment, qint64 resizePriority, double minWidth,
             double maxWidth, bool enabled, bool hidden);
    virtual ~QBColumn();
    QBColumn(const QBColumn&) = delete;
    QBColumn& operator=(const QBColumn&) = delete;

    // A new column of the same class with this one's declaration, width
    // (clamped) and represented object; it belongs to no set.
    virtual std::shared_ptr<QBColumn> duplicate() const;

    bool isEnabled() const { return enabled_; }
    // A change refits the column's set and redraws its parent view.
    void setEnabled(bool enabled);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // Enabled and not hidden.
    bool isVisible() const { return enabled_ && !hidden_; }

    QBColumnsSet* columnsSet() const { return columnsSet_; }
    void setColumnsSet(QBColumnsSet* set) { columnsSet_ = set; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    qint64 tag() const { return tag_; }
    void setTag(qint64 tag) { tag_ = tag; }
    qint64 alignment() const { return alignment_; }
    void setAlignment(qint64 alignment) { alignment_ = alignment; }
    qint64 resizePriority() const { return resizePriority_; }
    void setResizePriority(qint64 priority) { resizePriority_ = priority; }
    // Changing a limit does not clamp the width again.
    double minWidth() const { return minWidth_; }
    void setMinWidth(double width) { minWidth_ = width; }
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double width) { maxWidth_ = width; }
    double width() const { return width_; }
    void setWidth(double width);
    const QVariant& representedObject() const { return representedObject_; }
    void setRepresentedObject(const QVariant& object) { representedObject_ = object; }

    // "Columns.<set name without trailing digits>.<name>" in the application's
    // strings; the name when there is none.
    QString title() const;
    // The same key with ".menu"; the title when there is none.
    QString menuTitle() const;
    // The image named by the title's key (":/images/<key>.png"), or a null image.
    QImage image() const;
    QString localizationKey() const;

private:
    void changed();

    bool enabled_;
    bool hidden_;
    QBColumnsSet* columnsSet_ = nullptr;
    QString name_;
    qint64 tag_;
    qint64 alignment_;
    qint64 resizePriority_;
    double minWidth_;
    double maxWidth_;
    double width_;
    QVariant representedObject_;
};
