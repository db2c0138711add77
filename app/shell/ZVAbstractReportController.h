#pragma once

#include "platform/QBKeyValueObserving.h"
#include "window/QBEditViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <vector>

class QBAttachedWindow;
class QFormLayout;
class ZVAbstractReport;

// The sheet editing a node of the reports tree: its icon and name; the report
// editor adds the rest. Each change is one undo step named "Edit Report"; the
// controls follow the node when undo changes it.
class ZVAbstractReportController : public QBEditViewController {
    Q_OBJECT
public:
    static inline const QString ReportFrameAutosaveName = QStringLiteral("Report");
    static inline const QString AbstractReportFrameAutosaveName = QStringLiteral("Abstract Report");

    explicit ZVAbstractReportController(QObject* parent = nullptr);
    ~ZVAbstractReportController() override;

    // The node's editor as a sheet on the window (a report's, else a group's).
    static QBAttachedWindow* editNode(ZVAbstractReport* node, QWidget* window);

    ZVAbstractReport* report() const { return report_; }
    virtual void setReport(ZVAbstractReport* report);
    QLineEdit* nameField() { view(); return nameField_; }
    QLabel* iconView() { view(); return iconView_; }

protected:
    void loadView() override;
    QFormLayout* form() const { return form_; }
    // Runs the edit as one named undo step.
    void edit(const std::function<void()>& change);
    // The controls show the node's values (none: all off).
    virtual void updateControls();
    // Key paths whose changes refresh the controls.
    virtual QStringList observedKeyPaths() const;

private:
    void observeReport();

    ZVAbstractReport* report_ = nullptr;
    QFormLayout* form_ = nullptr;
    QPointer<QLabel> iconView_;
    QPointer<QLineEdit> nameField_;
    std::vector<QBObservation> observations_;
    bool updating_ = false;
};
