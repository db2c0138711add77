#pragma once

#include "window/QBTableCellView.h"

#include <QPointer>

// The cell of a group's header row; the application's group cells fill the comment
// field beside the title.
class QBGroupCell : public QBTableCellView {
    Q_OBJECT
public:
    explicit QBGroupCell(QWidget* parent = nullptr) : QBTableCellView(parent) {}

    QLineEdit* commentField() const { return commentField_; }
    void setCommentField(QLineEdit* field) { commentField_ = field; }

private:
    QPointer<QLineEdit> commentField_;
};
