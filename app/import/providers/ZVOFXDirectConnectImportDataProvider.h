#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "import/providers/ZVImportDataProvider.h"

class QBURLConnection;
class ZVAccountType;
class ZVFinancialInstitution;

// The data provider that downloads statements straight from a bank's OFX
// server (OFX 1.x Direct Connect): an SGML sign-on and one message set are
// posted to the server, and the reply goes to the OFX plug-in. Columns
// "OFX_serverURL", "OFX_login", "OFX_organization", "OFX_institutionID",
// "OFX_accountType", "OFX_bankID", "OFX_brokerID", "OFX_accountID".
//
// The password lives in the keychain (service "<program> OFX Direct Connect",
// account "login@serverURL"), with one "CLIENTUID" per machine. The server
// must be https and the post follows no redirect. Every value placed into the
// request is escaped for SGML; credentials and identifiers holding line breaks
// or other control characters refuse the request. The header values come from
// the OFX-settings relay (user default "ZVOFXSettingsRelayURL", https, empty:
// none asked), each member taken only in its expected shape, else its default.
// The logged request is built with "***" for USERID and USERPASS.
class ZVOFXDirectConnectImportDataProvider : public ZVImportDataProvider {
    QB_RUNTIME_CLASS(ZVOFXDirectConnectImportDataProvider)
public:
    using ConnectionBlock = std::function<void(QBURLConnection* connection)>;
    // The request as logged (credentials masked) and the reply's bytes; none
    // for either when nothing was sent or nothing came back.
    using RequestCompletion = std::function<void(const std::optional<QString>& maskedRequest,
                                                 const std::optional<QByteArray>& reply)>;
    // Titles, choices (same order) and an information text.
    using AccountsCompletion = std::function<void(const QStringList& titles,
                                                  const QList<std::function<void()>>& choices, const QString& information)>;

    // The relay's settings: defaults, each replaced by a well-formed member.
    struct RequestSettings {
        QString version = QStringLiteral("103");
        QString dateFormat = QStringLiteral("yyyyMMddHHmmss");
        QString appID = QStringLiteral("QWIN");
        QString appVersion = QStringLiteral("2500");
        bool addClientID = true;

        static RequestSettings fromRelay(const QVariant& reply);
    };

    inline static const QString RelayURLDefaultsKey = QStringLiteral("ZVOFXSettingsRelayURL");

    ZVOFXDirectConnectImportDataProvider();
    ~ZVOFXDirectConnectImportDataProvider() override;

    QString providerDescription() const override;
    QList<const QBClass*> allowedPluginClasses() const override;
    // The OFX configuration, reading ISO Latin 1.
    void createPlugin() override;

    const QString& serverURL() const { return serverURL_; }
    void setServerURL(const QString& value);
    const QString& login() const { return login_; }
    void setLogin(const QString& value);
    const QString& organization() const { return organization_; }
    void setOrganization(const QString& value);
    // A null text: no FID line; an empty one: an FID line without value.
    const QString& institutionID() const { return institutionID_; }
    void setInstitutionID(const QString& value);
    const ZVAccountType* accountType() const { return accountType_; }
    // None gives the first available type.
    void setAccountType(const ZVAccountType* type);
    const QString& bankID() const { return bankID_; }
    void setBankID(const QString& value);
    const QString& brokerID() const { return brokerID_; }
    void setBrokerID(const QString& value);
    const QString& accountID() const { return accountID_; }
    void setAccountID(const QString& value);

    static QList<const ZVAccountType*> availableAccountTypes();
    // A bank-list preset: server, ORG, and FID, bank ID and broker ID where the preset
    // enables them (none otherwise), each through its setter; user ID, password, account
    // type and account ID stay.
    void setValuesFromFinancialInstitution(const ZVFinancialInstitution* institution);
    // "login@serverURL" when both are set.
    QString keychainAccount() const;
    QString password() const;
    // An empty password deletes the item; nothing without a keychain account.
    void setPassword(const QString& password);
    // The machine's client identifier, made on first use.
    static QString clientID();
    static QString keychainServiceName();

    // The one request path: relay, then the post.
    void createOFXRequest(const QString& messageSet, const RequestCompletion& completion,
                          const ConnectionBlock& setCurrentConnection);
    void loadAccountsWithCompletionHandler(const AccountsCompletion& completion, const ConnectionBlock& setCurrentConnection);
    void getDataWithCompletionHandler(const DataHandler& handler) override;

    // The statement message set for the account type.
    QString statementMessageSet() const;
    // The request text for the settings; credentials as "***" when masked.
    QString requestText(const RequestSettings& settings, const QString& messageSet, bool masked) const;
    // Whether the request may go out (https server, no control character in
    // the credentials and identifiers).
    bool canSendRequest() const;

    QBURLConnection* connection() const { return connection_.get(); }

private:
    void setTextValue(QString& field, const QString& value, const QString& key,
                      void (ZVOFXDirectConnectImportDataProvider::*setter)(const QString&));
    void post(const RequestSettings& settings, const QString& messageSet, const RequestCompletion& completion,
              const ConnectionBlock& setCurrentConnection);

    QString serverURL_;
    QString login_;
    QString organization_;
    QString institutionID_;
    const ZVAccountType* accountType_ = nullptr;
    QString bankID_;
    QString brokerID_;
    QString accountID_;
    std::shared_ptr<QBURLConnection> connection_;
    // Keeps the in-flight connections of the request path alive and cancellable.
    std::shared_ptr<QBURLConnection> requestConnection_;
};
