/*
 * Reads an OFX statement, SGML or XML, in one pass into a flat array of elements that are then
 * addressed by index. Texts stay where they are: an element holds the offset and length of its
 * text in data_, and names are views of the same bytes, numbered so that they compare as integers.
 * documentWithData settles the charset and calls read; the lookups and text methods depend on
 * both, and leaves are decoded when asked for. data_ must not be modified after reading, or the
 * views would no longer hold.
 */
#include "import/readers/ZVOFXDocument.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/QBTextEncoding.h"
#include "import/plugins/ZVImportLogging.h"
#include "sync/http/QBXMLNode.h"

namespace {

// A slot's name against a tag, a few bytes: the lengths first, then the bytes, without Qt's
// general comparison, which orders as well.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

qsizetype find(const QByteArray& data, char c, qsizetype from)
{
    if (from >= data.size())
        return -1;
    const void* found = std::memchr(data.constData() + from, c, size_t(data.size() - from));
    return found ? static_cast<const char*>(found) - data.constData() : -1;
}

// The next c from from on, or -1. Tags and leaf texts are short: a few bytes
// are looked at in place before memchr, whose call costs more than they do.
qsizetype findNear(const char* bytes, qsizetype size, char c, qsizetype from)
{
    const qsizetype near = std::min(size, from + 16);
    for (; from < near; ++from) {
        if (bytes[from] == c)
            return from;
    }
    if (from >= size)
        return -1;
    const void* found = std::memchr(bytes + from, c, size_t(size - from));
    return found ? static_cast<const char*>(found) - bytes : -1;
}

QString headerValue(QByteArrayView header, QByteArrayView key)
{
    static const QRegularExpression line(QStringLiteral("^\\s*([A-Za-z]+)\\s*:\\s*(\\S*)\\s*$"),
                                         QRegularExpression::MultilineOption);
    auto matches = line.globalMatch(QString::fromLatin1(header));
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.captured(1).compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return match.captured(2);
    }
    return {};
}

// The SGML header's CHARSET (with ENCODING:UTF-8 taking precedence) as a charset name.
QString SGMLCharset(QByteArrayView header)
{
    const QString encoding = headerValue(header, "ENCODING").toUpper();
    if (encoding == u"UTF-8" || encoding == u"UTF8" || encoding == u"UNICODE")
        return QStringLiteral("UTF-8");
    const QString charset = headerValue(header, "CHARSET").toUpper();
    if (charset.isEmpty() || charset == u"NONE")
        return {};
    // Code page numbers get a prefix: "1252" and "CP1251" become windows-1252 and windows-1251,
    // while "850" becomes CP850. A name that matches nothing here is passed on in upper case.
    static const QRegularExpression codePage(QStringLiteral("^(?:CP|WINDOWS-?)?(\\d{3,4})$"));
    const auto page = codePage.match(charset);
    if (page.hasMatch())
        return page.captured(1) == u"1252" || page.captured(1).startsWith(u"125")
                   ? QStringLiteral("windows-") + page.captured(1)
                   : QStringLiteral("CP") + page.captured(1);
    if (charset == u"8859-1" || charset == u"ISO-8859-1" || charset == u"LATIN1")
        return QStringLiteral("ISO-8859-1");
    return charset;
}

QString XMLDeclarationCharset(QByteArrayView declaration)
{
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    return encoding.match(QString::fromLatin1(declaration)).captured(1);
}

} // namespace

// The first "<" decides the form: if it opens an XML declaration, only the encoding inside that
// counts; otherwise all that precedes it is taken as the SGML header. An empty result means no
// charset was declared, and documentWithData then uses its own argument.
QString ZVOFXDocument::declaredCharset(const QByteArray& data)
{
    const qsizetype first = find(data, '<', 0);
    if (first < 0)
        return {};
    if (data.mid(first, 5).compare("<?xml", Qt::CaseInsensitive) == 0) {
        const qsizetype end = data.indexOf("?>", first);
        return end < 0 ? QString() : XMLDeclarationCharset(QByteArrayView(data).sliced(first, end - first));
    }
    return SGMLCharset(QByteArrayView(data).first(first));
}

std::optional<ZVOFXDocument> ZVOFXDocument::documentWithData(const QByteArray& data, const QString& charset,
                                                             bool declarationGoverns)
{
    if (find(data, '<', 0) < 0)
        return std::nullopt;
    // Offsets and element numbers are 32 bits wide; no statement comes near.
    if (data.size() > std::numeric_limits<int>::max()) {
        qCWarning(lcZVImport) << "An OFX statement of" << data.size() << "bytes is too large to read";
        return std::nullopt;
    }
    ZVOFXDocument document;
    document.data_ = data;
    const QString declared = declarationGoverns ? declaredCharset(data) : QString();
    document.prepareDecoding(declared.isEmpty() ? charset : declared);
    document.read();
    // root_ is set only by a matched end tag, so data in which no aggregate is closed gives no
    // document.
    if (document.root_ == NoElement)
        return std::nullopt;
    return document;
}

// Mixes length, first, middle and last byte: "STMTTRN" gives 7*31 + 83*7 + 84*3 + 78 = 1128,
// modulo NameSlots. Names may share a slot; that costs a hash lookup but gives no wrong answer, as
// the slotted name is compared in full. Bytes go through uchar so that those from 0x80 up do not
// turn into huge values.
size_t ZVOFXDocument::nameSlot(QByteArrayView name)
{
    if (name.isEmpty())
        return 0;
    const auto at = [&name](qsizetype i) { return size_t(uchar(name[i])); };
    return (size_t(name.size()) * 31 + at(0) * 7 + at(name.size() / 2) * 3 + at(name.size() - 1)) % NameSlots;
}

// Unlike internName it adds nothing, so a stray end tag leaves no name behind.
int ZVOFXDocument::knownName(QByteArrayView name) const
{
    const int slotted = nameSlots_[nameSlot(name)];
    if (slotted != NoElement && sameName(names_[size_t(slotted)], name))
        return slotted;
    const auto found = nameIDs_.constFind(name);
    return found != nameIDs_.cend() ? *found : NoElement;
}

int ZVOFXDocument::internName(QByteArrayView name)
{
    int& slot = nameSlots_[nameSlot(name)];
    if (slot != NoElement && sameName(names_[size_t(slot)], name))
        return slot;
    const auto found = nameIDs_.constFind(name);
    if (found != nameIDs_.cend()) {
        slot = *found;
        return slot;
    }
    // The number is the index in names_, so names_, nameIDs_ and the slot have to be updated
    // together.
    const int ID = int(names_.size());
    names_.push_back(name);
    nameIDs_.insert(name, ID);
    slot = ID;
    return ID;
}

int ZVOFXDocument::appendElement(Open& parent, int name, qsizetype textStart, qsizetype textLength)
{
    const int index = int(elements_.size());
    elements_.push_back({quint32(textStart), quint32(textLength), NoElement, quint32(name)});
    // Appended while its parent is the innermost open element: the first child is the parent's next.
    if (parent.lastChild == NoElement)
        elements_[size_t(parent.element)].setHasChildren(true);
    else
        elements_[size_t(parent.lastChild)].next = index;
    parent.lastChild = index;
    return index;
}

// An open element whose end tag did not come before its parent's: it is the
// parent's last child, so its children simply follow it there.
void ZVOFXDocument::collapse(const Open& element, Open& parent)
{
    // If STMTTRN holds an empty, unclosed MEMO followed by NAME, NAME was filed under MEMO. Here
    // MEMO, say element 5, gets next = 6 and gives up its children, so both become children of
    // STMTTRN. As the last child it had no next yet, so no link is lost.
    Element& open = elements_[size_t(element.element)];
    if (!open.hasChildren())
        return;
    open.next = element.element + 1;
    open.setHasChildren(false);
    // What is appended next must link behind the last child moved up, not behind this element.
    parent.lastChild = element.lastChild;
}

void ZVOFXDocument::read()
{
    const char* bytes = data_.constData();
    const qsizetype size = data_.size();
    // Grown as elements are read: room for one per "<" would let a run of "<"
    // take sixteen times its size. A statement's leaves take 16 bytes or more.
    elements_.reserve(size_t(size / 16) + 1);
    nameSlots_.fill(NoElement);
    // Element 0 holds what is attached to no aggregate.
    elements_.push_back({0, 0, NoElement, quint32(internName({}))});
    std::vector<Open> open{Open{0}};
    // Open elements per name number. An end tag with no open partner, such as that of a leaf in
    // XML form, can be passed over without searching the stack.
    std::vector<int> openCount;
    qsizetype position = find(data_, '<', 0);
    while (position >= 0) {
        const qsizetype close = findNear(bytes, size, '>', position + 1);
        if (close < 0)
            break;
        const qsizetype next = findNear(bytes, size, '<', close + 1);
        const QByteArrayView tag(bytes + position + 1, close - position - 1);
        // A "<>" names nothing, and element 0 bears the empty name.
        const bool ignored = tag.isEmpty() || (tag.size() >= 2 && tag.front() == '?' && tag.back() == '?');
        if (!ignored && tag.front() == '/') {
            const int found = knownName(tag.sliced(1));
            // openCount grows only when an element is opened, so a leaf's name can lie beyond its
            // end. A count above 0 guarantees that the loop below meets the name before it reaches
            // element 0, which is never counted and must stay on the stack.
            if (found != NoElement && size_t(found) < openCount.size() && openCount[size_t(found)] > 0) {
                while (elements_[size_t(open.back().element)].name() != found) {
                    const Open element = open.back();
                    open.pop_back();
                    --openCount[size_t(elements_[size_t(element.element)].name())];
                    collapse(element, open.back());
                }
                const int aggregate = open.back().element;
                open.pop_back();
                --openCount[size_t(found)];
                // An outer element closes after its inner ones but has the lower index: STMTTRN at
                // 9 sets root_ to 9, then OFX at 1 lowers it to 1. If the data stops before OFX is
                // closed, the lowest closed aggregate remains the root.
                if (root_ == NoElement || aggregate < root_)
                    root_ = aggregate;
            }
        } else if (!ignored) {
            qsizetype start = close + 1;
            qsizetype end = next < 0 ? size : next;
            while (start < end && isSpace(bytes[start]))
                ++start;
            while (end > start && isSpace(bytes[end - 1]))
                --end;
            const qsizetype length = end - start;
            const int name = internName(tag);
            const int element = appendElement(open.back(), name, start, length);
            // Without text, or with white space only, the element is taken for an aggregate and
            // opened; with text it is a leaf and needs no end tag. open also counts element 0, so
            // MaximumDepth elements can be open above it. A deeper one stays childless, and what
            // follows goes to the deepest open one.
            if (length == 0 && open.size() <= size_t(MaximumDepth)) {
                open.push_back(Open{element});
                if (openCount.size() <= size_t(name))
                    openCount.resize(size_t(name) + 1, 0);
                ++openCount[size_t(name)];
            }
        }
        position = next;
    }
    while (open.size() > 1) {
        const Open element = open.back();
        open.pop_back();
        collapse(element, open.back());
    }
    nameTexts_.resize(names_.size());
}

QByteArrayView ZVOFXDocument::name(int element) const
{
    return names_[size_t(elements_[size_t(element)].name())];
}

// Converts a name on first use and writes it to the shared cache although the method is const, so
// calls from several threads on one document need a lock.
const QString& ZVOFXDocument::nameText(int element) const
{
    QString& text = nameTexts_[size_t(elements_[size_t(element)].name())];
    if (text.isNull())
        text = QString::fromLatin1(name(element));
    return text;
}

// The name is looked up once and then compared by number, so a name that does not occur in the
// statement returns without walking the children. The first match wins.
int ZVOFXDocument::childNamed(int element, QByteArrayView name) const
{
    const auto found = nameIDs_.constFind(name);
    if (element == NoElement || found == nameIDs_.cend())
        return NoElement;
    for (int child = firstChild(element); child != NoElement; child = nextSibling(child)) {
        if (elements_[size_t(child)].name() == *found)
            return child;
    }
    return NoElement;
}

// "A/B" takes child A with start 0, then B with start 2, and ends with start at 4, beyond the size
// of 3. An empty step, from an empty path or a trailing slash, asks for the empty name, which no
// child bears, and gives NoElement.
int ZVOFXDocument::elementAtPath(int element, QByteArrayView path) const
{
    qsizetype start = 0;
    while (element != NoElement && start <= path.size()) {
        qsizetype slash = path.indexOf('/', start);
        if (slash < 0)
            slash = path.size();
        element = childNamed(element, path.sliced(start, slash - start));
        start = slash + 1;
    }
    return element;
}

// Tells whether no byte other than 0x26 decodes to "&"; only then can a search of the raw bytes
// rule out entities. singleByte_ must be filled first.
void ZVOFXDocument::noteAmpersandBytes()
{
    // An EBCDIC page writes "&" as 0x50.
    ampersandIsASCII_ = true;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != '&' && singleByte_[size_t(byte)] == u'&')
            ampersandIsASCII_ = false;
    }
}

void ZVOFXDocument::prepareDecoding(const QString& charset)
{
    charset_ = charset.isEmpty() ? QStringLiteral("UTF-8") : charset;
    const QString upper = charset_.toUpper();
    if (upper == u"UTF-8" || upper == u"UTF8" || upper == u"US-ASCII" || upper == u"ASCII" || upper == u"USASCII") {
        decoding_ = Decoding::UTF8;
        return;
    }
    // A single-byte charset decodes through a table made once; anything else per leaf.
    QByteArray all(256, '\0');
    for (int byte = 0; byte < 256; ++byte)
        all[byte] = char(byte);
    const std::optional<QString> decoded = QBStringFromDataInCharset(all, charset_);
    // Exactly 256 units back from all 256 bytes are taken to mean one unit per byte, in byte
    // order.
    if (decoded && decoded->size() == 256) {
        decoding_ = Decoding::SingleByte;
        for (int byte = 0; byte < 256; ++byte)
            singleByte_[size_t(byte)] = decoded->at(byte).unicode();
        noteAmpersandBytes();
        return;
    }
    // Single-byte charsets with holes (windows-1252 has five) decode byte by byte.
    bool singleByte = true;
    // Holes become U+FFFD. A byte from 0x80 up may fail to decode, but a failure in the ASCII
    // half, or a byte that yields two units, rules the table out.
    for (int byte = 0; byte < 256 && singleByte; ++byte) {
        const std::optional<QString> one = QBStringFromDataInCharset(QByteArray(1, char(byte)), charset_);
        if (one && one->size() == 1)
            singleByte_[size_t(byte)] = one->at(0).unicode();
        else if (one && one->isEmpty())
            singleByte_[size_t(byte)] = u'\uFFFD';
        else if (!one && byte >= 0x80)
            singleByte_[size_t(byte)] = u'\uFFFD';
        else
            singleByte = false;
    }
    if (singleByte) {
        decoding_ = Decoding::SingleByte;
        noteAmpersandBytes();
        return;
    }
    if (QBStringFromDataInCharset(QByteArray("a"), charset_)) {
        decoding_ = Decoding::Other;
        return;
    }
    qCWarning(lcZVImport) << "OFX charset" << charset_ << "is unknown: texts read as UTF-8";
    charset_ = QStringLiteral("UTF-8");
    decoding_ = Decoding::UTF8;
}

QString ZVOFXDocument::decode(QByteArrayView bytes) const
{
    QString text;
    switch (decoding_) {
    case Decoding::UTF8:
        text = QString::fromUtf8(bytes);
        break;
    case Decoding::SingleByte: {
        text = QString(bytes.size(), Qt::Uninitialized);
        QChar* out = text.data();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[i] = QChar(singleByte_[uchar(bytes[i])]);
        break;
    }
    case Decoding::Other:
        // A leaf that does not decode is read as Latin-1, which accepts any byte.
        text = QBStringFromDataInCharset(bytes.toByteArray(), charset_).value_or(QString::fromLatin1(bytes));
        break;
    }
    // Most leaves hold no "&": their bytes say so without a look at the text.
    const bool mayHoldEntities = decoding_ == Decoding::Other || !ampersandIsASCII_
                                 || std::memchr(bytes.data(), '&', size_t(bytes.size())) != nullptr;
    return mayHoldEntities && text.contains(u'&') ? ZVOFX::decodeEntities(text) : text;
}

QString ZVOFXDocument::text(int element) const
{
    const Element& e = elements_[size_t(element)];
    if (e.textLength == 0)
        return {};
    return decode(QByteArrayView(data_.constData() + e.textStart, e.textLength));
}

// Returns buffer itself, so the next call with the same buffer overwrites the text. A loop over
// many leaves can thus reuse one block; texts that are not plain go through the other overload.
const QString& ZVOFXDocument::text(int element, QString& buffer) const
{
    const QByteArrayView bytes = plainTextBytes(element);
    if (bytes.isEmpty()) {
        buffer = text(element);
        return buffer;
    }
    // Shrinking or growing within its room keeps the buffer's block.
    buffer.resize(bytes.size());
    writePlainText(bytes, buffer.data());
    return buffer;
}

// Gives a leaf's bytes if each stands for exactly one unit and none can begin an entity. "-12.50"
// qualifies, 6 bytes for 6 units; "A&amp;B" does not, nor does UTF-8 with an accented letter. An
// empty view means either not plain or no text, so callers have to turn to text().
QByteArrayView ZVOFXDocument::plainTextBytes(int element) const
{
    const Element& e = elements_[size_t(element)];
    const QByteArrayView bytes(data_.constData() + e.textStart, e.textLength);
    // UTF-8 bytes that are all ASCII are their own units.
    const auto ascii = [bytes] {
        return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
    };
    const bool singleByte = decoding_ == Decoding::SingleByte;
    const bool plain = (singleByte || decoding_ == Decoding::UTF8) && ampersandIsASCII_ && !bytes.isEmpty()
                       && std::memchr(bytes.data(), '&', size_t(bytes.size())) == nullptr && (singleByte || ascii());
    return plain ? bytes : QByteArrayView();
}

// Expects bytes from plainTextBytes and room for bytes.size() units at out; no terminating zero is
// written.
void ZVOFXDocument::writePlainText(QByteArrayView bytes, QChar* out) const
{
    if (decoding_ == Decoding::SingleByte) {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[i] = QChar(singleByte_[uchar(bytes[i])]);
    } else {
        for (qsizetype i = 0; i < bytes.size(); ++i)
            out[i] = QChar(uchar(bytes[i]));
    }
}

std::unique_ptr<QBXMLNode> ZVOFXDocument::nodeTree() const
{
    if (root_ == NoElement)
        return nullptr;
    auto root = std::make_unique<QBXMLNode>(nameText(root_));
    // A work list instead of recursion, so deep nesting uses no call stack. The tree owns the
    // nodes pointed to. All children of a node are added in one run, which keeps document order
    // although the last child's subtree is filled first.
    std::vector<std::pair<int, QBXMLNode*>> pending{{root_, root.get()}};
    while (!pending.empty()) {
        const auto [element, node] = pending.back();
        pending.pop_back();
        for (int child = firstChild(element); child != NoElement; child = nextSibling(child)) {
            QBXMLNode* made = node->addChild(std::make_unique<QBXMLNode>(nameText(child)));
            if (hasText(child))
                made->setText(text(child));
            pending.emplace_back(child, made);
        }
    }
    return root;
}

namespace ZVOFX {

// Works in one pass and does not decode its own output: "&amp;lt;" becomes "&lt;" and stays so.
QString decodeEntities(const QString& text)
{
    QString decoded;
    decoded.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // Only as far as the longest reference ("&#x10FFFF;" and leading zeros):
        // a text of many "&" and no ";" would cost its square.
        const qsizetype window = std::min<qsizetype>(13, text.size() - i);
        const qsizetype semicolon = c == u'&' ? QStringView(text).sliced(i, window).indexOf(u';') : -1;
        if (semicolon < 0) {
            decoded.append(c);
            ++i;
            continue;
        }
        // semicolon counts from i: for "&amp;" it is 4, so 3 characters from i + 1 give "amp".
        const QStringView entity = QStringView(text).sliced(i + 1, semicolon - 1);
        char32_t code = 0;
        bool known = true;
        if (entity == u"amp")
            code = u'&';
        else if (entity == u"lt")
            code = u'<';
        else if (entity == u"gt")
            code = u'>';
        else if (entity == u"quot")
            code = u'"';
        else if (entity == u"apos")
            code = u'\'';
        else if (entity.startsWith(u'#') && entity.size() > 1) {
            bool ok = false;
            const bool hex = entity.at(1) == u'x' || entity.at(1) == u'X';
            const uint value = entity.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, surrogates and values above 0x10FFFF are not characters; such references stay
            // in the text as written.
            known = ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
            code = char32_t(value);
        } else {
            known = false;
        }
        if (!known) {
            // Only the "&" is copied, so that a reference further on is still found: in "&x&amp;"
            // the first try reads "x&amp" and fails, and the later "&amp;" is decoded.
            decoded.append(c);
            ++i;
            continue;
        }
        decoded.append(QString::fromUcs4(&code, 1));
        i += semicolon + 1;
    }
    return decoded;
}

} // namespace ZVOFX
