#pragma once

#include "ZVModelTestSupport.h"

#include "import/plugins/ZVImportPlugin.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"

// A format of the tests' own: one line per record, fields joined by ";".
//   account;<name>;<number>      starts an imported account
//   t;<field>=<text>;...         a transaction of the last account
//   s;<field>=<text>;...         a split of the last transaction
class ZVTestImportPlugin : public ZVImportPlugin {
    QB_RUNTIME_CLASS(ZVTestImportPlugin)
public:
    QString formatDescription() const override { return QStringLiteral("TEST"); }
    std::optional<ZVImportedAccountList> parseText(const std::optional<QString>& text) override;
};

// A second format, for documents holding the lists of two classes.
class ZVOtherTestImportPlugin : public ZVImportPlugin {
    QB_RUNTIME_CLASS(ZVOtherTestImportPlugin)
public:
    QString formatDescription() const override { return QStringLiteral("OTHER"); }
};

// What a data provider offers a configuration: a name and a plug-in slot.
class ZVTestDataProvider : public QBRuntimeObject {
    QB_RUNTIME_CLASS(ZVTestDataProvider)
public:
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    ZVImportPlugin* plugin() const { return plugin_; }
    void setPlugin(ZVImportPlugin* plugin);

private:
    QString name_;
    ZVImportPlugin* plugin_ = nullptr;
};

class ZVImportTest : public ZVModelTest {
protected:
    void SetUp() override;

    ZVTestImportPlugin* newPlugin();
    // The statement of the test format, read by a new configuration's reader.
    ZVImportedAccountList read(ZVImportPlugin* plugin, const QString& statement);
};
