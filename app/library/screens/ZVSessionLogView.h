#pragma once

#include <QTextBrowser>

// A session runner's log: HTML written by the program around outside text (escaped
// when written). It runs nothing and fetches nothing: no link opens, and every
// resource the HTML names (images, style sheets, anything) is refused.
class ZVSessionLogView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ZVSessionLogView(QWidget* parent = nullptr);
    ~ZVSessionLogView() override;

    QVariant loadResource(int type, const QUrl& name) override;
};
