#pragma once

#include "window/QBViewController.h"

#include "import/plugins/ZVImportPlugin.h"
#include "platform/QBClass.h"
#include "platform/QBKeyValueObserving.h"

#include <QList>

#include <functional>

class QFormLayout;
class QLineEdit;

// The base of a format's own settings pane, below the common one. Its text fields are
// bound both ways: typing goes through the configuration's undoable setter as one step
// named after the field's title, and a change of the configuration (an undo, a
// synchronization) shows in the field at once.
class ZVImportPluginCustomSettingsController : public QBViewController {
    Q_OBJECT
public:
    explicit ZVImportPluginCustomSettingsController(ZVImportPlugin* plugin);
    ~ZVImportPluginCustomSettingsController() override;

    ZVImportPlugin* plugin() const { return plugin_; }
    virtual void setPlugin(ZVImportPlugin* plugin);
    // The field bound to the configuration's setting, or none.
    QLineEdit* fieldForKey(const QString& key) const;

protected:
    QFormLayout* beginForm();
    // A text field over the getter and setter of the format's class, under its key.
    template <class P>
    QLineEdit* addTextField(QFormLayout* form, const QString& title, const QString& key,
                            const QString& (P::*getter)() const, void (P::*setter)(const QString&))
    {
        const QBProperty* property = P::staticClass().propertySetBy(qbSetterIdentity(setter));
        return addBoundField(form, title, key, property ? property->name : QString(),
                             [getter](const ZVImportPlugin* plugin) {
                                 const auto* own = dynamic_cast<const P*>(plugin);
                                 return own ? (own->*getter)() : QString();
                             },
                             [setter](ZVImportPlugin* plugin, const QString& value) {
                                 if (auto* own = dynamic_cast<P*>(plugin))
                                     (own->*setter)(value);
                             });
    }
    // The five paths of the tree formats (XML, JSON): accounts, their name and number,
    // transactions, splits.
    template <class P>
    void addPathFields(QFormLayout* form)
    {
        addTextField<P>(form, text(QStringLiteral("AccountsPath")), QStringLiteral("accountsPath"), &P::accountsPath, &P::setAccountsPath);
        addTextField<P>(form, text(QStringLiteral("AccountNamePath")), QStringLiteral("accountNamePath"), &P::accountNamePath,
                        &P::setAccountNamePath);
        addTextField<P>(form, text(QStringLiteral("AccountNumberPath")), QStringLiteral("accountNumberPath"),
                        &P::accountNumberPath, &P::setAccountNumberPath);
        addTextField<P>(form, text(QStringLiteral("TransactionsPath")), QStringLiteral("transactionsPath"), &P::transactionsPath,
                        &P::setTransactionsPath);
        addTextField<P>(form, text(QStringLiteral("SplitsPath")), QStringLiteral("splitsPath"), &P::splitsPath, &P::setSplitsPath);
    }
    // One undo step named after the setting around the change.
    void undoStep(const QString& title, const std::function<void()>& block);
    // Further keys whose changes show the pane's own controls again (showValues).
    void setExtraObservedKeys(const QStringList& keys) { extraKeys_ = keys; }
    virtual void showValues();
    void observe();
    static QString text(const QString& key);

private:
    struct Binding {
        QString key;
        QString observedKey;
        QString title;
        std::function<QString(const ZVImportPlugin*)> get;
        std::function<void(ZVImportPlugin*, const QString&)> set;
        QLineEdit* field;
    };
    QLineEdit* addBoundField(QFormLayout* form, const QString& title, const QString& key, const QString& observedKey,
                             std::function<QString(const ZVImportPlugin*)> get,
                             std::function<void(ZVImportPlugin*, const QString&)> set);

    ZVImportPlugin* plugin_;
    QList<Binding> bindings_;
    QStringList extraKeys_;
    QBObservation observation_;
};
