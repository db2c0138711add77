#pragma once

#include <QObject>

// Tells the model (ZVApplicationModalState) whether an application-modal window is
// up: it looks again whenever a window is shown, hidden or blocked, and when the
// focus moves. One lives as long as the application delegate.
class ZVModalWindowWatcher : public QObject {
    Q_OBJECT
public:
    explicit ZVModalWindowWatcher(QObject* parent = nullptr);
    ~ZVModalWindowWatcher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void update();
};
