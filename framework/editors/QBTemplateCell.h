#pragma once

#include "controls/QBPopUpButton.h"
#include "foundation/QBOrderedMap.h"
#include "platform/QBKeyValueObserving.h"
#include "rules/QBTemplateWidget.h"
#include "window/QBTableCellView.h"

#include <QHash>
#include <QPointer>

#include <memory>
#include <vector>

class QBPopUpButton;
class QBTemplate;
class QHBoxLayout;

// One row of a rules editor: a pop-up of the templates the record may follow,
// then in one line the controls its template describes. The record's template
// name and the template's observed key paths are followed; every rebuild is
// queued and works on the record as it is when it runs. Controls whose widget
// description survives a rebuild are kept (same widget) and only refreshed.
// Main thread only.
class QBTemplateCell : public QBTableCellView {
    Q_OBJECT
public:
    using TemplateMap = QBOrderedMap<QString, const QBTemplate*>;
    static inline const QString FontSizeKey = QStringLiteral("QBTemplateCellFontSize");
    static constexpr int Margin = 8;
    static constexpr int MinimumControlWidth = 70;

    explicit QBTemplateCell(QWidget* parent = nullptr);
    ~QBTemplateCell() override;

    // Any map of templates, keyed by name, in the order offered.
    template <class T>
    static TemplateMap templateMap(const QBOrderedMap<QString, T>& map)
    {
        TemplateMap result;
        for (qsizetype index = 0; index < map.count(); ++index)
            result.addObject(map.objects().at(index), map.keys().at(index));
        return result;
    }

    const TemplateMap& templates() const { return templates_; }
    void setTemplates(const TemplateMap& templates);
    const QBTemplate* selectedTemplate() const { return selectedTemplate_; }
    // Selects it in the pop-up and builds every control afresh.
    void setSelectedTemplate(const QBTemplate* selected);
    void setObjectValue(QBRuntimeObject* object) override;

    QBPopUpButton* templatesButton() const { return templatesButton_; }
    // The pop-up's action: the chosen template reshapes the record.
    void selectTemplate();

    const QBTemplateWidgetMap& widgets() const { return widgets_; }
    void setWidgets(const QBTemplateWidgetMap& widgets);
    // The control shown for the widget key, or none.
    QWidget* controlForKey(const QString& key) const;
    // The pop-up followed by the controls, in row order.
    QList<QWidget*> rowViews() const;

    // The control for a description (none for one naming no control), wired so
    // that the user's acts reach the description.
    static QWidget* createControl(const QBTemplateWidgetPointer& description);
    // Shows the description's state without announcing it as a user act.
    static void refreshControl(QWidget* control, const QBTemplateWidget& description);

private:
    QString templateNameKeyPath() const;
    const QBTemplate* templateNamedByRecord() const;
    void observeRecord();
    void scheduleTemplateSelection();
    void scheduleWidgetsUpdate();
    void schedule(std::function<void()> work);
    void layoutRow();
    void applyFontSize();
    void applyFontSize(QWidget* widget) const;
    void fillTemplatesButton();

    TemplateMap templates_;
    const QBTemplate* selectedTemplate_ = nullptr;
    QBTemplateWidgetMap widgets_;
    QHash<const QBTemplateWidget*, QPointer<QWidget>> controls_;
    QPointer<QBPopUpButton> templatesButton_;
    QHBoxLayout* rowLayout_;
    std::vector<QBObservation> recordObservations_;
    QBObservation destructionObservation_;
    std::shared_ptr<bool> recordAlive_;
    int fontSizeToken_ = -1;
    quint64 widgetsGeneration_ = 0;
};
