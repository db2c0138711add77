#include "import/providers/ZVOFXDirectConnectImportDataProvider.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include "accounts/ZVAccountType.h"
#include "accounts/ZVFinancialInstitution.h"
#include "accounts/ZVSecretStore.h"
#include "foundation/QBClock.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBStringExtensions.h"
#include "import/plugins/ZVImportLogging.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPluginAdditions.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "platform/QBWeakPointer.h"
#include "store/QBStoredClassBuilder.h"
#include "sync/http/QBJSONConnection.h"
#include "sync/http/QBNetworkLogging.h"
#include "sync/http/QBURLConnection.h"
#include "sync/http/QBURLRequestExtensions.h"
#include "sync/http/QBXMLNode.h"

using O = ZVOFXDirectConnectImportDataProvider;
using namespace ZVModelSupport;

namespace {

void declareText(QBStoredClassBuilder<O>& c, const char* column, const char* property, const QString& (O::*getter)() const,
                 void (O::*setter)(const QString&))
{
    const QString name = QLatin1String(property);
    c.field({QLatin1String(column), QBColumnEncoding::String}, getter, setter)
        .synchronizedAs(QStringLiteral("OFXDirectConnectImportDataProvider.") + name)
        .archivedAs(name);
}

} // namespace

QB_DEFINE_STORED_CLASS(ZVOFXDirectConnectImportDataProvider, ZVImportDataProvider,
                       [](QBStoredClassBuilder<ZVOFXDirectConnectImportDataProvider>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    declareText(c, "OFX_serverURL", "serverURL", &O::serverURL, &O::setServerURL);
    declareText(c, "OFX_login", "login", &O::login, &O::setLogin);
    declareText(c, "OFX_organization", "organization", &O::organization, &O::setOrganization);
    declareText(c, "OFX_institutionID", "institutionID", &O::institutionID, &O::setInstitutionID);
    c.field(
         {QStringLiteral("OFX_accountType"), QBColumnEncoding::Constant},
         [](const O& provider) -> const QBConstant* { return provider.accountType(); },
         [](O& provider, const QBConstant* constant) { provider.setAccountType(dynamic_cast<const ZVAccountType*>(constant)); })
        .synchronizedAs(QStringLiteral("OFXDirectConnectImportDataProvider.accountType"))
        .archivedAs(QStringLiteral("accountType"));
    declareText(c, "OFX_bankID", "bankID", &O::bankID, &O::setBankID);
    declareText(c, "OFX_brokerID", "brokerID", &O::brokerID, &O::setBrokerID);
    declareText(c, "OFX_accountID", "accountID", &O::accountID, &O::setAccountID);
    c.property(QStringLiteral("keychainAccount"), &O::keychainAccount)
        .dependsOn({QStringLiteral("OFX_serverURL"), QStringLiteral("OFX_login")});
    c.property(QStringLiteral("password"), &O::password).dependsOn({QStringLiteral("keychainAccount")});
    c.creatable();
})

namespace {

constexpr int MaximumRelayMemberLength = 32;

// Text placed into an SGML element's value.
QString escaped(const QString& value)
{
    QString text = value;
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    return text;
}

bool hasControlCharacter(const QString& value)
{
    return std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString relayText(const QVariantMap& object, const QString& key, const QRegularExpression& shape, const QString& fallback)
{
    const QVariant value = object.value(key);
    if (value.typeId() != QMetaType::QString)
        return fallback;
    const QString text = value.toString();
    return text.size() <= MaximumRelayMemberLength && shape.match(text).hasMatch() ? text : fallback;
}

// One line of the request.
void line(QString& text, const QString& content)
{
    text += content;
    text += QStringLiteral("\r\n");
}

void leaf(QString& text, const QString& tag, const QString& value)
{
    line(text, u'<' + tag + u'>' + escaped(value));
}

bool isSecure(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

// Refuses every redirect: the post carries the bank password.
class ZVOFXPostConnection : public QBURLConnection {
public:
    using QBURLConnection::QBURLConnection;

    static std::shared_ptr<QBURLConnection> create(const QBURLRequest& request, CompletionHandler handler)
    {
        auto connection = std::make_shared<ZVOFXPostConnection>(request, std::move(handler));
        connection->setMaximumBodySize(ZVImportDataProvider::MaximumDataSize);
        addConnection(connection);
        return connection;
    }

protected:
    bool connectionWillSendRequest(const QUrl& redirectURL) override
    {
        Q_UNUSED(redirectURL);
        return false;
    }
};

} // namespace

O::RequestSettings O::RequestSettings::fromRelay(const QVariant& reply)
{
    RequestSettings settings;
    if (reply.typeId() != QMetaType::QVariantMap)
        return settings;
    const QVariantMap object = reply.toMap();
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,4}$"));
    static const QRegularExpression pattern(QStringLiteral("^[yMdHms]+$"));
    static const QRegularExpression field(QStringLiteral("^[A-Za-z0-9]+$"));
    settings.version = relayText(object, QStringLiteral("version"), digits, settings.version);
    settings.dateFormat = relayText(object, QStringLiteral("dateFormat"), pattern, settings.dateFormat);
    settings.appID = relayText(object, QStringLiteral("appID"), field, settings.appID);
    settings.appVersion = relayText(object, QStringLiteral("appVersion"), field, settings.appVersion);
    const QVariant add = object.value(QStringLiteral("addClientID"));
    if (add.typeId() == QMetaType::Bool)
        settings.addClientID = add.toBool();
    return settings;
}

ZVOFXDirectConnectImportDataProvider::ZVOFXDirectConnectImportDataProvider()
    : accountType_(ZVAccountType::checkingAccount())
{
}

ZVOFXDirectConnectImportDataProvider::~ZVOFXDirectConnectImportDataProvider()
{
    if (requestConnection_)
        requestConnection_->cancel();
    if (connection_)
        connection_->cancel();
}

QString O::providerDescription() const
{
    return QBLocalizedString(QStringLiteral("OFXDirectConnect"));
}

QList<const QBClass*> O::allowedPluginClasses() const
{
    return {&ZVOFXImportPlugin::staticClass()};
}

void O::createPlugin()
{
    ZVImportDataProvider::createPlugin();
    if (ZVImportPlugin* made = plugin())
        made->setEncoding(QBStringEncoding::ISOLatin1StringEncoding());
}

// Settings

void O::setTextValue(QString& field, const QString& value, const QString& key, void (O::*setter)(const QString&))
{
    // A null text ("not sent") differs from an empty one.
    if (field == value && field.isNull() == value.isNull())
        return;
    if (!isLoadingValues()) {
        const QString old = field;
        registerUndo([this, old, setter] { (this->*setter)(old); });
    }
    field = value;
    didChangeValueForKey(key);
    if (!isLoadingValues())
        addModification();
}

void O::setServerURL(const QString& value) { setTextValue(serverURL_, value, QStringLiteral("OFX_serverURL"), &O::setServerURL); }
void O::setLogin(const QString& value) { setTextValue(login_, value, QStringLiteral("OFX_login"), &O::setLogin); }
void O::setOrganization(const QString& value)
{
    setTextValue(organization_, value, QStringLiteral("OFX_organization"), &O::setOrganization);
}
void O::setInstitutionID(const QString& value)
{
    setTextValue(institutionID_, value, QStringLiteral("OFX_institutionID"), &O::setInstitutionID);
}
void O::setBankID(const QString& value) { setTextValue(bankID_, value, QStringLiteral("OFX_bankID"), &O::setBankID); }
void O::setBrokerID(const QString& value) { setTextValue(brokerID_, value, QStringLiteral("OFX_brokerID"), &O::setBrokerID); }
void O::setAccountID(const QString& value) { setTextValue(accountID_, value, QStringLiteral("OFX_accountID"), &O::setAccountID); }

void O::setAccountType(const ZVAccountType* type)
{
    if (!type && !storesRawValues())
        type = availableAccountTypes().first();
    if (type == accountType_)
        return;
    if (!isLoadingValues()) {
        const ZVAccountType* old = accountType_;
        registerUndo([this, old] { setAccountType(old); });
    }
    accountType_ = type;
    didChangeValueForKey(QStringLiteral("OFX_accountType"));
    if (!isLoadingValues())
        addModification();
}

QList<const ZVAccountType*> O::availableAccountTypes()
{
    return {ZVAccountType::checkingAccount(), ZVAccountType::savingsAccount(), ZVAccountType::creditCardAccount(),
            ZVAccountType::investmentAccount()};
}

// Keychain

QString O::keychainServiceName()
{
    return keychainService(QStringLiteral("%@ OFX Direct Connect"));
}

QString O::keychainAccount() const
{
    if (login_.isEmpty() || serverURL_.isEmpty())
        return {};
    return login_ + u'@' + serverURL_;
}

QString O::password() const
{
    const QString account = keychainAccount();
    return account.isEmpty() ? QString() : secretStore()->password(keychainServiceName(), account);
}

void O::setPassword(const QString& password)
{
    const QString account = keychainAccount();
    if (account.isEmpty())
        return;
    QBError error;
    if (!secretStore()->setPassword(password, keychainServiceName(), account, &error))
        qCWarning(lcZVImport) << "The OFX password could not be kept:" << error.message();
    didChangeValueForKey(QStringLiteral("password"));
}

QString O::clientID()
{
    const QString account = QStringLiteral("CLIENTUID");
    QString ID = secretStore()->password(keychainServiceName(), account);
    if (!ID.isEmpty())
        return ID;
    ID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QBError error;
    if (!secretStore()->setPassword(ID, keychainServiceName(), account, &error))
        qCWarning(lcZVImport) << "The OFX client identifier could not be kept:" << error.message();
    return ID;
}

// Requests

bool O::canSendRequest() const
{
    if (!isSecure(QUrl(serverURL_)))
        return false;
    const QString secret = password();
    for (const QString* value : {&login_, &secret, &organization_, &institutionID_, &bankID_, &brokerID_, &accountID_}) {
        if (hasControlCharacter(*value))
            return false;
    }
    return true;
}

QString O::requestText(const RequestSettings& settings, const QString& messageSet, bool masked) const
{
    QString text;
    for (const QString& header : {QStringLiteral("OFXHEADER:100"), QStringLiteral("DATA:OFXSGML"),
                                  QStringLiteral("VERSION:") + settings.version, QStringLiteral("SECURITY:NONE"),
                                  QStringLiteral("ENCODING:USASCII"), QStringLiteral("CHARSET:1252"),
                                  QStringLiteral("COMPRESSION:NONE"), QStringLiteral("OLDFILEUID:NONE"),
                                  QStringLiteral("NEWFILEUID:NONE"), QString()})
        line(text, header);
    line(text, QStringLiteral("<OFX>"));
    line(text, QStringLiteral("<SIGNONMSGSRQV1>"));
    line(text, QStringLiteral("<SONRQ>"));
    leaf(text, QStringLiteral("DTCLIENT"), QLocale::c().toString(QBClock::now().toLocalTime(), settings.dateFormat));
    // Masked by construction: the logged text never held the credentials.
    const QString mask = QStringLiteral("***");
    line(text, QStringLiteral("<USERID>") + (masked ? mask : escaped(login_)));
    line(text, QStringLiteral("<USERPASS>") + (masked ? mask : escaped(password())));
    line(text, QStringLiteral("<GENUSERKEY>N"));
    line(text, QStringLiteral("<LANGUAGE>ENG"));
    line(text, QStringLiteral("<FI>"));
    leaf(text, QStringLiteral("ORG"), organization_);
    if (!institutionID_.isNull())
        leaf(text, QStringLiteral("FID"), institutionID_);
    line(text, QStringLiteral("</FI>"));
    leaf(text, QStringLiteral("APPID"), settings.appID);
    leaf(text, QStringLiteral("APPVER"), settings.appVersion);
    if (settings.addClientID)
        leaf(text, QStringLiteral("CLIENTUID"), clientID());
    line(text, QStringLiteral("</SONRQ>"));
    line(text, QStringLiteral("</SIGNONMSGSRQV1>"));
    text += messageSet;
    line(text, QStringLiteral("</OFX>"));
    return text;
}

QString O::statementMessageSet() const
{
    const ZVAccountType* type = accountType_ ? accountType_ : ZVAccountType::checkingAccount();
    const bool card = type == ZVAccountType::creditCardAccount();
    const bool investment = type == ZVAccountType::investmentAccount();
    const QString set = card ? QStringLiteral("CREDITCARDMSGSRQV1") : investment ? QStringLiteral("INVSTMTMSGSRQV1")
                                                                                   : QStringLiteral("BANKMSGSRQV1");
    const QString wrapper = card ? QStringLiteral("CCSTMTTRNRQ") : investment ? QStringLiteral("INVSTMTTRNRQ")
                                                                               : QStringLiteral("STMTTRNRQ");
    const QString request = card ? QStringLiteral("CCSTMTRQ") : investment ? QStringLiteral("INVSTMTRQ")
                                                                            : QStringLiteral("STMTRQ");
    const QString from = card ? QStringLiteral("CCACCTFROM") : investment ? QStringLiteral("INVACCTFROM")
                                                                           : QStringLiteral("BANKACCTFROM");
    const QDateTime since = lastImportDate().isValid() ? lastImportDate()
                                                       : QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::LocalTime);
    QString text;
    line(text, u'<' + set + u'>');
    line(text, u'<' + wrapper + u'>');
    leaf(text, QStringLiteral("TRNUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    line(text, u'<' + request + u'>');
    line(text, u'<' + from + u'>');
    if (!card && !investment && !bankID_.isNull())
        leaf(text, QStringLiteral("BANKID"), bankID_);
    if (investment && !brokerID_.isNull())
        leaf(text, QStringLiteral("BROKERID"), brokerID_);
    leaf(text, QStringLiteral("ACCTID"), accountID_);
    if (type == ZVAccountType::checkingAccount())
        line(text, QStringLiteral("<ACCTTYPE>CHECKING"));
    else if (type == ZVAccountType::savingsAccount())
        line(text, QStringLiteral("<ACCTTYPE>SAVINGS"));
    line(text, QStringLiteral("</") + from + u'>');
    line(text, QStringLiteral("<INCTRAN>"));
    leaf(text, QStringLiteral("DTSTART"), since.toLocalTime().date().toString(QStringLiteral("yyyyMMdd")));
    line(text, QStringLiteral("<INCLUDE>Y"));
    line(text, QStringLiteral("</INCTRAN>"));
    if (investment) {
        line(text, QStringLiteral("<INCOO>N"));
        line(text, QStringLiteral("<INCPOS>"));
        line(text, QStringLiteral("<INCLUDE>Y"));
        line(text, QStringLiteral("</INCPOS>"));
        line(text, QStringLiteral("<INCBAL>Y"));
    }
    line(text, QStringLiteral("</") + request + u'>');
    line(text, QStringLiteral("</") + wrapper + u'>');
    line(text, QStringLiteral("</") + set + u'>');
    return text;
}

void O::createOFXRequest(const QString& messageSet, const RequestCompletion& completion,
                         const ConnectionBlock& setCurrentConnection)
{
    if (serverURL_.isEmpty() || login_.isEmpty() || password().isEmpty() || !canSendRequest()) {
        if (completion)
            completion(std::nullopt, std::nullopt);
        return;
    }
    const QUrl relay(QBUserDefaults::standardUserDefaults()->stringForKey(RelayURLDefaultsKey));
    if (!isSecure(relay)) {
        if (!relay.isEmpty())
            qCWarning(lcZVImport) << "The OFX settings relay is not https; its defaults are used:" << QB::loggableURL(relay);
        post(RequestSettings(), messageSet, completion, setCurrentConnection);
        return;
    }
    QUrl address = relay;
    address.setPath(address.path().endsWith(u'/') ? address.path() + QStringLiteral("ofx.php")
                                                  : address.path() + QStringLiteral("/ofx.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(serverURL_)));
    address.setQuery(query);
    QBURLRequest request(address);
    request.setTimeoutInterval(QBURLRequestTimeoutInterval);
    QBWeakPointer<O> weak(this);
    requestConnection_ = QBJSONConnection::create(request, [weak, messageSet, completion, setCurrentConnection](
                                                               QBURLConnection* connection, bool failed) {
        O* self = weak.get();
        if (!self)
            return;
        const auto* json = dynamic_cast<const QBJSONConnection*>(connection);
        const RequestSettings settings
            = RequestSettings::fromRelay(failed || !json ? QVariant() : json->JSONObject());
        if (failed)
            qCInfo(lcZVImport) << "The OFX settings relay gave nothing; its defaults are used";
        self->post(settings, messageSet, completion, setCurrentConnection);
    });
    if (setCurrentConnection)
        setCurrentConnection(requestConnection_.get());
}

void O::post(const RequestSettings& settings, const QString& messageSet, const RequestCompletion& completion,
             const ConnectionBlock& setCurrentConnection)
{
    QBURLRequest request{QUrl(serverURL_)};
    request.setHTTPMethod(QByteArrayLiteral("POST"));
    request.setValue(QByteArrayLiteral("application/x-ofx"), QByteArrayLiteral("Content-Type"));
    request.setTimeoutInterval(QBURLRequestTimeoutInterval);
    request.setReloadsIgnoringCache(true);
    request.setHTTPBody(requestText(settings, messageSet, false).toLatin1());
    // Banks take their time to put a statement together.
    request.setDeadline(std::chrono::minutes(3));
    const QString masked = requestText(settings, messageSet, true);
    QBWeakPointer<O> weak(this);
    requestConnection_ = ZVOFXPostConnection::create(request, [weak, masked, completion, setCurrentConnection](
                                                                 QBURLConnection* connection, bool failed) {
        if (setCurrentConnection)
            setCurrentConnection(nullptr);
        const bool answered = !failed || !connection->data().isEmpty() || connection->response().statusCode() > 0;
        const std::optional<QByteArray> reply = answered ? std::optional<QByteArray>(connection->data()) : std::nullopt;
        if (O* self = weak.get())
            self->requestConnection_.reset();
        if (completion)
            completion(masked, reply);
    });
    if (setCurrentConnection)
        setCurrentConnection(requestConnection_.get());
}

void O::loadAccountsWithCompletionHandler(const AccountsCompletion& completion, const ConnectionBlock& setCurrentConnection)
{
    QString messageSet;
    line(messageSet, QStringLiteral("<SIGNUPMSGSRQV1>"));
    line(messageSet, QStringLiteral("<ACCTINFOTRNRQ>"));
    leaf(messageSet, QStringLiteral("TRNUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    line(messageSet, QStringLiteral("<ACCTINFORQ>"));
    line(messageSet, QStringLiteral("<DTACCTUP>19900101000000"));
    line(messageSet, QStringLiteral("</ACCTINFORQ>"));
    line(messageSet, QStringLiteral("</ACCTINFOTRNRQ>"));
    line(messageSet, QStringLiteral("</SIGNUPMSGSRQV1>"));
    QBWeakPointer<O> weak(this);
    createOFXRequest(messageSet, [weak, completion](const std::optional<QString>& masked, const std::optional<QByteArray>& reply) {
        QStringList titles;
        QList<std::function<void()>> choices;
        const QString text = reply ? QString::fromLatin1(*reply) : QString();
        O* self = weak.get();
        const std::unique_ptr<QBXMLNode> root = text.isEmpty() ? nullptr : ZVQIFImportPluginAdditions::OFXRootNode(text);
        QList<QBXMLNode*> tops;
        if (root) {
            tops = root->childNodes();
            tops.prepend(root.get());
        }
        for (const QBXMLNode* top : std::as_const(tops)) {
            if (top->name() != u"SIGNUPMSGSRSV1")
                continue;
            const QBXMLNode* transaction = top->childNamed(QStringLiteral("ACCTINFOTRNRS"));
            const QBXMLNode* info = transaction ? transaction->childNamed(QStringLiteral("ACCTINFORS")) : nullptr;
            if (!info)
                continue;
            for (const QBXMLNode* account : info->childrenNamed(QStringLiteral("ACCTINFO"))) {
                const auto textAt = [](const QBXMLNode* node, const QString& name) {
                    const QBXMLNode* child = node ? node->childNamed(name) : nullptr;
                    return child ? child->text() : QString();
                };
                QString number;
                std::function<void(O*)> apply;
                if (const QBXMLNode* bank = account->childNamed(QStringLiteral("BANKACCTINFO"))) {
                    const QBXMLNode* from = bank->childNamed(QStringLiteral("BANKACCTFROM"));
                    number = textAt(from, QStringLiteral("ACCTID"));
                    const QString kind = textAt(from, QStringLiteral("ACCTTYPE"));
                    const ZVAccountType* type = kind == u"CHECKING" ? ZVAccountType::checkingAccount()
                                                : kind == u"SAVINGS" ? ZVAccountType::savingsAccount()
                                                                     : nullptr;
                    const QString bankID = textAt(from, QStringLiteral("BANKID"));
                    apply = [type, bankID, number](O* provider) {
                        provider->setAccountType(type);
                        provider->setBankID(bankID);
                        provider->setBrokerID(QString());
                        provider->setAccountID(number);
                    };
                } else if (const QBXMLNode* card = account->childNamed(QStringLiteral("CCACCTINFO"))) {
                    number = textAt(card->childNamed(QStringLiteral("CCACCTFROM")), QStringLiteral("ACCTID"));
                    apply = [number](O* provider) {
                        provider->setAccountType(ZVAccountType::creditCardAccount());
                        provider->setBankID(QString());
                        provider->setBrokerID(QString());
                        provider->setAccountID(number);
                    };
                } else if (const QBXMLNode* investment = account->childNamed(QStringLiteral("INVACCTINFO"))) {
                    const QBXMLNode* from = investment->childNamed(QStringLiteral("INVACCTFROM"));
                    number = textAt(from, QStringLiteral("ACCTID"));
                    const QString brokerID = textAt(from, QStringLiteral("BROKERID"));
                    apply = [brokerID, number](O* provider) {
                        provider->setAccountType(ZVAccountType::investmentAccount());
                        provider->setBankID(QString());
                        provider->setBrokerID(brokerID);
                        provider->setAccountID(number);
                    };
                }
                titles.append(!number.isEmpty() ? number
                                                : fillFormat(QStringLiteral("%@ %lu"), {QBLocalizedString(QStringLiteral("Account")),
                                                                                         QString::number(titles.size() + 1)}));
                // An account of another kind (bill payment, say) is listed with a choice that changes nothing.
                QBWeakPointer<O> held(self);
                choices.append([held, apply] {
                    if (O* provider = held.get(); provider && apply)
                        apply(provider);
                });
            }
        }
        const QString information = fillFormat(QStringLiteral("%@\n\n%@\n%@"),
                                               {self ? self->serverURL_ : QString(), masked.value_or(QString()), text});
        if (completion)
            completion(titles, choices, information);
    }, setCurrentConnection);
}

void O::setValuesFromFinancialInstitution(const ZVFinancialInstitution* institution)
{
    if (!institution)
        return;
    const QVariantMap& record = institution->properties();
    const auto text = [&record](const char* key) { return record.value(QLatin1String(key)).toString(); };
    const auto enabled = [&](const char* flag, const char* key) {
        return record.value(QLatin1String(flag)).toBool() ? text(key) : QString();
    };
    setServerURL(text("serverURL"));
    setOrganization(text("organization"));
    setInstitutionID(enabled("institutionIDEnabled", "institutionID"));
    setBankID(enabled("bankIDEnabled", "bankID"));
    setBrokerID(enabled("brokerIDEnabled", "brokerID"));
}

void O::getDataWithCompletionHandler(const DataHandler& handler)
{
    if (status() != Idle || serverURL_.isEmpty() || login_.isEmpty() || password().isEmpty()) {
        ZVImportDataProvider::getDataWithCompletionHandler(handler);
        return;
    }
    setStatus(GettingData);
    appendLogLine(fillFormat(QBLocalizedString(QStringLiteral("SendingRequestTo")), {QB::stringForEmbeddingInHTML(serverURL_)}));
    if (!canSendRequest()) {
        setStatus(Failed);
        appendLogLine(QBLocalizedString(QStringLiteral("OFXRequestRefused")));
        if (handler)
            handler(this);
        return;
    }
    QBWeakPointer<O> weak(this);
    createOFXRequest(statementMessageSet(), [weak, handler](const std::optional<QString>& masked, const std::optional<QByteArray>& reply) {
        O* self = weak.get();
        if (!self)
            return;
        if (masked)
            self->appendLogLine(QB::stringForEmbeddingInHTML(*masked));
        if (reply && reply->size() <= MaximumDataSize) {
            self->setData(*reply);
            self->setStatus(DataReceived);
        } else {
            self->setStatus(Failed);
            self->appendLogLine(QBLocalizedString(QStringLiteral("ErrorGettingData")));
        }
        if (handler)
            handler(self);
    }, [weak](QBURLConnection* connection) {
        if (O* self = weak.get())
            self->connection_ = connection ? connection->shared_from_this() : nullptr;
    });
}
