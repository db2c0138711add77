#pragma once

#include "window/QBEditViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

class QBMasterObject;
class QBRuntimeObject;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The base of the invoicing editors of the right pane: a form whose fields are
// each tied to one key of the edited objects. The objects are edited through
// one QBMasterObject, so a field shows their common value (empty when they
// differ) and a change goes to each of them through its setter, all of it one
// undo step with the editor's action name. Without objects every field is
// disabled. The fields follow the objects' changes (undo included).
class ZVInvoicingEditor : public QBEditViewController {
    Q_OBJECT
public:
    // A pop-up's entries: title and value (an object wrapped with qbWrap or a constant).
    using Choices = std::function<QList<std::pair<QString, QVariant>>()>;

    static constexpr int TypingPauseMilliseconds = 1000;

    explicit ZVInvoicingEditor(const QString& actionKey, QObject* parent = nullptr);
    ~ZVInvoicingEditor() override;

    // The objects edited; none disables the fields.
    void setObjects(const QList<QBRuntimeObject*>& objects);
    const QList<QBRuntimeObject*>& objects() const { return objects_; }
    // The proxy the fields read and write; null without objects.
    QBMasterObject* proxy() const { return proxy_.get(); }
    // The field of a key (after the view loads).
    QWidget* field(const QString& key) const;
    // Writes the value to every object as one undo step.
    void setValue(const QString& key, const QVariant& value);
    QVariant value(const QString& key) const;
    // Runs the change as one undo step with the editor's action name.
    void change(const std::function<void()>& apply);
    // Writes the text typed in a long field and not written yet.
    void commitTyping();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shows the objects' values again.
    virtual void refresh();

protected:
    void loadView() override;
    // Subclasses add their fields here.
    virtual void addFields() = 0;
    QFormLayout* form() const { return form_; }
    QLineEdit* addText(const QString& key, const QString& labelKey);
    QPlainTextEdit* addLongText(const QString& key, const QString& labelKey);
    QLineEdit* addDecimal(const QString& key, const QString& labelKey, bool readOnly = false);
    QDateEdit* addDate(const QString& key, const QString& labelKey);
    QCheckBox* addCheck(const QString& key, const QString& labelKey);
    QComboBox* addChoice(const QString& key, const QString& labelKey, Choices choices, const QString& noneKey = {});
    QPushButton* addButton(const QString& name, const QString& titleKey, std::function<void()> run);
    // The objects changed a key: the field is shown again at the end of the event.
    void observe(const QString& key);

private:
    struct Field;
    void refreshField(Field& field);
    void scheduleRefresh();

    QString actionKey_;
    QList<QBRuntimeObject*> objects_;
    std::unique_ptr<QBMasterObject> proxy_;
    QFormLayout* form_ = nullptr;
    QList<std::shared_ptr<Field>> fields_;
    QList<QPointer<QWidget>> buttons_;
    QStringList observedKeys_;
    bool refreshing_ = false;
    bool refreshPending_ = false;
};
