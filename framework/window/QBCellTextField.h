#pragma once

#include <QLineEdit>

// A cell's text: the whole text while it fits the field, else its start with an ellipsis.
// A plain line edit cut the text at its edge ("Househ") and kept back its inner margins
// even where the name would have fitted.
class QBCellTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit QBCellTextField(QWidget* parent = nullptr);

    // What the field shows: the text, elided on the right when the field is narrower.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
