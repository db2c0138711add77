/*
 * Turns the exported accounts into one JSON document whose nesting follows slash-separated paths.
 * writeAccounts splits the paths once into a Paths value, then either fills a single Node tree or
 * streams: an account's own members go through a small tree, its transactions follow one by one.
 * Tree placements go through addObject and setValue, so a key keeps the kind it first got and a
 * later placement of another kind is dropped through noteConflict. When the paths are plain,
 * writePlainTransaction bypasses the tree with keys quoted in advance, and its text must stay
 * identical to what the tree would give.
 */
#include "export/writers/ZVJSONExportPlugin.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <vector>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "export/ZVExportLogging.h"
#include "export/ZVExportTextSink.h"
#include "foundation/QBStringEncoding.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

using J = ZVJSONExportPlugin;

// Each path is bound to its getter and setter under three separate strings: the column, the
// synchronized name and the archived name. None is derived from the C++ names, so renaming a
// member leaves them as they are.
QB_DEFINE_STORED_CLASS(ZVJSONExportPlugin, ZVExportPlugin, [](QBStoredClassBuilder<ZVJSONExportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("JSON_accountsPath"), QBColumnEncoding::String}, &J::accountsPath, &J::setAccountsPath)
        .synchronizedAs(QStringLiteral("JSONExportPlugin.accountsPath"))
        .archivedAs(QStringLiteral("accountsPath"));
    c.field({QStringLiteral("JSON_accountNamePath"), QBColumnEncoding::String}, &J::accountNamePath, &J::setAccountNamePath)
        .synchronizedAs(QStringLiteral("JSONExportPlugin.accountNamePath"))
        .archivedAs(QStringLiteral("accountNamePath"));
    c.field({QStringLiteral("JSON_accountNumberPath"), QBColumnEncoding::String}, &J::accountNumberPath,
            &J::setAccountNumberPath)
        .synchronizedAs(QStringLiteral("JSONExportPlugin.accountNumberPath"))
        .archivedAs(QStringLiteral("accountNumberPath"));
    c.field({QStringLiteral("JSON_transactionsPath"), QBColumnEncoding::String}, &J::transactionsPath,
            &J::setTransactionsPath)
        .synchronizedAs(QStringLiteral("JSONExportPlugin.transactionsPath"))
        .archivedAs(QStringLiteral("transactionsPath"));
    c.field({QStringLiteral("JSON_splitsPath"), QBColumnEncoding::String}, &J::splitsPath, &J::setSplitsPath)
        .synchronizedAs(QStringLiteral("JSONExportPlugin.splitsPath"))
        .archivedAs(QStringLiteral("splitsPath"));
    c.creatable();
})

// A value of the document: a string, an object (members in placing order) or a list.
struct ZVJSONExportPlugin::Node {
    // The kind decides which one of text, members and items is in use. No code here changes it
    // once a node is made, and memberOfKind relies on that to detect conflicts.
    enum Kind { String, Object, Array };
    Kind kind = Object;
    QString text;
    // Insertion order is output order. Children are held by pointer, so a Node* already handed out
    // stays valid when the vector grows.
    std::vector<std::pair<QString, std::unique_ptr<Node>>> members;
    std::vector<std::unique_ptr<Node>> items;

    explicit Node(Kind made = Object) : kind(made) {}

    // A linear search. Keys stay unique because memberOfKind and setValue look here before they
    // append.
    Node* member(const QString& key)
    {
        for (auto& [name, value] : members) {
            if (name == key)
                return value.get();
        }
        return nullptr;
    }
    // The member of that kind, made when missing; none when the key holds another kind.
    Node* memberOfKind(const QString& key, Kind wanted)
    {
        // If "a" already holds a string and a path "a/b" asks for "a" as an object, the result is
        // null, and the caller drops its placement.
        if (Node* found = member(key))
            return found->kind == wanted ? found : nullptr;
        members.emplace_back(key, std::make_unique<Node>(wanted));
        return members.back().second.get();
    }
    // Appends compact text with no whitespace, recursing as deep as the paths nest. An object
    // without members gives {}.
    void write(QString& out) const
    {
        switch (kind) {
        case String:
            appendQuoted(out, text);
            break;
        case Object: {
            out += u'{';
            bool first = true;
            for (const auto& [name, value] : members) {
                if (!first)
                    out += u',';
                first = false;
                appendQuoted(out, name);
                out += u':';
                value->write(out);
            }
            out += u'}';
            break;
        }
        case Array: {
            out += u'[';
            for (size_t i = 0; i < items.size(); ++i) {
                if (i)
                    out += u',';
                items[i]->write(out);
            }
            out += u']';
            break;
        }
        }
    }
};

ZVJSONExportPlugin::ZVJSONExportPlugin() = default;
ZVJSONExportPlugin::~ZVJSONExportPlugin() = default;

// The members are assigned directly, inside the loading scope and after the base class has set its
// own defaults. Together they give
// {"accounts":[{"name":"…","number":"…","transactions":[{…,"splits":[{…}]}]}]}.
void ZVJSONExportPlugin::awakeFromCreation()
{
    ZVExportPlugin::awakeFromCreation();
    LoadingScope defaults(this);
    accountsPath_ = QStringLiteral("accounts");
    accountNamePath_ = QStringLiteral("name");
    accountNumberPath_ = QStringLiteral("number");
    transactionsPath_ = QStringLiteral("transactions");
    splitsPath_ = QStringLiteral("splits");
}

QList<const QBStringEncoding*> ZVJSONExportPlugin::availableEncodings() const
{
    return {QBStringEncoding::UTF8StringEncoding()};
}

// Does not consult the configured encoding: the writer offers UTF-8 alone.
const QBStringEncoding* ZVJSONExportPlugin::effectiveEncoding() const
{
    return QBStringEncoding::UTF8StringEncoding();
}

void ZVJSONExportPlugin::setAccountsPath(const QString& path) { setStoredValue<&J::setAccountsPath>(accountsPath_, path); }
void ZVJSONExportPlugin::setAccountNamePath(const QString& path)
{
    setStoredValue<&J::setAccountNamePath>(accountNamePath_, path);
}
void ZVJSONExportPlugin::setAccountNumberPath(const QString& path)
{
    setStoredValue<&J::setAccountNumberPath>(accountNumberPath_, path);
}
void ZVJSONExportPlugin::setTransactionsPath(const QString& path)
{
    setStoredValue<&J::setTransactionsPath>(transactionsPath_, path);
}
void ZVJSONExportPlugin::setSplitsPath(const QString& path) { setStoredValue<&J::setSplitsPath>(splitsPath_, path); }

namespace {

// Surrogates count as needing an escape only so that appendQuoted leaves its fast path and checks
// their pairing; a valid pair is still copied unchanged. Other characters outside ASCII pass as
// they are.
bool needsEscape(char16_t u)
{
    return u < 0x20 || u == u'"' || u == u'\\' || QChar::isSurrogate(u);
}

} // namespace

void ZVJSONExportPlugin::appendQuoted(QString& out, QStringView text)
{
    out += u'"';
    // Most texts need no escape: appended whole.
    qsizetype clean = 0;
    // Stops at the first unit that needs a look; the loop below then handles the rest one unit at
    // a time, starting there.
    while (clean < text.size() && !needsEscape(text[clean].unicode()))
        ++clean;
    out += text.left(clean);
    for (qsizetype i = clean; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // Both halves are copied and the index moves past the second, which would otherwise be
        // taken for a lone surrogate on the next turn. The units D83D DE00 go out unchanged, while
        // D83D followed by "a" becomes U+FFFD and "a".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate()) {
            out += QChar(0xFFFD);
        } else if (u == u'"') {
            out += QLatin1String("\\\"");
        } else if (u == u'\\') {
            out += QLatin1String("\\\\");
        } else if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u == u'\t') {
            out += QLatin1String("\\t");
        } else if (u < 0x20) {
            // The remaining control characters, after the short forms above: four hexadecimal
            // digits padded with zeros, so 0x1B ends in 001b.
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += u'"';
}

QString ZVJSONExportPlugin::quoted(const QString& text)
{
    QString out;
    // Room for the two quotes; text with escapes grows past it.
    out.reserve(text.size() + 2);
    appendQuoted(out, text);
    return out;
}

// Logs the first conflict of a run and stays silent for the rest, so the path in the log is only
// the first one skipped. writeAccounts resets the flag.
bool ZVJSONExportPlugin::noteConflict(const QString& path)
{
    if (!conflictLogged_)
        qCWarning(lcZVExport) << "Configuration" << ID() << "skipped a placement at" << path
                              << ": the key already holds a value of another kind";
    conflictLogged_ = true;
    return false;
}

namespace {

// A new object added at the path: the last component names a list; none when
// the path is empty or meets a key of another kind.
template <class N>
N* addObject(N& object, const QStringList& components)
{
    if (components.isEmpty())
        return nullptr;
    N* at = &object;
    // Walks all components but the last, making objects as needed. For "data/list" it steps into
    // "data", then adds a {} to the array "list". A conflict can only come from members that were
    // there before, since a freshly made object is empty, so a failed call leaves the tree
    // unchanged.
    for (qsizetype i = 0; i + 1 < components.size() && at; ++i)
        at = at->memberOfKind(components[i], N::Object);
    N* list = at ? at->memberOfKind(components.last(), N::Array) : nullptr;
    if (!list)
        return nullptr;
    list->items.push_back(std::make_unique<N>(N::Object));
    return list->items.back().get();
}

// False when the path meets a key of another kind (an empty path sets nothing).
template <class N>
bool setValue(N& object, const QStringList& components, const QString& value)
{
    // Counts as success, so a field or path with no name raises no conflict.
    if (components.isEmpty())
        return true;
    N* at = &object;
    for (qsizetype i = 0; i + 1 < components.size() && at; ++i)
        at = at->memberOfKind(components[i], N::Object);
    if (!at)
        return false;
    N* existing = at->member(components.last());
    // A string already at the path is no conflict: its text is replaced below and it keeps its
    // first position, so of two values for one path the later one wins.
    if (existing && existing->kind != N::String)
        return false;
    if (!existing) {
        at->members.emplace_back(components.last(), std::make_unique<N>(N::String));
        existing = at->members.back().second.get();
    }
    existing->text = value;
    return true;
}

QStringList componentsOf(const QString& path)
{
    // The empty path is handled apart because split would return one empty component, and with it
    // a key "". Inner empty parts are kept: "a//b" gives three components, the middle one an empty
    // key.
    return path.isEmpty() ? QStringList() : path.split(u'/');
}

} // namespace

void ZVJSONExportPlugin::fillIdentity(Node& object, const ZVExportedAccount& account)
{
    const ZVAbstractAccount* owner = account.account();
    // The name is written even without an owner, then as an empty string, so the key is present in
    // every account unless its path is empty or conflicts.
    if (!accountNamePath_.isEmpty() && !setValue(object, componentsOf(accountNamePath_), owner ? owner->fullName() : QString()))
        noteConflict(accountNamePath_);
    const auto* real = dynamic_cast<const ZVAccount*>(owner);
    // The number, unlike the name, is left out when it is empty or the owner is not a ZVAccount.
    // It is placed second, so with equal paths it replaces the name.
    if (!accountNumberPath_.isEmpty() && real && !real->number().isEmpty()
        && !setValue(object, componentsOf(accountNumberPath_), real->number()))
        noteConflict(accountNumberPath_);
}

void ZVJSONExportPlugin::fillTransaction(Node& transaction, const ZVExportedTransaction& values, const Paths& paths)
{
    // Fields are placed in their configured order, before the splits. A field without a value gets
    // no key, while one with an empty value gets "".
    for (const auto& [field, components] : paths.transactionFields) {
        const auto found = values.values().constFind(field);
        if (found != values.values().cend() && !setValue(transaction, components, found.value().toString()))
            noteConflict(field);
    }
    if (paths.splits.isEmpty())
        return;
    for (const ZVExportedValues& split : values.splits()) {
        Node* splitObject = addObject(transaction, paths.splits);
        if (!splitObject) {
            noteConflict(splitsPath_);
            // The path would meet the same key for every further split, so one failure ends the
            // loop.
            break;
        }
        for (const auto& [field, components] : paths.splitFields) {
            const auto found = split.constFind(field);
            if (found != split.cend() && !setValue(*splitObject, components, found.value().toString()))
                noteConflict(field);
        }
    }
}

// Gathers what a run needs, so paths are not split again for each transaction. Empty transactions
// or splits paths give empty lists, which the writing methods read as "leave these out".
ZVJSONExportPlugin::Paths ZVJSONExportPlugin::paths() const
{
    Paths made;
    made.transactions = componentsOf(transactionsPath_);
    made.splits = componentsOf(splitsPath_);
    for (const QString& field : transactionsFields())
        made.transactionFields.emplace_back(field, componentsOf(field));
    for (const QString& field : splitsFields())
        made.splitFields.emplace_back(field, componentsOf(field));
    // Keys of one component each, none twice and none the splits' own key: no
    // placement can meet another, so a transaction is written without its tree.
    auto plainKeys = [](const std::vector<std::pair<QString, QStringList>>& fields) {
        QSet<QString> keys;
        for (const auto& [field, components] : fields) {
            // Rejects nested names and the empty name, which has no component. A repeated name is
            // rejected too, because the tree would replace the first value where straight writing
            // would emit the key twice. "date" and "amount" qualify; "info/date" does not.
            if (components.size() != 1 || keys.contains(field))
                return false;
            keys.insert(field);
        }
        return true;
    };
    // Only the first splits component is compared: a longer splits path is already ruled out by
    // the size test below.
    const bool splitsKeyFree = made.splits.isEmpty()
                               || std::none_of(made.transactionFields.cbegin(), made.transactionFields.cend(),
                                               [&made](const auto& entry) { return entry.first == made.splits.first(); });
    made.plain = made.splits.size() <= 1 && splitsKeyFree && plainKeys(made.transactionFields) && plainKeys(made.splitFields);
    if (!made.plain)
        return made;
    // Quoted keys and plain names are collected in the same loop, so slot i and quoted key i
    // belong to the same field. writePlainTransaction depends on this match.
    auto quotedKeys = [](const std::vector<std::pair<QString, QStringList>>& fields, QStringList& keys) {
        QStringList names;
        for (const auto& entry : fields) {
            QString key;
            appendQuoted(key, entry.first);
            key += u':';
            keys.append(key);
            names.append(entry.first);
        }
        return names;
    };
    made.transactionSlots = std::make_shared<ZVExportedValueSlots>(quotedKeys(made.transactionFields, made.quotedTransactionKeys));
    made.splitSlots = std::make_shared<ZVExportedValueSlots>(quotedKeys(made.splitFields, made.quotedSplitKeys));
    if (!made.splits.isEmpty()) {
        appendQuoted(made.quotedSplitsKey, made.splits.first());
        // The opening bracket is part of the stored text, as in "splits":[, so the writer adds
        // only the closing one.
        made.quotedSplitsKey += QStringLiteral(":[");
    }
    return made;
}

// Gives the same text as fillTransaction followed by Node::write. The paths must be plain, since
// the slots are made only then.
void ZVJSONExportPlugin::writePlainTransaction(QString& out, const ZVExportedTransaction& values, const Paths& paths)
{
    QString scratch;
    auto members = [&out, &scratch](ZVExportedValueSlots& columns, const ZVExportedValues& from, const QStringList& keys) {
        // The slots are shared through Paths and hold one record at a time, so they must be filled
        // before any value is read; the split slots are refilled for each split.
        columns.fill(from);
        bool first = true;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // A field without a value is skipped with its key. The comma therefore depends on what
            // has been written, not on the index.
            if (!columns.value(i))
                continue;
            if (!first)
                out += u',';
            first = false;
            out += keys[i];
            appendQuoted(out, columns.text(i, scratch));
        }
        // Tells the caller whether a comma must precede the splits key.
        return !first;
    };
    out += u'{';
    const bool any = members(*paths.transactionSlots, values.values(), paths.quotedTransactionKeys);
    // Without splits the key is left out rather than given an empty list, as in the tree, where
    // the first split creates the list.
    if (!paths.splits.isEmpty() && !values.splits().isEmpty()) {
        if (any)
            out += u',';
        out += paths.quotedSplitsKey;
        bool firstSplit = true;
        for (const ZVExportedValues& split : values.splits()) {
            if (!firstSplit)
                out += u',';
            firstSplit = false;
            out += u'{';
            members(*paths.splitSlots, split, paths.quotedSplitKeys);
            out += u'}';
        }
        out += u']';
    }
    out += u'}';
}

void ZVJSONExportPlugin::fillAccount(Node& object, const ZVExportedAccount& account, bool withIdentity, const Paths& paths)
{
    // False when all accounts share the top-level object: there each name would replace the one
    // before it, and the transactions of all accounts collect in one list.
    if (withIdentity)
        fillIdentity(object, account);
    if (paths.transactions.isEmpty())
        return;
    for (const std::shared_ptr<ZVExportedTransaction>& record : account.transactions()) {
        Node* transaction = addObject(object, paths.transactions);
        if (!transaction) {
            noteConflict(transactionsPath_);
            return;
        }
        fillTransaction(*transaction, formatted(*record), paths);
    }
}

// Keeps in memory the account's own text and one transaction's text at a time, instead of a tree
// of all its transactions.
void ZVJSONExportPlugin::writeAccount(const ZVExportedAccount& account, const Paths& paths, ZVExportTextSink& sink)
{
    Node object(Node::Object);
    QString out;
    // With no transactions to place, the plain tree is written. The marker route would leave an
    // empty list, which the whole-tree form does not have.
    if (paths.transactions.isEmpty() || account.transactions().isEmpty()) {
        fillAccount(object, account, true, paths);
        object.write(out);
        sink << out;
        return;
    }
    // The account's own members as the tree has them, with a marker as the only
    // item of its transactions list: the text around the marker is written, the
    // transactions one at a time in between, each built alone.
    fillIdentity(object, account);
    Node* at = &object;
    // The walk of addObject, repeated because the marker must be a string item of the list and
    // addObject appends objects.
    for (qsizetype i = 0; i + 1 < paths.transactions.size() && at; ++i)
        at = at->memberOfKind(paths.transactions[i], Node::Object);
    Node* list = at ? at->memberOfKind(paths.transactions.last(), Node::Array) : nullptr;
    // Happens when the name or number took a key on the transactions path, for example a name path
    // of "transactions". The account is then written without transactions, as fillAccount would
    // leave it.
    if (!list) {
        noteConflict(transactionsPath_);
        object.write(out);
        sink << out;
        return;
    }
    auto marker = std::make_unique<Node>(Node::String);
    // The random part keeps the marker apart from an account name or number written before it,
    // since indexOf takes the first match. It holds only letters and digits, so quoting adds
    // nothing but the quotes.
    marker->text = QStringLiteral("zvTransactions") + QUuid::createUuid().toString(QUuid::Id128);
    const QString quotedMarker = quoted(marker->text);
    list->items.push_back(std::move(marker));
    object.write(out);
    const qsizetype markerAt = out.indexOf(quotedMarker);
    // For an account "A" with the default paths and no number, this part is
    // {"name":"A","transactions":[ and the part after the loop is ]}.
    sink << QStringView(out).left(markerAt);
    bool first = true;
    QString item;
    for (const std::shared_ptr<ZVExportedTransaction>& record : account.transactions()) {
        // Empties the text but keeps its capacity, so the buffer is reused from one transaction to
        // the next.
        item.resize(0);
        if (!first)
            item += u',';
        first = false;
        if (paths.plain) {
            writePlainTransaction(item, formatted(*record), paths);
        } else {
            // Transactions are separate items of the list and cannot conflict with one another, so
            // a tree for each gives the same result as one large tree.
            Node transaction(Node::Object);
            fillTransaction(transaction, formatted(*record), paths);
            transaction.write(item);
        }
        sink << item;
    }
    sink << QStringView(out).mid(markerAt + quotedMarker.size());
}

bool ZVJSONExportPlugin::writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink)
{
    // Each run may log one conflict of its own.
    conflictLogged_ = false;
    const QStringList accountsComponents = componentsOf(accountsPath_);
    const Paths fieldPaths = paths();
    QString out;
    // With an empty accounts path every account adds to the same top-level object, so none of it
    // is final before the last account is placed and it cannot be streamed.
    if (accountsComponents.isEmpty() || buildsWholeTree_) {
        Node top(Node::Object);
        for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
            if (accountsComponents.isEmpty()) {
                fillAccount(top, *account, false, fieldPaths);
            } else if (Node* object = addObject(top, accountsComponents)) {
                fillAccount(*object, *account, true, fieldPaths);
            } else {
                noteConflict(accountsPath_);
            }
        }
        top.write(out);
        sink << out;
        return true;
    }
    // The accounts list is all the top-level object holds: its opening, each
    // account's object on its own, then the closing.
    if (accounts.isEmpty()) {
        // Matches the tree form, where the accounts list comes into being with the first account.
        sink << u"{}";
        return true;
    }
    // One brace is opened for each component and closed again after the list: "data/accounts"
    // gives {"data":{"accounts":[ and, at the end, ]}}.
    for (qsizetype i = 0; i < accountsComponents.size(); ++i)
        sink << u"{" << quoted(accountsComponents[i]) << u":";
    sink << u"[";
    bool first = true;
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
        if (!first)
            sink << u",";
        first = false;
        writeAccount(*account, fieldPaths, sink);
    }
    sink << u"]";
    for (qsizetype i = 0; i < accountsComponents.size(); ++i)
        sink << u"}";
    return true;
}
