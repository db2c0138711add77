#include "legacy/ZV4Manager.h"

#include "legacy/ZV4Logging.h"
#include "legacy/ZV4PlatformCoders.h"

#include "foundation/QBConstant.h"
#include "foundation/QBFileLink.h"
#include "foundation/QBMailLink.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBClass.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBUserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <utility>

QB_DEFINE_RUNTIME_CLASS(ZV4Manager, ZV4ObjectsManager, [](QBClassBuilder<ZV4Manager>&) {})
QB_DEFINE_RUNTIME_CLASS(ZV4ObjectsContainer, QBRuntimeObject,
                        [](QBClassBuilder<ZV4ObjectsContainer>& c) { c.creatable(); })

// Archive keys as static texts: decoding looks up tens per object.
using namespace Qt::StringLiterals;

namespace {

QBUserDefaults* preferenceDefaults = nullptr;

// The context of a reading: owns the root until the whole file is read.
struct ZV4ReadContext : ZV4CoderContext {
    std::unique_ptr<ZV4Manager> root;
};

QBError damaged(const QString& what)
{
    return QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorCorrupt, QStringLiteral("The archive is damaged: %1.").arg(what));
}

// The format's class names with the classes written under them.
const std::vector<std::pair<const char*, const QBClass*>>& writtenNames()
{
    static const std::vector<std::pair<const char*, const QBClass*>> names = {
        {"TSKObjectReference", &ZV4ObjectReference::staticClass()},
        {"TSKFileLink", &QBFileLink::staticClass()},
        {"TSKMailLink", &QBMailLink::staticClass()},
        {"TypePart", &ZV4TypePart::staticClass()},
        {"Part", &ZV4Part::staticClass()},
        {"BudgetPart", &ZV4BudgetPart::staticClass()},
        {"OperationType", &ZV4OperationType::staticClass()},
        {"OperationTypesGroup", &ZV4OperationTypesGroup::staticClass()},
        {"Operation", &ZV4Operation::staticClass()},
        {"CreditCard", &ZV4CreditCard::staticClass()},
        {"Checkbook", &ZV4Checkbook::staticClass()},
        {"Currency", &ZV4Currency::staticClass()},
        {"Account", &ZV4Account::staticClass()},
        {"AccountsGroup", &ZV4AccountsGroup::staticClass()},
        {"Person", &ZV4Person::staticClass()},
        {"PeopleGroup", &ZV4PeopleGroup::staticClass()},
        {"Budget", &ZV4Budget::staticClass()},
        {"BudgetsGroup", &ZV4BudgetsGroup::staticClass()},
        {"StopAction", &ZV4StopAction::staticClass()},
        {"SetDescriptionAction", &ZV4SetDescriptionAction::staticClass()},
        {"ReplaceDescriptionAction", &ZV4ReplaceDescriptionAction::staticClass()},
        {"SetEventTypeAction", &ZV4SetEventTypeAction::staticClass()},
        {"SetTransactionTypeAction", &ZV4SetTransactionTypeAction::staticClass()},
        {"SetTransactionInfoAction", &ZV4SetTransactionInfoAction::staticClass()},
        {"SetAmountAction", &ZV4SetAmountAction::staticClass()},
        {"InvertAmountAction", &ZV4InvertAmountAction::staticClass()},
        {"SetStatusAction", &ZV4SetStatusAction::staticClass()},
        {"AddTypeAction", &ZV4AddTypeAction::staticClass()},
        {"AddPartAction", &ZV4AddPartAction::staticClass()},
        {"SetCommentAction", &ZV4SetCommentAction::staticClass()},
        {"MakeTransferAction", &ZV4MakeTransferAction::staticClass()},
        {"HighlightAction", &ZV4HighlightAction::staticClass()},
        {"UnhighlightAction", &ZV4UnhighlightAction::staticClass()},
        {"Rule", &ZV4Rule::staticClass()},
        {"Manager", &ZV4Manager::staticClass()},
    };
    return names;
}

// Objects of a section are made in, and owned by, the document being read.
QBKeyedUnarchiver::Factory inDocument(const QBClass& cls)
{
    return [&cls](QBKeyedUnarchiver& coder) -> QBRuntimeObject* {
        ZV4CoderContext* context = ZV4Object::context(coder);
        if (!context || !context->manager) {
            coder.failWithError(damaged(QStringLiteral("an object of class “%1” stands outside the document").arg(cls.name())));
            return nullptr;
        }
        return context->manager->adopt(cls.create());
    };
}

QBRuntimeObject* makeRoot(QBKeyedUnarchiver& coder)
{
    auto* context = dynamic_cast<ZV4ReadContext*>(ZV4Object::context(coder));
    if (!context || context->manager) {
        coder.failWithError(damaged(QStringLiteral("a section holds a second document root")));
        return nullptr;
    }
    context->root = std::make_unique<ZV4Manager>();
    context->manager = context->root.get();
    return context->root.get();
}

QVariant decodeConstant(QBKeyedUnarchiver& coder)
{
    const QVariantMap values{{u"name"_s, coder.decodeString(u"name"_s)},
                             {u"value"_s, coder.decodeInt64(u"value"_s)}};
    return QVariant::fromValue(QBConstant::decodeArchived(QBConstant::staticClassName(), values));
}

template <class T>
QList<T*> objectsOfClass(const QVariant& value, QBKeyedUnarchiver& coder, const QString& section)
{
    QList<T*> out;
    if (!value.isValid())
        return out;
    if (value.typeId() != QMetaType::QVariantList) {
        coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                    QStringLiteral("The section “%1” is not a list.").arg(section)));
        return out;
    }
    for (const QVariant& element : value.toList()) {
        T* object = qbUnwrap<T>(element);
        if (!object) {
            coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                        QStringLiteral("The section “%1” holds an object of another kind.").arg(section)));
            return {};
        }
        out.append(object);
    }
    return out;
}

QColor averageColor(const QList<ZV4OperationType*>& children)
{
    double red = 0, green = 0, blue = 0;
    int count = 0;
    for (const ZV4OperationType* child : children) {
        if (!child->color().isValid())
            continue;
        const QColor rgb = child->color().toRgb();
        red += rgb.redF();
        green += rgb.greenF();
        blue += rgb.blueF();
        ++count;
    }
    if (count == 0)
        return {};
    return QColor::fromRgbF(float(red / count), float(green / count), float(blue / count), 1.0f);
}

// One record of the regrouping: a path component, the category ending there, deeper records.
struct GroupRecord {
    QString name;
    ZV4OperationType* object = nullptr;
    std::vector<std::unique_ptr<GroupRecord>> subgroups;
    QHash<QString, GroupRecord*> map;

    GroupRecord* child(const QString& component)
    {
        if (GroupRecord* existing = map.value(component))
            return existing;
        subgroups.push_back(std::make_unique<GroupRecord>());
        subgroups.back()->name = component;
        map.insert(component, subgroups.back().get());
        return subgroups.back().get();
    }
};

template <class T, class Children>
void collectLeaves(const QList<T*>& list, Children children, QList<T*>& out, QSet<const ZV4Object*>& seen)
{
    for (T* element : list) {
        if (seen.contains(element)) {
            qCWarning(lcZVLegacy) << "A group lists an object twice or contains itself; it is taken once.";
            continue;
        }
        seen.insert(element);
        if (element->isLeaf())
            out.append(element);
        else
            collectLeaves(children(element), children, out, seen);
    }
}

// Full path (" : ") to leaf name for the leaves below the groups; cycles stop the walk.
template <class T, class Children>
QHash<QString, QString> leafNames(const QList<T*>& roots, Children children)
{
    QHash<QString, QString> names;
    QSet<const ZV4Object*> seen;
    const std::function<void(const QList<T*>&, const QString&)> walk = [&](const QList<T*>& list, const QString& path) {
        for (T* element : list) {
            if (!element || seen.contains(element))
                continue;
            seen.insert(element);
            const QString fullName = path.isEmpty() ? element->name() : path + QStringLiteral(" : ") + element->name();
            if (element->isLeaf())
                names.insert(fullName, element->name());
            else
                walk(children(element), fullName);
        }
    };
    walk(roots, QString());
    return names;
}

} // namespace

void ZV4ObjectsContainer::encodeWithCoder(QBKeyedArchiver& coder) const
{
    coder.encodeObject(objects_, u"children"_s);
}

void ZV4ObjectsContainer::initWithCoder(QBKeyedUnarchiver& coder)
{
    objects_ = coder.decodeArray(u"children"_s);
}

bool ZV4Manager::isCurrentLayout(const QString& version)
{
    return !version.isNull() && QString::compare(version, classVersion(), Qt::CaseSensitive) >= 0;
}

void ZV4Manager::setUserDefaults(QBUserDefaults* defaults)
{
    preferenceDefaults = defaults;
}

QBKeyedUnarchiver::Limits ZV4Manager::readingLimits()
{
    QBKeyedUnarchiver::Limits limits;
    limits.maxBytes = qsizetype(1536) * 1024 * 1024;
    limits.maxObjects = 120'000'000;
    limits.maxDepth = 200;
    return limits;
}

void ZV4Manager::configureKeyedArchiver(QBKeyedArchiver& archiver, bool flatLayout)
{
    for (const auto& [name, cls] : writtenNames())
        archiver.setArchivedName(QString::fromLatin1(name), *cls);
    // Readers of the flat layout see groups as plain categories.
    if (flatLayout)
        archiver.setArchivedName(u"OperationType"_s, ZV4OperationTypesGroup::staticClass());
}

void ZV4Manager::configureKeyedUnarchiver(QBKeyedUnarchiver& unarchiver)
{
    for (const auto& [name, cls] : writtenNames()) {
        if (cls == &ZV4Manager::staticClass())
            unarchiver.setClassForArchivedName(QString::fromLatin1(name), *cls, makeRoot);
        else
            unarchiver.setClassForArchivedName(QString::fromLatin1(name), *cls, inDocument(*cls));
    }
    unarchiver.setClassForArchivedName(u"TSKParentObject"_s, ZV4Manager::staticClass(), makeRoot);
    unarchiver.setClassForArchivedName(u"OperationTypesManager"_s, ZV4ObjectsContainer::staticClass(),
                                       inDocument(ZV4ObjectsContainer::staticClass()));
    unarchiver.setClassForArchivedName(u"CurrenciesManager"_s, ZV4ObjectsContainer::staticClass(),
                                       inDocument(ZV4ObjectsContainer::staticClass()));
    unarchiver.setValueDecoder(u"TSKConstant"_s, decodeConstant);
    unarchiver.setValueDecoder(u"Action"_s, decodeConstant);
    ZV4PlatformCoders::installDecoders(unarchiver);
}

std::unique_ptr<ZV4Manager> ZV4Manager::managerWithContentsOfFile(const QString& path, const QString& password,
                                                                  QBError* error)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QBError::set(error, ZV4ErrorDomain, ZV4ErrorUnreadable,
                     QStringLiteral("The file “%1” could not be opened: %2").arg(name, file.errorString()));
        return nullptr;
    }
    if (file.size() > readingLimits().maxBytes) {
        QBError::set(error, ZV4ErrorDomain, ZV4ErrorUnreadable,
                     QStringLiteral("The file “%1” is too large to be a document of this format.").arg(name));
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    QBError reason;
    std::unique_ptr<ZV4Manager> root = managerWithData(bytes, password, &reason);
    if (!root)
        QBError::set(error, ZV4ErrorDomain, ZV4ErrorUnreadable,
                     QStringLiteral("The file “%1” could not be read: %2").arg(name, reason.message()));
    return root;
}

std::unique_ptr<ZV4Manager> ZV4Manager::managerWithData(const QByteArray& data, const QString& password,
                                                        QBError* error)
{
    if (data.isEmpty()) {
        QBError::set(error, ZV4ErrorDomain, ZV4ErrorUnreadable, QStringLiteral("The file is empty."));
        return nullptr;
    }
    ZV4ReadContext context;
    context.password = password;
    QVariant root;
    QBError reason;
    const bool read = QBKeyedUnarchiver::decodeArchive(data, {}, readingLimits(), [&](QBKeyedUnarchiver& coder) {
        coder.setContext(&context);
        configureKeyedUnarchiver(coder);
        if (!coder.hasFailed() && !coder.containsValue(QBKeyedArchiveRootObjectKey))
            coder.failWithError(damaged(QStringLiteral("it has no root object")));
        root = coder.decodeObject(QBKeyedArchiveRootObjectKey);
        if (!coder.hasFailed() && (!context.root || qbUnwrap(root) != context.root.get()))
            coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                        QStringLiteral("Its root is not a document of this format.")));
    }, &reason);
    if (!read) {
        QBError::set(error, ZV4ErrorDomain, ZV4ErrorUnreadable, reason.message());
        return nullptr;
    }
    if (context.root->failedDecryption())
        context.root->setOriginalData(data);
    return std::move(context.root);
}

QVariant ZV4Manager::unarchive(const QByteArray& bytes, QBError* error)
{
    ZV4ReadContext context;
    context.manager = this;
    QVariant root;
    QBKeyedUnarchiver::decodeArchive(bytes, {}, readingLimits(), [&](QBKeyedUnarchiver& coder) {
        coder.setContext(&context);
        configureKeyedUnarchiver(coder);
        root = coder.decodeObject(QBKeyedArchiveRootObjectKey);
    }, error);
    return root;
}

QByteArray ZV4Manager::archive(const QVariant& root, QBError* error) const
{
    QBKeyedArchiver archiver;
    ZV4CoderContext context;
    context.manager = const_cast<ZV4Manager*>(this);
    context.password = password_;
    archiver.setContext(&context);
    configureKeyedArchiver(archiver, !isCurrentLayout(version_));
    archiver.encodeObject(root, QBKeyedArchiveRootObjectKey);
    return archiver.encodedData(error);
}

template <class T>
QList<T*> ZV4Manager::decodeSection(QBKeyedUnarchiver& coder, const QString& plainKey, const QString& encryptedKey)
{
    if (!usesEncryption_)
        return objectsOfClass<T>(coder.decodeObject(plainKey), coder, plainKey);
    QBError error;
    const QVariant section = decryptObject(coder.decodeObject(encryptedKey), &error);
    if (!error.isNull())
        coder.failWithError(error);
    return objectsOfClass<T>(section, coder, encryptedKey);
}

QVariantList ZV4Manager::preferenceList(const QString& defaultsKey, QBKeyedUnarchiver& coder)
{
    QBUserDefaults* defaults = preferenceDefaults ? preferenceDefaults : QBUserDefaults::standardUserDefaults();
    const QByteArray bytes = defaults ? defaults->dataForKey(defaultsKey) : QByteArray();
    if (bytes.isEmpty())
        return {};
    QBError error;
    const QVariant container = unarchive(bytes, &error);
    if (!error.isNull()) {
        coder.failWithError(QBError(error.domain(), error.code(),
                                    QStringLiteral("The preference “%1”: %2").arg(defaultsKey, error.message())));
        return {};
    }
    auto* objects = qbUnwrap<ZV4ObjectsContainer>(container);
    if (!objects) {
        coder.failWithError(damaged(QStringLiteral("the preference “%1” holds no list").arg(defaultsKey)));
        return {};
    }
    return objects->objects();
}

QList<ZV4Rule*> ZV4Manager::decodeRules(QBKeyedUnarchiver& coder)
{
    QVariant bytes = coder.decodeObject(u"rules"_s);
    if (usesEncryption_) {
        QBError error;
        bytes = decryptObject(bytes, &error);
        if (!error.isNull())
            coder.failWithError(error);
    }
    if (!bytes.isValid() || coder.hasFailed())
        return {};
    if (bytes.typeId() != QMetaType::QByteArray) {
        coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                    QStringLiteral("The rules are not an archive.")));
        return {};
    }
    // Decoded last, so that their conditions find the objects of every other section.
    QBError error;
    const QVariant rules = unarchive(bytes.toByteArray(), &error);
    if (!error.isNull()) {
        coder.failWithError(error);
        return {};
    }
    return objectsOfClass<ZV4Rule>(rules, coder, u"rules"_s);
}

void ZV4Manager::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZV4Object::initWithCoder(coder);
    version_ = coder.containsValue(u"version"_s) ? coder.decodeString(u"version"_s) : QString();
    if (ZV4CoderContext* context = ZV4Object::context(coder))
        password_ = context->password;
    usesEncryption_ = coder.decodeBool(u"usesEncryption"_s);
    hasTruthDatabase_ = coder.containsValue(u"truthDatabase"_s);
    if (hasTruthDatabase_) {
        QBError error;
        const QVariant database = usesEncryption_ ? decryptObject(coder.decodeObject(u"truthDatabase"_s), &error)
                                                  : coder.decodeObject(u"truthDatabase"_s);
        if (!error.isNull())
            coder.failWithError(error);
        else if (database.isValid() && database.typeId() != QMetaType::QVariantMap)
            coder.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorWrongType,
                                        QStringLiteral("The truth database is not a dictionary.")));
        truthDatabase_ = database.toMap();
    }
    const bool currentLayout = isCurrentLayout(version_);

    QList<ZV4OperationType*> types;
    if (!usesEncryption_ && !coder.containsValue(u"types"_s) && !currentLayout)
        types = objectsOfClass<ZV4OperationType>(preferenceList(u"TSKTypes"_s, coder), coder, u"TSKTypes"_s);
    else
        types = decodeSection<ZV4OperationType>(coder, u"types"_s, u"encryptedTypes"_s);
    types_ = currentLayout ? types : createTypesGroups(types);

    if (!usesEncryption_ && !coder.containsValue(u"currencies"_s)) {
        auto* local = create<ZV4Currency>();
        local->setCode(QLocale().currencySymbol(QLocale::CurrencyIsoCode));
        currencies_ = {local};
        currencies_ += objectsOfClass<ZV4Currency>(preferenceList(u"TSKCurrencies"_s, coder), coder,
                                                   u"TSKCurrencies"_s);
    } else {
        currencies_ = decodeSection<ZV4Currency>(coder, u"currencies"_s, u"encryptedCurrencies"_s);
    }
    people_ = decodeSection<ZV4Person>(coder, u"people"_s, u"encryptedPeople"_s);
    const bool accountsInChildren = !usesEncryption_ && !coder.containsValue(u"accounts"_s);
    accounts_ = decodeSection<ZV4Account>(coder, accountsInChildren ? u"children"_s : u"accounts"_s,
                                          u"encryptedAccounts"_s);
    budgets_ = decodeSection<ZV4Budget>(coder, u"budgets"_s, u"encryptedBudgets"_s);
    rules_ = decodeRules(coder);
}

QList<ZV4OperationType*> ZV4Manager::createTypesGroups(const QList<ZV4OperationType*>& flat)
{
    GroupRecord top;
    for (ZV4OperationType* type : flat) {
        const QStringList components = QB::objectPathComponents(type->name());
        if (components.isEmpty())
            continue;
        GroupRecord* record = &top;
        for (const QString& component : components)
            record = record->child(component);
        record->object = type; // the later of two categories with one path wins
    }
    const std::function<QList<ZV4OperationType*>(const GroupRecord&)> build = [&](const GroupRecord& parent) {
        QList<ZV4OperationType*> out;
        for (const auto& record : parent.subgroups) {
            ZV4OperationType* element = record->object;
            if (!record->subgroups.empty()) {
                auto* group = create<ZV4OperationTypesGroup>();
                group->setTypes(build(*record));
                if (record->object) {
                    // The group stands for the category of its own path: it takes its identifier.
                    const QString identifier = record->object->uniqueID();
                    record->object->setUniqueID({});
                    group->setUniqueID(identifier);
                    group->setColor(record->object->color());
                } else {
                    group->setColor(averageColor(group->types()));
                }
                element = group;
            }
            element->setName(record->name);
            out.append(element);
        }
        return out;
    };
    return build(top);
}

void ZV4Manager::flattenForOlderLayout()
{
    // The lists are rewritten in place: a second write must not prefix the paths again.
    if (std::exchange(flattened_, true))
        return;
    // Nested categories take their full paths; groups stay in the list before their children.
    QList<ZV4OperationType*> flat;
    QSet<const ZV4Object*> seen;
    const std::function<void(const QList<ZV4OperationType*>&, const QString&)> walk =
        [&](const QList<ZV4OperationType*>& list, const QString& parentPath) {
            for (ZV4OperationType* type : list) {
                if (seen.contains(type)) {
                    qCWarning(lcZVLegacy) << "A category group lists a category twice or contains itself; it is written once.";
                    continue;
                }
                seen.insert(type);
                if (!parentPath.isNull())
                    type->setName(parentPath + QStringLiteral(" : ") + type->name());
                flat.append(type);
                if (auto* group = dynamic_cast<ZV4OperationTypesGroup*>(type))
                    walk(group->types(), type->name());
            }
        };
    walk(types_, QString());
    types_ = flat;

    // The flat lists name each account and person by its leaf name only: links by full name
    // would never resolve.
    const QHash<QString, QString> accountLeaves = leafNames<ZV4Account>(accounts_, [](ZV4Account* a) {
        auto* group = dynamic_cast<ZV4AccountsGroup*>(a);
        return group ? group->accounts() : QList<ZV4Account*>();
    });
    const QHash<QString, QString> personLeaves = leafNames<ZV4Person>(people_, [](ZV4Person* p) {
        auto* group = dynamic_cast<ZV4PeopleGroup*>(p);
        return group ? group->people() : QList<ZV4Person*>();
    });

    QList<ZV4Account*> accounts;
    seen.clear();
    collectLeaves<ZV4Account>(accounts_, [](ZV4Account* a) {
        auto* group = dynamic_cast<ZV4AccountsGroup*>(a);
        return group ? group->accounts() : QList<ZV4Account*>();
    }, accounts, seen);
    accounts_ = accounts;

    QList<ZV4Budget*> budgets;
    collectLeaves<ZV4Budget>(budgets_, [](ZV4Budget* b) {
        auto* group = dynamic_cast<ZV4BudgetsGroup*>(b);
        return group ? group->budgets() : QList<ZV4Budget*>();
    }, budgets, seen);
    budgets_ = budgets;

    QList<ZV4Person*> people;
    collectLeaves<ZV4Person>(people_, [](ZV4Person* p) {
        auto* group = dynamic_cast<ZV4PeopleGroup*>(p);
        return group ? group->people() : QList<ZV4Person*>();
    }, people, seen);
    people_ = people;

    const auto leafPerson = [&](const QString& name) { return personLeaves.value(name, name); };
    const auto flattenOperations = [&](ZV4Account* holder) {
        for (ZV4Operation* operation : holder->operations()) {
            if (!operation)
                continue;
            for (ZV4Part* part : operation->parts()) {
                if (part)
                    part->setPerson(leafPerson(part->person()));
            }
        }
    };
    for (ZV4Account* account : accounts_) {
        account->setDeferredDebitAccount(accountLeaves.value(account->deferredDebitAccount(), account->deferredDebitAccount()));
        account->setOwner(leafPerson(account->owner()));
        account->setCoOwner(leafPerson(account->coOwner()));
        flattenOperations(account);
    }
    for (ZV4Person* person : people_)
        flattenOperations(person);
    const QString personWord = QStringLiteral("Person ");
    const QString accountWord = QStringLiteral("Account ");
    for (ZV4Budget* budget : budgets_) {
        QStringList references = budget->accounts();
        for (QString& reference : references) {
            if (reference.startsWith(personWord))
                reference = personWord + personLeaves.value(reference.mid(personWord.size()), reference.mid(personWord.size()));
            else if (reference.startsWith(accountWord))
                reference = accountWord + accountLeaves.value(reference.mid(accountWord.size()), reference.mid(accountWord.size()));
        }
        budget->setAccounts(references);
    }
}

void ZV4Manager::encodeWithCoder(QBKeyedArchiver& coder) const
{
    auto* self = const_cast<ZV4Manager*>(this);
    ZV4Object::encodeWithCoder(coder);
    // A flat file says so, so that readers regroup its categories.
    const bool currentLayout = isCurrentLayout(version_);
    coder.encodeObject(currentLayout ? classVersion() : QStringLiteral("3.0"), u"version"_s);
    coder.encodeBool(usesEncryption_, u"usesEncryption"_s);
    const auto encrypted = [&](const QVariant& value) {
        QBError error;
        const QByteArray bytes = self->encryptObject(value, &error);
        if (!error.isNull())
            coder.failWithError(error);
        return bytes;
    };
    if (hasTruthDatabase_)
        coder.encodeObject(usesEncryption_ ? QVariant(encrypted(truthDatabase_)) : QVariant(truthDatabase_),
                           u"truthDatabase"_s);
    QBError error;
    const QByteArray rules = archive(qbWrapList(rules_), &error);
    if (!error.isNull())
        coder.failWithError(error);
    if (!usesEncryption_) {
        coder.encodeObject(qbWrapList(types_), u"types"_s);
        coder.encodeObject(qbWrapList(currencies_), u"currencies"_s);
        coder.encodeObject(qbWrapList(people_), u"people"_s);
        coder.encodeObject(qbWrapList(accounts_), u"accounts"_s);
        coder.encodeObject(qbWrapList(budgets_), u"budgets"_s);
        coder.encodeObject(rules, u"rules"_s);
    } else {
        coder.encodeObject(encrypted(qbWrapList(types_)), u"encryptedTypes"_s);
        coder.encodeObject(encrypted(qbWrapList(currencies_)), u"encryptedCurrencies"_s);
        coder.encodeObject(encrypted(qbWrapList(people_)), u"encryptedPeople"_s);
        coder.encodeObject(encrypted(qbWrapList(accounts_)), u"encryptedAccounts"_s);
        coder.encodeObject(encrypted(qbWrapList(budgets_)), u"encryptedBudgets"_s);
        coder.encodeObject(encrypted(rules), u"rules"_s);
    }
}

QByteArray ZV4Manager::data(QBError* error)
{
    if (!isCurrentLayout(version_))
        flattenForOlderLayout();
    return archive(qbWrap(this), error);
}

QByteArray ZV4Manager::unencryptedData(QBError* error)
{
    const bool uses = usesEncryption_;
    const QVariantMap database = truthDatabase_;
    const bool hasDatabase = hasTruthDatabase_;
    usesEncryption_ = false;
    truthDatabase_ = {};
    hasTruthDatabase_ = true;
    QByteArray bytes = data(error);
    usesEncryption_ = uses;
    truthDatabase_ = database;
    hasTruthDatabase_ = hasDatabase;
    return bytes;
}

bool ZV4Manager::writeToFile(const QString& path, QBError* error)
{
    const QByteArray bytes = data(error);
    if (bytes.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        QBError::set(error, ZV4ErrorDomain, ZV4ErrorCannotWrite,
                     QStringLiteral("The file “%1” could not be written: %2")
                         .arg(QFileInfo(path).fileName(), file.errorString()));
        return false;
    }
    return true;
}
