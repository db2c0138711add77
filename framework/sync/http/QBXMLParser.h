#pragma once

#include "platform/QBError.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QBXMLNode;

// Builds a QBXMLNode tree from XML events (libxml2's SAX interface, names as written
// with their prefixes). An element's text is the character data after its last child
// element, trimmed, with every tab removed: "x<c>y</c>z" gives "z" (unlike
// QBXMLNode::nodeWithNode, which joins the trimmed pieces). The result is a nameless
// root whose only child is the document element.
class QBXMLParser {
public:
    inline static const QString QBXMLParserErrorDomain = QStringLiteral("QBXMLParserErrorDomain");

    static std::unique_ptr<QBXMLNode> rootNodeFromData(const QByteArray& data, QBError* error = nullptr);

    QBXMLParser();
    ~QBXMLParser();
    // Null with the error (line and message) when the bytes are not well-formed XML.
    std::unique_ptr<QBXMLNode> parseData(const QByteArray& data, QBError* error = nullptr);

    // The event parser's calls.
    void didStartElement(const QString& elementName, const QMap<QString, QString>& attributes);
    void foundCharacters(const QString& characters);
    void didEndElement(const QString& elementName);

    QBXMLNode* currentElement() const { return currentElement_; }
    const QString& currentText() const { return currentText_; }

private:
    std::unique_ptr<QBXMLNode> root_;
    QBXMLNode* currentElement_ = nullptr;
    QString currentText_;
    int depth_ = 0;
    int skippedDepth_ = 0;
};
