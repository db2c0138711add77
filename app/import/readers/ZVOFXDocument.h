#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QBXMLNode;

// The element tree of an OFX statement in either published form (SGML 1.x
// with unclosed leaves, XML 2.x with end tags everywhere), read in one pass
// over the bytes: tags are ASCII in every OFX charset, so only leaf texts are
// decoded, and only when asked for.
//
// An element without text stays provisional on a stack of open elements until
// its own end tag makes it an aggregate, or the end tag of an enclosing
// aggregate makes it an empty leaf whose children become its following
// siblings. So an empty SGML leaf never swallows the elements up to a
// same-named end tag further on. Stray end tags and "<?...?>" tags are ignored;
// names compare exactly. The root is the first element, in document order,
// that became an aggregate.
class ZVOFXDocument {
public:
    static constexpr int MaximumDepth = 256;
    static constexpr int NoElement = -1;

    // None when the bytes hold no "<" or no aggregate, or 2 GiB or more. The charset decodes leaf
    // texts: the one the file declares (SGML header CHARSET and ENCODING, XML
    // declaration), else charset; with declarationGoverns false, charset always.
    static std::optional<ZVOFXDocument> documentWithData(const QByteArray& data, const QString& charset,
                                                         bool declarationGoverns = true);

    // The charset the header or XML declaration names; empty when none.
    static QString declaredCharset(const QByteArray& data);

    int root() const { return root_; }
    QByteArrayView name(int element) const;
    // The element's interned name, from 0 up to nameCount().
    int nameID(int element) const { return elements_[size_t(element)].name(); }
    int nameCount() const { return int(names_.size()); }
    bool hasText(int element) const { return elements_[size_t(element)].textLength > 0; }
    // The leaf text's length in bytes, at least its decoded length in the charsets that read
    // one character from one byte or more.
    qsizetype textBytes(int element) const { return qsizetype(elements_[size_t(element)].textLength); }
    // The leaf text decoded, entities resolved; empty for an aggregate.
    QString text(int element) const;
    // text(element), written into buffer where its bytes decode one unit a byte with no
    // entity in them, so that a reader copying each text out keeps one allocation for all;
    // the result is buffer or a text of its own. Valid until the next call with buffer.
    const QString& text(int element, QString& buffer) const;
    // The leaf's bytes when each decodes to one unit and none begins an entity, so that
    // writePlainText puts its text wherever the reader keeps it; empty for any other leaf.
    QByteArrayView plainTextBytes(int element) const;
    // The units of plain text bytes (from plainTextBytes), one for each byte.
    void writePlainText(QByteArrayView bytes, QChar* out) const;
    // Elements are kept in document order: a first child follows its parent.
    int firstChild(int element) const { return elements_[size_t(element)].hasChildren() ? element + 1 : NoElement; }
    int nextSibling(int element) const { return elements_[size_t(element)].next; }
    // The first child of that name; NoElement when none.
    int childNamed(int element, QByteArrayView name) const;
    // Through the first child of each "/"-separated name.
    int elementAtPath(int element, QByteArrayView path) const;
    // The element name as text, shared between calls for the same name.
    const QString& nameText(int element) const;
    const QString& charset() const { return charset_; }

    // The same tree as QBXMLNode elements (name, text, children).
    std::unique_ptr<QBXMLNode> nodeTree() const;

private:
    // 16 bytes an element: statements hold hundreds of thousands.
    struct Element {
        quint32 textStart = 0;
        quint32 textLength = 0;
        qint32 next = NoElement;
        quint32 nameAndChildren = 0; // the name's ID, and the top bit when it has children

        static constexpr quint32 ChildrenBit = 0x80000000U;
        int name() const { return int(nameAndChildren & ~ChildrenBit); }
        bool hasChildren() const { return (nameAndChildren & ChildrenBit) != 0; }
        void setHasChildren(bool has) { nameAndChildren = has ? nameAndChildren | ChildrenBit : nameAndChildren & ~ChildrenBit; }
    };
    // An element that may still receive children, with its last child.
    struct Open {
        int element;
        int lastChild = NoElement;
    };

    void read();
    int internName(QByteArrayView name);
    // The name's ID when it was met already, else NoElement.
    int knownName(QByteArrayView name) const;
    static size_t nameSlot(QByteArrayView name);
    int appendElement(Open& parent, int name, qsizetype textStart, qsizetype textLength);
    void collapse(const Open& element, Open& parent);
    void prepareDecoding(const QString& charset);
    void noteAmpersandBytes();
    QString decode(QByteArrayView bytes) const;

    QByteArray data_;
    std::vector<Element> elements_;
    QHash<QByteArrayView, int> nameIDs_;
    std::vector<QByteArrayView> names_;
    // A statement uses a few dozen names over and over: a name is looked for
    // in this small table before the hash (NoElement: a slot still free).
    static constexpr size_t NameSlots = 256;
    static constexpr std::array<int, NameSlots> freeSlots()
    {
        std::array<int, NameSlots> table{};
        table.fill(NoElement);
        return table;
    }
    std::array<int, NameSlots> nameSlots_ = freeSlots();
    mutable std::vector<QString> nameTexts_;
    int root_ = NoElement;
    QString charset_;
    enum class Decoding { UTF8, SingleByte, Other } decoding_ = Decoding::UTF8;
    std::array<char16_t, 256> singleByte_{};
    // Whether "&" comes only from the byte 0x26, so that a leaf without that byte has no entity.
    bool ampersandIsASCII_ = true;
};

namespace ZVOFX {
// Leaf text with the five XML entities and numeric character references
// decoded; unknown or malformed references stay as written.
QString decodeEntities(const QString& text);
} // namespace ZVOFX
