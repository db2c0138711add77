#pragma once

#include "window/QBEditViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class QLineEdit;
class ZVImportDataProvider;

// The base of a provider kind's own settings pane, embedded by the general pane. A kind's
// pane registers its maker under its class name, "ZV<kind without its prefix>SettingsController"
// ("ZVURLImportDataProviderSettingsController" for ZVURLImportDataProvider), from a static
// initialiser in its own source; the general pane looks the name up for its provider.
// A kind whose screens may not see this class (another feature's) registers its pane's
// pointer type with Qt's meta-type system instead: a QBViewController with an invokable
// (ZVImportDataProvider*) constructor and an invokable setDataProvider(ZVImportDataProvider*),
// which a pane of this class then hosts.
class ZVImportDataProviderCustomSettingsController : public QBEditViewController {
    Q_OBJECT
public:
    using Maker = std::function<std::unique_ptr<ZVImportDataProviderCustomSettingsController>(ZVImportDataProvider*)>;

    explicit ZVImportDataProviderCustomSettingsController(ZVImportDataProvider* provider, QObject* parent = nullptr);
    ~ZVImportDataProviderCustomSettingsController() override;

    ZVImportDataProvider* dataProvider() const { return dataProvider_; }
    // Moves the bindings to the provider; overriders call the inherited one first.
    virtual void setDataProvider(ZVImportDataProvider* provider);

    static void registerSettingsController(const QString& className, Maker maker);
    // The pane registered under the name, for the provider; none without one.
    static std::unique_ptr<ZVImportDataProviderCustomSettingsController> create(const QString& className,
                                                                              ZVImportDataProvider* provider);
    // "ZV%@SettingsController" with the provider class's name less its two-letter prefix.
    static QString settingsControllerClassName(const QString& providerClassName);

    // The meta-type registered pane this one hosts; none for a kind's own subclass.
    QBViewController* hostedController() const { return hosted_.get(); }

    // Runs the edit and names the undo step it recorded with the localized key.
    static void performNamed(ZVImportDataProvider* provider, const QString& actionKey, const std::function<void()>& edit);

protected:
    void loadView() override;

    // A two-way text binding to the provider's key; a change the user typed goes through the setter
    // as one step named with the action key. Moved by setDataProvider.
    void bindText(QLineEdit* field, const QString& key, const QString& actionKey,
                  std::function<void(ZVImportDataProvider*, const QString&)> setter);
    // A binding of the control's property that setDataProvider moves too.
    void trackBinding(QObject* control, const QString& property);

private:
    static std::unique_ptr<ZVImportDataProviderCustomSettingsController> host(const QString& className,
                                                                            ZVImportDataProvider* provider);

    struct TrackedBinding {
        QPointer<QObject> control;
        QString property;
    };
    ZVImportDataProvider* dataProvider_ = nullptr;
    QList<TrackedBinding> bindings_;
    std::unique_ptr<QBViewController> hosted_;
};
