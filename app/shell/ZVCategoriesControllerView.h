#pragma once

#include <QWidget>

// The root view of the categories screen: when the screen leaves (the view loses its
// parent or goes away) the shared colour panel closes with it.
class ZVCategoriesControllerView : public QWidget {
    Q_OBJECT
public:
    explicit ZVCategoriesControllerView(QWidget* parent = nullptr);
    ~ZVCategoriesControllerView() override;

protected:
    bool event(QEvent* event) override;
};
