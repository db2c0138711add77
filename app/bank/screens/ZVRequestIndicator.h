#pragma once

#include <QProgressBar>

// The spinner of a running account-service request: it stands where the control that started
// the request was, and goes with the request.
class ZVRequestIndicator : public QProgressBar {
    Q_OBJECT
public:
    inline static const QString ObjectName = QStringLiteral("requestIndicator");

    explicit ZVRequestIndicator(QWidget* parent = nullptr);
};
