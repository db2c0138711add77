#pragma once

#include "window/QBStandardTableCellView.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class QComboBox;

// The base of the invoicing lists' choice cells: the row shows the title of its
// object's choice; editing opens a pop-up of the choices offered for that row,
// and a pick is written in one undo step named by the action key. A reused
// cell always reads and edits the object of the row it is given.
class ZVInvoicingChoiceCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    using Choices = QList<std::pair<QString, QVariant>>;

    explicit ZVInvoicingChoiceCell(const QString& actionKey, QWidget* parent = nullptr);

    void setObjectValue(QBRuntimeObject* object) override;
    // A pop-up of the row's choices with its current one selected; picking writes it.
    QWidget* createEditor(QWidget* parent, QBRuntimeObject* object) const override;

    // What the pop-up offers for the object, in order.
    virtual Choices choicesFor(const QBRuntimeObject* object) const = 0;
    // The object's current choice, in the form the choices carry.
    virtual QVariant currentValue(const QBRuntimeObject* object) const = 0;
    // The row's text.
    virtual QString textFor(const QBRuntimeObject* object) const = 0;
    // Writes the value in one named undo step; false when it is already the object's.
    bool pick(QBRuntimeObject* object, const QVariant& value) const;

    // Objects and constants compare by identity, other values by value.
    static bool sameChoice(const QVariant& a, const QVariant& b);

protected:
    virtual void apply(QBRuntimeObject* object, const QVariant& value) const = 0;

private:
    QString actionKey_;
};
