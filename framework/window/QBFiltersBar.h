#pragma once

#include "controls/QBButton.h"
#include "platform/QBKeyValueObserving.h"
#include "platform/QBPredicate.h"
#include "platform/QBWeakPointer.h"
#include "rules/QBCondition.h"
#include "window/QBFilter.h"
#include "window/QBFiltersBarPopUpButton.h"

#include <QColor>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBActivityQueue;
class QBCompoundCondition;
class QBDatabaseManager;
class QBFiltersBarData;
class QBSectionsController;
class QBTreeNodesDataSource;
class QMenu;
class QBObserver;
class QBTextField;
class QVariantAnimation;

// The bar above a list that turns the user's choices into one predicate for
// that list's data source: a custom predicate set from outside, else the
// advanced condition, else the conjunction of the active filters' predicates
// filled with their widgets' values. Widget values and the advanced condition
// live in the document (QBFiltersBarData named after the autosave name); the
// hidden flags are a per-machine preference ("QBFiltersBar <name>").
//
// Calling order from a screen: autosave name (and sort button, customisation),
// the controllers, the filters; then the database manager.
class QBFiltersBar : public QWidget {
    Q_OBJECT
public:
    inline static const QString StateKeyFormat = QStringLiteral("QBFiltersBar %1");

    // What the advanced filter needs of the conditions editor, which lives in a
    // layer above this one and installs itself here.
    struct ConditionsEditor {
        std::function<std::unique_ptr<QBSectionsController>()> make;
        std::function<void(QBSectionsController*, QBCompoundCondition*)> setRootCondition;
        std::function<QBCondition::ConditionFactory(QBSectionsController*)> templates;
    };
    static void setConditionsEditor(ConditionsEditor editor);

    explicit QBFiltersBar(QWidget* parent = nullptr);
    ~QBFiltersBar() override;

    static constexpr qreal lineHeight() { return 25; }

    const QString& autosaveName() const { return autosaveName_; }
    void setAutosaveName(const QString& name) { autosaveName_ = name; }
    bool showsSortButton() const { return showsSortButton_; }
    void setShowsSortButton(bool shows);
    bool allowsCustomization() const { return allowsCustomization_; }
    void setAllowsCustomization(bool allows) { allowsCustomization_ = allows; }
    // Binds the stored data of the autosave name in that manager.
    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(QBDatabaseManager* manager);
    QBFiltersBarData* data() const { return data_.get(); }
    void setData(QBFiltersBarData* data);
    // The list that applies the predicate (not owned; clear it before the data source goes).
    QBTreeNodesDataSource* dataSource() const { return dataSource_; }
    void setDataSource(QBTreeNodesDataSource* dataSource) { dataSource_ = dataSource; }
    // The document's queue of sheets and alerts (not owned): the bar's sheets wait their
    // turn there; none shows them at once.
    QBActivityQueue* activities() const { return activities_; }
    void setActivities(QBActivityQueue* activities) { activities_ = activities; }
    // The window's search field while this bar's list is searched; "All" empties it.
    QLineEdit* searchField() const { return searchField_; }
    void setSearchField(QLineEdit* field) { searchField_ = field; }

    // The screen's filters, in the order of their widgets. Replacing them rebuilds
    // the widgets and restores the stored values.
    const QBFilterList& filters() const { return filters_; }
    void setFilters(const QBFilterList& filters);
    // The first filter with that name, or nullptr.
    QBFilter* filterNamed(const QString& name) const;
    // The filter whose widget is that very control, or nullptr.
    QBFilter* filterForWidget(const QObject* widget) const;

    // Widget values by filter name in their stored forms; null when no filter is active.
    QVariant values() const;
    void setValues(const QVariantMap& values);
    void saveValues();
    void restoreValues();

    // What the list shows; none lets every object pass.
    virtual std::optional<QBPredicate> predicate() const;
    // Makes the predicate the advanced condition (the advanced filter starts from it).
    void setPredicate(const QBPredicate& predicate);
    const std::optional<QBPredicate>& customPredicate() const { return customPredicate_; }
    // A predicate clears the stored values and condition and refilters; none only forgets it.
    void setCustomPredicate(const std::optional<QBPredicate>& predicate);

    // A filter of a kind without a widget is never active.
    bool isActive(const QBFilter* filter) const;
    // An active date or number field whose text reads as no date or number: it filters
    // nothing, and the filter action marks it (red text, the property below set).
    bool hasUnreadableValue(const QBFilter* filter) const;
    static constexpr const char* UnreadableProperty = "QBFiltersBarUnreadable";
    void activateFilter(QBFilter* filter);
    void resetFilter(QBFilter* filter);

    // The action of every widget, of "All" and of the menus; no sender recomputes.
    void filter(QObject* sender = nullptr);
    void filtersDidChange();

    void saveState();
    void restoreState();
    void encodeRestorableState(QVariantMap& state) const;
    void restoreState(const QVariantMap& state);

    QBSectionsController* savedConditionsController() const { return savedConditionsController_.get(); }
    QBSectionsController* conditionsController() const { return conditionsController_.get(); }
    void loadSavedConditionsController();
    void unloadSavedConditionsController();
    void loadConditionsController();
    void unloadConditionsController();

    // Actions.
    void saveCondition(QAction* sender);
    // The save sheet's end: a new saved condition of that name (nothing for an empty one).
    void saveConditionNamed(const QString& name);
    void chooseSavedCondition(QBRuntimeObject* savedCondition);
    void manageSavedConditions();
    void edit();
    void editSortDescriptors(QBButton* sender);
    void toggleExpanded();

    // The customisation menu (when allowed and there are filters).
    QMenu* customizationMenu() const { return customizationMenu_; }
    void menuNeedsUpdate(QMenu* menu);

    void setEnabled(bool enabled);

    // Widgets (made on first need, kept across rebuilds).
    QBButton* sortButton() const { return sortButton_; }
    QBButton* allButton() const { return allButton_; }
    QBButton* editButton() const { return editButton_; }
    QBFiltersBarPopUpButton* savedConditionsButton() const { return savedConditionsButton_; }
    QBButton* expandButton() const { return expandButton_; }

    // Factories.
    QBButton* makeButtonWithTitle(const QString& title);
    QBFiltersBarPopUpButton* makePopUpButtonWithTitle(const QString& title);
    QBFiltersBarPopUpButton* makeFilterPopUpButtonWithTitle(const QString& title);
    template <class Field>
    Field* makeField(const QString& title)
    {
        auto* field = new Field(this);
        configureField(field, title);
        return field;
    }
    QWidget* makeSeparator();

    // Title without a former count, then " (N)" for N items on; border only under the mouse when none.
    void updatePopUpButton(QBFiltersBarPopUpButton* popUp);
    // Rebuilds and lays out the content.
    void updateWidgets();
    qreal expandedHeight() const { return expandedHeight_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded) { setExpanded(expanded, false); }
    void setExpanded(bool expanded, bool animated);
    void updateHeightAnimated(bool animated);
    void updateExpandButton();
    bool isUpdatingHeight() const { return updatingHeight_; }
    // The height the bar is given (the constraint's constant).
    qreal heightConstant() const { return heightConstant_; }
    QVariantAnimation* heightAnimation() const { return heightAnimation_; }

    // Shared by every bar; none restores the named colours.
    static QColor backgroundColor();
    static void setBackgroundColor(const QColor& color);
    static QColor borderColor();
    static void setBorderColor(const QColor& color);
    static QColor textColor();
    static void setTextColor(const QColor& color);
    static QFont widgetFont();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void configureField(QBTextField* field, const QString& title);
    QWidget* makeWidgetForFilter(QBFilter* filter);
    void buildCustomizationMenu();
    void observeFilters();
    void valuesDidChange(const QString& key);
    QVariant storedValueOf(const QBFilter* filter) const;
    void markUnreadableFields();
    QVariant predicateValueOf(const QBFilter* filter) const;
    void writeWidgetValue(QBFilter* filter, const QVariant& value, bool stored);
    void deleteCondition();
    void clearStoredValues();
    void setHeightConstant(qreal height);
    QBCondition::ConditionFactory conditionTemplates() const;
    QBCompoundCondition* conditionFromPredicate(const std::optional<QBPredicate>& predicate) const;
    void populateSavedConditionsMenu();

    QString autosaveName_;
    bool showsSortButton_ = false;
    bool allowsCustomization_ = false;
    QBDatabaseManager* databaseManager_ = nullptr;
    // The manager owns it; a manager that goes first leaves none.
    QBWeakPointer<QBFiltersBarData> data_;
    QBTreeNodesDataSource* dataSource_ = nullptr;
    QBActivityQueue* activities_ = nullptr;
    QPointer<QLineEdit> searchField_;
    std::optional<QBPredicate> customPredicate_;
    QBFilterList filters_;
    std::vector<QBObservation> filterObservations_;
    std::vector<QBObservation> dataObservations_;
    std::unique_ptr<QBSectionsController> savedConditionsController_;
    std::unique_ptr<QBSectionsController> conditionsController_;
    std::unique_ptr<QBObserver> savedConditionsObserver_;
    QPointer<QMenu> customizationMenu_;
    QPointer<QBButton> sortButton_;
    QPointer<QBButton> allButton_;
    QPointer<QBButton> editButton_;
    QPointer<QBFiltersBarPopUpButton> savedConditionsButton_;
    QPointer<QBButton> expandButton_;
    QList<QPointer<QWidget>> separators_;
    QVariantAnimation* heightAnimation_ = nullptr;
    bool expanded_ = false;
    qreal expandedHeight_ = 25;
    qreal heightConstant_ = 25;
    bool updatingHeight_ = false;
    bool restoringState_ = false;
    bool filtering_ = false;
};
