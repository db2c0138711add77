/*
 * Writes exported accounts as an XML document whose element and attribute places come from five
 * stored paths. A run starts in writeAccounts, which resets the replacement count, lets
 * writeDocument write the declaration and the elements, and then reports the count. An account is
 * either filled whole by fillAccount, or split by writeAccount at a marker with the transactions
 * written in between, through a small tree each or straight as text. These ways have to give the
 * same text, so a change to one needs the same change in the others.
 */
#include "export/writers/ZVXMLExportPlugin.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "export/ZVExportLogging.h"
#include "export/ZVExportTextSink.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBStringExtensions.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"
#include "sync/http/QBXMLNode.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

using X = ZVXMLExportPlugin;

QB_DEFINE_STORED_CLASS(ZVXMLExportPlugin, ZVExportPlugin, [](QBStoredClassBuilder<ZVXMLExportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("XML_accountsPath"), QBColumnEncoding::String}, &X::accountsPath, &X::setAccountsPath)
        .synchronizedAs(QStringLiteral("XMLExportPlugin.accountsPath"))
        .archivedAs(QStringLiteral("accountsPath"));
    c.field({QStringLiteral("XML_accountNamePath"), QBColumnEncoding::String}, &X::accountNamePath, &X::setAccountNamePath)
        .synchronizedAs(QStringLiteral("XMLExportPlugin.accountNamePath"))
        .archivedAs(QStringLiteral("accountNamePath"));
    c.field({QStringLiteral("XML_accountNumberPath"), QBColumnEncoding::String}, &X::accountNumberPath,
            &X::setAccountNumberPath)
        .synchronizedAs(QStringLiteral("XMLExportPlugin.accountNumberPath"))
        .archivedAs(QStringLiteral("accountNumberPath"));
    c.field({QStringLiteral("XML_transactionsPath"), QBColumnEncoding::String}, &X::transactionsPath,
            &X::setTransactionsPath)
        .synchronizedAs(QStringLiteral("XMLExportPlugin.transactionsPath"))
        .archivedAs(QStringLiteral("transactionsPath"));
    c.field({QStringLiteral("XML_splitsPath"), QBColumnEncoding::String}, &X::splitsPath, &X::setSplitsPath)
        .synchronizedAs(QStringLiteral("XMLExportPlugin.splitsPath"))
        .archivedAs(QStringLiteral("splitsPath"));
    c.creatable();
})

namespace {

// An attribute's name takes the element-name correction, like every other component.
QString correctedPath(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the whole path counts as the last component and the
    // part before it is empty. For "info/@number" the slash is at 4 and only "number" goes through
    // the correction.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString last = path.mid(slash + 1);
    if (!last.startsWith(u'@'))
        return path;
    QString corrected;
    QB::isValidXMLTag(last.mid(1), &corrected);
    return path.left(slash + 1) + u'@' + corrected;
}

void place(QBXMLNode& element, const QString& path, const QString& value, qint64* replaced)
{
    // An empty path switches the value off: nothing is added, and its characters do not enter the
    // count either.
    if (!path.isEmpty())
        element.setValue(ZVXMLExportPlugin::XMLSafe(value, replaced), correctedPath(path));
}

bool isForbidden(char16_t u)
{
    // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 allows.
    // Surrogates are not judged here, since a pair is valid and XMLSafe is where both halves are
    // seen.
    return u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r');
}

QString indentation(int depth)
{
    return QString(depth, u'\t');
}

} // namespace

ZVXMLExportPlugin::ZVXMLExportPlugin() = default;
ZVXMLExportPlugin::~ZVXMLExportPlugin() = default;

void ZVXMLExportPlugin::awakeFromCreation()
{
    ZVExportPlugin::awakeFromCreation();
    LoadingScope defaults(this);
    // The leading slash yields an empty component, which writeDocument skips. The defaults are
    // assigned to the members directly, not through the setters.
    accountsPath_ = QStringLiteral("/accounts/account");
    accountNamePath_ = QStringLiteral("name");
    accountNumberPath_ = QStringLiteral("@number");
    transactionsPath_ = QStringLiteral("transaction");
    splitsPath_ = QStringLiteral("split");
}

void ZVXMLExportPlugin::setAccountsPath(const QString& path) { setStoredValue<&X::setAccountsPath>(accountsPath_, path); }
void ZVXMLExportPlugin::setAccountNamePath(const QString& path)
{
    setStoredValue<&X::setAccountNamePath>(accountNamePath_, path);
}
void ZVXMLExportPlugin::setAccountNumberPath(const QString& path)
{
    setStoredValue<&X::setAccountNumberPath>(accountNumberPath_, path);
}
void ZVXMLExportPlugin::setTransactionsPath(const QString& path)
{
    setStoredValue<&X::setTransactionsPath>(transactionsPath_, path);
}
void ZVXMLExportPlugin::setSplitsPath(const QString& path) { setStoredValue<&X::setSplitsPath>(splitsPath_, path); }

QString ZVXMLExportPlugin::XMLSafe(const QString& text, qint64* replaced)
{
    // Nearly every value is clean: it is then shared, not copied.
    qsizetype first = 0;
    for (; first < text.size(); ++first) {
        const char16_t u = text[first].unicode();
        if (isForbidden(u) || QChar::isSurrogate(u))
            break;
    }
    if (first == text.size())
        return text;
    QString out;
    // Each code unit, kept or replaced, gives exactly one in the result, so the reserved size is
    // the final one. For "A", U+0001, "B" the scan stops at 1, "A" is copied as it is, U+FFFD
    // takes the second place and the count goes up by one.
    out.reserve(text.size());
    out.append(QStringView(text).left(first));
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            // The low half is consumed here; otherwise the next round would meet it alone and
            // replace it.
            out += text[++i];
        } else if (c.isSurrogate() || isForbidden(c.unicode())) {
            out += QChar(0xFFFD);
            if (replaced)
                ++*replaced;
        } else {
            out += c;
        }
    }
    return out;
}

void ZVXMLExportPlugin::fillIdentity(QBXMLNode& element, const ZVExportedAccount& account)
{
    const ZVAbstractAccount* owner = account.account();
    // The name is placed even when it is empty or there is no owner, whereas the number is placed
    // only for a ZVAccount that has one, so no empty number attribute appears.
    place(element, accountNamePath_, owner ? owner->fullName() : QString(), &replacedCharacters_);
    const auto* real = dynamic_cast<const ZVAccount*>(owner);
    if (real && !real->number().isEmpty())
        place(element, accountNumberPath_, real->number(), &replacedCharacters_);
}

void ZVXMLExportPlugin::fillTransaction(QBXMLNode& transaction, const ZVExportedTransaction& values)
{
    // Going through the configured fields rather than the values fixes the order of the elements.
    // A field without a value gives no element; one with an empty text is still placed.
    for (const QString& field : transactionsFields()) {
        const auto found = values.values().constFind(field);
        if (found != values.values().cend())
            place(transaction, field, found.value().toString(), &replacedCharacters_);
    }
    if (splitsPath_.isEmpty())
        return;
    for (const ZVExportedValues& split : values.splits()) {
        QBXMLNode* splitElement = transaction.addNodeWithPath(splitsPath_);
        // All splits use the same path, so when it yields no element for one of them it is not
        // tried for the rest.
        if (!splitElement)
            break;
        for (const QString& field : splitsFields()) {
            const auto found = split.constFind(field);
            if (found != split.cend())
                place(*splitElement, field, found.value().toString(), &replacedCharacters_);
        }
    }
}

void ZVXMLExportPlugin::fillAccount(QBXMLNode& element, const ZVExportedAccount& account, bool withIdentity)
{
    // With an empty accounts path there is no account element to carry a name or number; the
    // transactions then go straight under the caller's root.
    if (withIdentity)
        fillIdentity(element, account);
    if (transactionsPath_.isEmpty())
        return;
    for (const std::shared_ptr<ZVExportedTransaction>& record : account.transactions()) {
        QBXMLNode* transaction = element.addNodeWithPath(transactionsPath_);
        if (!transaction)
            return;
        fillTransaction(*transaction, formatted(*record));
    }
}

bool ZVXMLExportPlugin::streamsTransactions() const
{
    // Lookups compare names as written while creation corrects them: a container
    // whose name needs correcting is made anew for every transaction, which only
    // the whole account's tree reproduces.
    const qsizetype slash = transactionsPath_.lastIndexOf(u'/');
    if (slash < 0)
        return true;
    for (const QString& component : transactionsPath_.left(slash).split(u'/')) {
        QString corrected;
        // Empty components, as from a leading slash, are ignored. "my list/transaction" is not
        // streamed, since a tag cannot contain a blank and the name has to be corrected;
        // "list/transaction" is.
        if (!component.isEmpty() && (!QB::isValidXMLTag(component, &corrected) || corrected != component))
            return false;
    }
    return true;
}

void ZVXMLExportPlugin::writeAccount(const ZVExportedAccount& account, const QString& component,
                                     const QString& indent, ZVExportTextSink& sink)
{
    // The holder exists only so that the element is made and named by the same path rules as in
    // the whole tree; it is not written itself.
    QBXMLNode holder;
    QBXMLNode* element = holder.addNodeWithPath(component);
    if (!element)
        return;
    if (transactionsPath_.isEmpty() || account.transactions().isEmpty() || !streamsTransactions()) {
        fillAccount(*element, account, true);
        sink << element->descriptionWithIndentation(indent) << u"\n";
        return;
    }
    // The account's own elements as the tree has them, with a marker where its
    // transactions go: the text around the marker is written, the transactions
    // one at a time in between, each built alone.
    fillIdentity(*element, account);
    const qsizetype slash = transactionsPath_.lastIndexOf(u'/');
    // The lookup comes after fillIdentity so that a container the name or number path has already
    // made is used again: with "info/name" and "info/transaction" both belong in one info element.
    QBXMLNode* container = slash < 0 ? element : element->nodeWithPath(transactionsPath_.left(slash), true);
    const QString last = transactionsPath_.mid(slash + 1);
    // The marker has to be a valid tag, or it would be corrected and not found again: it starts
    // with letters, and Id128 gives 32 hexadecimal digits without braces or hyphens. The random
    // part keeps it apart from the account's own text, as indexOf takes the first match.
    const QString marker = QStringLiteral("zvTransactions") + QUuid::createUuid().toString(QUuid::Id128);
    container->addNodeWithPath(marker);
    const QString text = element->descriptionWithIndentation(indent);
    const QString markerElement = u'<' + marker + QStringLiteral("/>");
    const qsizetype at = text.indexOf(markerElement);
    // Only indentation stands before the marker on its line, and this becomes the prefix of each
    // transaction. With the default paths the account is indented by one tab and the marker by
    // two, so transactions start with two tabs.
    const qsizetype lineStart = text.lastIndexOf(u'\n', at) + 1;
    const QString prefix = text.mid(lineStart, at - lineStart);
    sink << QStringView(text).left(lineStart);
    const bool plain = preparePlainTransactionElements();
    QString buffer;
    for (const std::shared_ptr<ZVExportedTransaction>& record : account.transactions()) {
        if (plain) {
            // resize(0) keeps the allocated memory for the next transaction, where clear() would
            // release it.
            buffer.resize(0);
            writePlainTransaction(buffer, last, prefix, formatted(*record));
            sink << buffer;
            continue;
        }
        // Fields that are paths or attributes, or that share an element, need the path rules, so
        // each transaction gets a tree of its own that is dropped once written.
        QBXMLNode one;
        QBXMLNode* transaction = one.addNodeWithPath(last);
        fillTransaction(*transaction, formatted(*record));
        sink << transaction->descriptionWithIndentation(prefix) << u"\n";
    }
    // The extra 1 skips the line break after the marker, since each transaction has already ended
    // with its own. What is left starts with the indentation of the closing tag.
    sink << QStringView(text).mid(at + markerElement.size() + 1) << u"\n";
}

namespace {

// The element names the fields take: none when a field is a path or an
// attribute, or when two fields would meet at one element.
std::optional<QStringList> plainTags(const QStringList& fields)
{
    QStringList tags;
    tags.reserve(fields.size());
    for (const QString& field : fields) {
        if (field.contains(u'/') || field.startsWith(u'@'))
            return std::nullopt;
        QString corrected;
        QB::isValidXMLTag(field, &corrected);
        tags.append(corrected);
    }
    // A name found again, as written or as corrected, would reuse an element.
    const QSet<QString> distinct(tags.cbegin(), tags.cend());
    if (distinct.size() != tags.size())
        return std::nullopt;
    return tags;
}

// As QBXMLNode writes a text element: CDATA with "]]>" split across two sections.
void appendTextElement(QString& out, QStringView prefix, const QString& name, const QString& text)
{
    out += prefix;
    out += u'<';
    out += name;
    if (text.isEmpty()) {
        out += u"/>\n";
        return;
    }
    out += u"><![CDATA[";
    // "a]]>b" becomes two sections, one ending in "a]]" and one starting with ">b", which a parser
    // joins to the original text. Left as it is, the "]]>" would close the section early.
    if (text.contains(u"]]>"))
        out += QString(text).replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    else
        out += text;
    out += u"]]></";
    out += name;
    out += u">\n";
}

} // namespace

bool ZVXMLExportPlugin::preparePlainTransactionElements()
{
    // Each field one child element of its own, each split one new element:
    // written straight, as the tree would write them.
    const std::optional<QStringList> transactionTags = plainTags(transactionsFields());
    const std::optional<QStringList> splitTags = plainTags(splitsFields());
    if (!transactionTags || !splitTags || splitsPath_.contains(u'/'))
        return false;
    plainTransactionTags_ = *transactionTags;
    plainSplitTags_ = *splitTags;
    // The slots are made from the same field lists as the tags, so an index means the same field
    // in both. writePlainTransaction dereferences them without a check and may therefore run only
    // after this method has returned true.
    plainTransactionSlots_.emplace(transactionsFields());
    plainSplitSlots_.emplace(splitsFields());
    plainSplitTag_.clear();
    if (!splitsPath_.isEmpty())
        QB::isValidXMLTag(splitsPath_, &plainSplitTag_);
    return true;
}

void ZVXMLExportPlugin::writePlainTransaction(QString& out, const QString& component, QStringView prefix,
                                             const ZVExportedTransaction& values)
{
    QString name;
    QB::isValidXMLTag(component, &name);
    const QString childPrefix = prefix.toString() + u'\t';
    // The element is opened before it is known to have content, and cut back at the end if nothing
    // followed. The positions are taken from the current size, so text already in the buffer
    // stays.
    const qsizetype start = out.size();
    out += prefix;
    out += u'<';
    out += name;
    out += u">\n";
    const qsizetype opened = out.size();
    plainTransactionSlots_->fill(values.values());
    for (qsizetype i = 0; i < plainTransactionTags_.size(); ++i) {
        if (const QVariant* value = plainTransactionSlots_->value(i))
            appendTextElement(out, childPrefix, plainTransactionTags_[i], XMLSafe(value->toString(), &replacedCharacters_));
    }
    if (!splitsPath_.isEmpty()) {
        const QString splitPrefix = childPrefix + u'\t';
        for (const ZVExportedValues& split : values.splits()) {
            out += childPrefix;
            out += u'<';
            out += plainSplitTag_;
            const qsizetype splitOpened = out.size();
            out += u">\n";
            plainSplitSlots_->fill(split);
            for (qsizetype i = 0; i < plainSplitTags_.size(); ++i) {
                if (const QVariant* value = plainSplitSlots_->value(i))
                    appendTextElement(out, splitPrefix, plainSplitTags_[i], XMLSafe(value->toString(), &replacedCharacters_));
            }
            // The 2 stands for the ">" and the line break written after splitOpened: if nothing
            // more was added, the split had no values and is closed as an empty element instead.
            if (out.size() == splitOpened + 2) {
                out.resize(splitOpened);
                out += u"/>\n";
            } else {
                out += childPrefix;
                out += u"</";
                out += plainSplitTag_;
                out += u">\n";
            }
        }
    }
    if (out.size() == opened) {
        out.resize(start);
        out += prefix;
        out += u'<';
        out += name;
        out += u"/>\n";
        return;
    }
    out += prefix;
    out += u"</";
    out += name;
    out += u">\n";
}

bool ZVXMLExportPlugin::writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink)
{
    // The count is a member so that every way of writing can add to it; without the reset a second
    // export with the same object would report the first one's characters again.
    replacedCharacters_ = 0;
    writeDocument(accounts, sink);
    // The count is complete only after writeDocument has returned. Replaced characters do not make
    // the export fail: they are logged and noted, and the result stays true.
    if (replacedCharacters_ > 0) {
        qCWarning(lcZVExport) << "Replaced" << replacedCharacters_ << "characters XML does not allow by U+FFFD";
        addWriterNote(ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("XMLCharactersReplaced")),
                                                 {QString::number(replacedCharacters_)}));
    }
    return true;
}

void ZVXMLExportPlugin::writeDocument(const ZVExportedAccountList& accounts, ZVExportTextSink& sink)
{
    const QBStringEncoding* encoding = effectiveEncoding();
    const QString XMLName = encoding && !encoding->XMLEncoding().isEmpty() ? encoding->XMLEncoding() : QStringLiteral("UTF-8");
    sink << u"<?xml version=\"1.0\" encoding=\"" << XMLName << u"\"?>\n";
    if (accountsPath_.isEmpty() || buildsWholeTree_) {
        QBXMLNode root;
        for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
            if (accountsPath_.isEmpty())
                fillAccount(root, *account, false);
            else if (QBXMLNode* element = root.addNodeWithPath(accountsPath_))
                fillAccount(*element, *account, true);
        }
        // The root only holds the tree: its children are written, each ended by a line break.
        for (const QBXMLNode* child : root.childNodes())
            sink << child->description() << u"\n";
        return;
    }
    // The wrappers of the accounts path are shared by every account: opened
    // once, each account element written inside them on its own, then closed.
    const qsizetype slash = accountsPath_.lastIndexOf(u'/');
    QStringList wrappers;
    if (slash >= 0) {
        // For "/accounts/account" the slash is at 9, and the part before it splits into an empty
        // component, which is skipped, and "accounts", the one wrapper. "account" is left for
        // writeAccount and is indented by one tab.
        for (const QString& component : accountsPath_.left(slash).split(u'/')) {
            if (component.isEmpty())
                continue;
            QString corrected;
            QB::isValidXMLTag(component, &corrected);
            wrappers.append(corrected);
        }
    }
    // Without accounts no wrapper is opened, which matches the tree, where the path is added once
    // per account.
    if (accounts.isEmpty())
        return;
    for (qsizetype depth = 0; depth < wrappers.size(); ++depth)
        sink << indentation(int(depth)) << u"<" << wrappers[depth] << u">\n";
    const QString lastComponent = accountsPath_.mid(slash + 1);
    const QString indent = indentation(int(wrappers.size()));
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts)
        writeAccount(*account, lastComponent, indent, sink);
    for (qsizetype depth = wrappers.size() - 1; depth >= 0; --depth)
        sink << indentation(int(depth)) << u"</" << wrappers[depth] << u">\n";
}
