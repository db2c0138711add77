#pragma once

#include "controls/QBBadgeView.h"
#include "platform/QBNotificationCenter.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QBDatabaseManager;
class QBRuntimeObject;
class QPainter;

// The base of every cell: made once per view identifier, it paints every
// row with that identifier (its object value set, laid out at the row's
// rectangle) and makes the editor of the row being edited. It shows the
// object's image and text at its key paths (read when it paints), keeps the
// text 8 points after the image or at the image's place when there is none,
// tints its badges when the row is selected and follows the interface size.
class QBTableCellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int ImageGap = 8;

    explicit QBTableCellView(QWidget* parent = nullptr);
    ~QBTableCellView() override;

    bool isEnabledCell() const { return enabled_; }
    void setEnabledCell(bool enabled) { enabled_ = enabled; }
    QString imageKeyPath() const { return imageKeyPath_; }
    void setImageKeyPath(const QString& keyPath) { imageKeyPath_ = keyPath; }
    QString valueKeyPath() const { return valueKeyPath_; }
    void setValueKeyPath(const QString& keyPath) { valueKeyPath_ = keyPath; }
    QLabel* imageView() const { return imageView_; }
    QLineEdit* textField() const { return textField_; }
    QBBadgeView* badgeView() const { return badgeView_; }
    void setBadgeView(QBBadgeView* badge);
    // The badge view when there is one; subclasses add theirs.
    virtual QList<QWidget*> badges() const;

    QBRuntimeObject* objectValue() const { return objectValue_; }
    // Shows the object's values; the manager is a stored object's, else none.
    virtual void setObjectValue(QBRuntimeObject* object);
    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    double rowHeight() const { return height(); }
    // Selected rows tint the badges, by whether the list has the focus.
    virtual void setBackgroundStyle(bool selected, bool emphasized);
    static QColor badgeSelectionColor(bool emphasized);

    // Places the text after the image, or at the image's place without one.
    void layoutSubviews();
    // Paints the object's row into the rectangle.
    void drawInRect(QPainter* painter, const QRect& rect, QBRuntimeObject* object, bool selected, bool emphasized);
    // The editor of the object's row, bound to the value key path; nullptr when the cell edits nothing.
    virtual QWidget* createEditor(QWidget* parent, QBRuntimeObject* object) const;
    // The hook where subclasses apply their font sizes.
    virtual void userInterfaceSizeDidChange() {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool enabled_ = true;
    QString imageKeyPath_;
    QString valueKeyPath_;
    QLabel* imageView_;
    QLineEdit* textField_;
    QPointer<QBBadgeView> badgeView_;
    QBRuntimeObject* objectValue_ = nullptr;
    QBDatabaseManager* databaseManager_ = nullptr;
    QBNotificationToken sizeToken_;
};
