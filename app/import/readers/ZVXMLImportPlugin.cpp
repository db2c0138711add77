/*
 * Reads XML statements by running the configured XPath expressions over the parsed document and
 * flattening what they select into named raw values. parseData selects the account elements, or
 * takes the whole document as one account when there is no accounts expression, and accountOf
 * builds the transactions and splits of each. The field names met on the way gather in two sets
 * shared by all accounts of the parse. At the end these sets become the sorted lists that the
 * possible...FieldsForKeyPath methods return, so those answers describe the last parse that got
 * that far.
 */
#include "import/readers/ZVXMLImportPlugin.h"

#include <QCollator>

#include <algorithm>

#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"
#include "import/plugins/ZVImportLogging.h"
#include "import/readers/ZVStatementLimits.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "store/QBStoredClassBuilder.h"
#include "sync/http/QBXMLDocument.h"
#include "sync/http/QBXMLNode.h"

using X = ZVXMLImportPlugin;

namespace {

// One name makes three keys: "accountsPath" is the column "XML_accountsPath", the synchronized
// "XMLImportPlugin.accountsPath" and the archived "accountsPath". Renaming it changes all three.
template <class Getter, class Setter>
void pathField(QBStoredClassBuilder<X>& c, const char* name, Getter getter, Setter setter)
{
    c.field({QStringLiteral("XML_") + QLatin1String(name), QBColumnEncoding::String}, getter, setter)
        .synchronizedAs(QStringLiteral("XMLImportPlugin.") + QLatin1String(name))
        .archivedAs(QLatin1String(name));
}

using Nodes = std::vector<std::unique_ptr<QBXMLNode>>;

// Relative expressions start from the context element's own copy of its subtree.
Nodes select(const QBXMLDocument& document, const QString& expression, QBXMLNode* context)
{
    // An expression that gives no result at all counts as one that selects nothing, so the parse
    // goes on.
    std::optional<Nodes> found = document.nodesForXPath(expression, context ? context->node() : nullptr);
    if (!found)
        return {};
    if (found->size() > size_t(ZVXMLImportPlugin::MaximumResults)) {
        qCWarning(lcZVImport) << "XML expression selects" << found->size() << "elements; only the first"
                              << ZVXMLImportPlugin::MaximumResults << "are read";
        found->resize(size_t(ZVXMLImportPlugin::MaximumResults));
    }
    Nodes elements;
    // Null entries are dropped so that callers can dereference every element without a check.
    for (auto& node : *found) {
        if (node)
            elements.push_back(std::move(node));
    }
    return elements;
}

// Attributes as "@name", children with text by name, children without text
// by their own fields under "child/"; elements named as excluded are left out.
void collectFields(const QBXMLNode& element, const QSet<QString>& excluded, const QString& prefix,
                   ZVImportedValues& fields, int depth = 0)
{
    // The element's own text is not read, only its attributes and children. Inside a transaction,
    // a payee without text but with an id attribute gives "payee/@id", while a child with text
    // gives that text alone and its attributes are not looked at.
    for (auto it = element.attributes().cbegin(); it != element.attributes().cend(); ++it)
        fields.insert(prefix + u'@' + it.key(), it.value());
    // Bounds the recursion; an element at the limit still gives its attributes, but nothing below
    // it.
    if (depth >= QBXMLNode::QBXMLMaximumDepth)
        return;
    for (const auto& child : element.children()) {
        // The same set is passed down, so an excluded name is left out at every depth, not just
        // among direct children.
        if (excluded.contains(child->name()))
            continue;
        if (!child->text().isEmpty())
            fields.insert(prefix + child->name(), child->text());
        else if (!child->children().empty())
            collectFields(*child, excluded, prefix + child->name() + u'/', fields, depth + 1);
    }
}

QString firstText(const QBXMLDocument& document, const QString& expression, QBXMLNode* context)
{
    if (expression.isEmpty())
        return {};
    // Only the first element counts: when its text is empty, the result is empty even if a later
    // one has text.
    const Nodes found = select(document, expression, context);
    return found.empty() ? QString() : found.front()->text();
}

} // namespace

QB_DEFINE_STORED_CLASS(ZVXMLImportPlugin, ZVImportPlugin, [](QBStoredClassBuilder<ZVXMLImportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // Just the five expressions are registered as fields; the field name lists are results of a
    // parse and are not.
    pathField(c, "accountsPath", &X::accountsPath, &X::setAccountsPath);
    pathField(c, "accountNamePath", &X::accountNamePath, &X::setAccountNamePath);
    pathField(c, "accountNumberPath", &X::accountNumberPath, &X::setAccountNumberPath);
    pathField(c, "transactionsPath", &X::transactionsPath, &X::setTransactionsPath);
    pathField(c, "splitsPath", &X::splitsPath, &X::setSplitsPath);
    c.creatable();
})

void ZVXMLImportPlugin::setAccountsPath(const QString& path) { setStoredValue<&X::setAccountsPath>(accountsPath_, path); }
void ZVXMLImportPlugin::setAccountNamePath(const QString& path)
{
    setStoredValue<&X::setAccountNamePath>(accountNamePath_, path);
}
void ZVXMLImportPlugin::setAccountNumberPath(const QString& path)
{
    setStoredValue<&X::setAccountNumberPath>(accountNumberPath_, path);
}
void ZVXMLImportPlugin::setTransactionsPath(const QString& path)
{
    setStoredValue<&X::setTransactionsPath>(transactionsPath_, path);
}
void ZVXMLImportPlugin::setSplitsPath(const QString& path) { setStoredValue<&X::setSplitsPath>(splitsPath_, path); }

std::optional<QStringList> ZVXMLImportPlugin::possibleTransactionsFieldsForKeyPath(const QString& keyPath) const
{
    Q_UNUSED(keyPath);
    // The same list answers every key path. It has no value until a parse completes or
    // setTransactionsFields gives it one.
    return transactionsFields_;
}

std::optional<QStringList> ZVXMLImportPlugin::possibleSplitsFieldsForKeyPath(const QString& keyPath) const
{
    Q_UNUSED(keyPath);
    return splitsFields_;
}

QStringList ZVXMLImportPlugin::sortedFieldNames(const QSet<QString>& names)
{
    QStringList sorted(names.cbegin(), names.cend());
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode puts "line2" before "line10". Names the collator holds equal, such as "Memo"
    // and "memo", fall back to code unit order; without that their order would follow the set's,
    // which is unspecified.
    std::sort(sorted.begin(), sorted.end(), [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return sorted;
}

std::shared_ptr<ZVImportedAccount> ZVXMLImportPlugin::accountOf(const QBXMLDocument& document, Nodes transactions,
                                                                QSet<QString>& transactionNames,
                                                                QSet<QString>& splitNames,
                                                                qsizetype accountPosition) const
{
    auto account = std::make_shared<ZVImportedAccount>();
    qsizetype position = 0;
    for (const auto& element : transactions) {
        auto transaction = std::make_shared<ZVImportedTransaction>();
        ++position;
        // Called only when fields were dropped, so the text is not built for other transactions.
        // Both positions count from 1.
        const auto record = [position, accountPosition] {
            return QStringLiteral("XML transaction %1 of account %2").arg(position).arg(accountPosition);
        };
        // Splits come first because their element names fill this set, which keeps collectFields
        // from reading them again as transaction values. With "split" as the expression, a
        // transaction with id 1 and a split holding amt 5 gives the value "@id" = 1 and one split
        // with "amt" = 5.
        QSet<QString> excluded;
        if (!splitsPath_.isEmpty()) {
            qsizetype splitPosition = 0;
            for (const auto& split : select(document, splitsPath_, element.get())) {
                ZVImportedValues fields;
                collectFields(*split, {}, {}, fields);
                ++splitPosition;
                if (fields.droppedFields() > 0)
                    fields.logDroppedFields(QStringLiteral("XML split %1 of ").arg(splitPosition) + record());
                for (auto it = fields.cbegin(); it != fields.cend(); ++it)
                    splitNames.insert(it.key());
                transaction->splits().append(fields);
                excluded.insert(split->name());
            }
        }
        collectFields(*element, excluded, {}, transaction->values());
        if (transaction->values().droppedFields() > 0)
            transaction->values().logDroppedFields(record());
        for (auto it = transaction->values().cbegin(); it != transaction->values().cend(); ++it)
            transactionNames.insert(it.key());
        account->addTransaction(transaction);
    }
    return account;
}

std::optional<ZVImportedAccountList> ZVXMLImportPlugin::parseData(const QByteArray& data, std::optional<QString>* text,
                                                                 QBError* error)
{
    // A log copy that does not decode is no failure of the parse.
    if (text) {
        // Done before the checks below, so the caller gets the text even of a statement that is
        // then refused. UTF-8 stands in when no encoding is configured.
        const QBStringEncoding* used = encoding() ? encoding() : QBStringEncoding::UTF8StringEncoding();
        *text = QBStringFromData(data, used->value());
    }
    // A text, comment or tag runs from one "<" to the next.
    if (const qsizetype line = ZVStatementLimits::lineOfLongRun(data, '<')) {
        ZVStatementLimits::refuseLongField("XML", line, error);
        return std::nullopt;
    }
    // Parsed only after the length scan, so an overlong run never reaches the tree. Failing here
    // leaves error untouched, and the field lists keep their earlier content, as they do after a
    // refusal.
    const std::unique_ptr<QBXMLDocument> document = QBXMLDocument::documentWithXMLData(data);
    if (!document)
        return std::nullopt;
    // Stays without a value when no account element is selected or no transactions expression is
    // set.
    std::optional<ZVImportedAccountList> accounts;
    QSet<QString> transactionNames;
    QSet<QString> splitNames;
    if (!accountsPath_.isEmpty()) {
        for (const auto& element : select(*document, accountsPath_, nullptr)) {
            if (transactionsPath_.isEmpty())
                continue;
            // The account is appended further down, so the size plus one is its own position: 1
            // for the first. An account without transactions is still kept.
            auto account = accountOf(*document, select(*document, transactionsPath_, element.get()), transactionNames,
                                     splitNames, (accounts ? accounts->size() : 0) + 1);
            const QString name = firstText(*document, accountNamePath_, element.get());
            if (!name.isEmpty())
                account->setName(name);
            const QString number = firstText(*document, accountNumberPath_, element.get());
            if (!number.isEmpty())
                account->setNumber(number);
            if (!accounts)
                accounts.emplace();
            accounts->append(account);
        }
    } else if (!transactionsPath_.isEmpty()) {
        // Here the result has a value even when no transaction is found: one account, with the
        // name and number expressions not evaluated.
        accounts.emplace();
        accounts->append(
            accountOf(*document, select(*document, transactionsPath_, nullptr), transactionNames, splitNames, 1));
    }
    // Replaces the lists of an earlier parse; when no fields were found they become empty lists,
    // not missing ones.
    transactionsFields_ = sortedFieldNames(transactionNames);
    splitsFields_ = sortedFieldNames(splitNames);
    return accounts;
}
