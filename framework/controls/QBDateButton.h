#pragma once

#include <QAbstractButton>
#include <QDateTime>

// One day of the month calendar: the day number over a stretchable background
// chosen by its style and selected state.
class QBDateButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Style { None = 0, Today = 1, DayBefore = 2, DayAfter = 3, DayOfMonth = 4 };

    explicit QBDateButton(QWidget* parent = nullptr);

    const QDateTime& date() const { return date_; }
    void setDate(const QDateTime& date);
    int style() const { return style_; }
    void setStyle(int style);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    // The look of a style: its background image name (empty for none), title colour and
    // title shadow colour (invalid for none).
    struct Look {
        QString imageName;
        QColor titleColor;
        QColor shadowColor;
    };
    Look look() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override { return {30, 21}; }

private:
    QDateTime date_;
    int style_ = None;
    bool selected_ = false;
};
