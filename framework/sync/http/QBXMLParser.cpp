/*
 * Drives libxml2's event parser over a byte array and turns its events into a QBXMLNode tree. The
 * free functions are the callbacks libxml2 calls: they convert its strings and pass them to the
 * QBXMLParser found through the context's _private pointer. currentElement_ moves down on a start
 * and back up on an end, while currentText_ gathers the text in between. parseData() resets this
 * state before each parse and moves the finished root out at the end.
 */
#include "sync/http/QBXMLParser.h"

#include "sync/http/QBNetworkLogging.h"
#include "sync/http/QBXMLNode.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>

namespace {

QString fromXML(const xmlChar* text, int length = -1)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text), length);
}

QBXMLParser* parserOf(void* context)
{
    return static_cast<QBXMLParser*>(static_cast<xmlParserCtxt*>(context)->_private);
}

void startElement(void* context, const xmlChar* name, const xmlChar** attributes)
{
    QMap<QString, QString> map;
    // libxml2 passes names and values alternately, ended by a null name, or a null array when the
    // element has no attributes. A missing value is stored as an empty string, not a null one, so
    // attributeNamed() can still tell it from an absent attribute.
    for (const xmlChar** pair = attributes; pair && pair[0]; pair += 2)
        map.insert(fromXML(pair[0]), pair[1] ? fromXML(pair[1]) : QStringLiteral(""));
    parserOf(context)->didStartElement(fromXML(name), map);
}

void endElement(void* context, const xmlChar* name)
{
    parserOf(context)->didEndElement(fromXML(name));
}

void characters(void* context, const xmlChar* text, int length)
{
    parserOf(context)->foundCharacters(fromXML(text, length));
}

void quiet(void*, const char*, ...) {}

} // namespace

std::unique_ptr<QBXMLNode> QBXMLParser::rootNodeFromData(const QByteArray& data, QBError* error)
{
    QBXMLParser parser;
    return parser.parseData(data, error);
}

QBXMLParser::QBXMLParser() = default;
QBXMLParser::~QBXMLParser() = default;

std::unique_ptr<QBXMLNode> QBXMLParser::parseData(const QByteArray& data, QBError* error)
{
    xmlInitParser();
    root_ = std::make_unique<QBXMLNode>();
    currentElement_ = root_.get();
    currentText_.clear();
    depth_ = 0;
    skippedDepth_ = 0;
    if (data.isEmpty() || data.size() > INT_MAX) {
        QBError::set(error, QBXMLParserErrorDomain, 1, QStringLiteral("No XML to read"));
        return nullptr;
    }

    xmlParserCtxt* context = xmlCreateMemoryParserCtxt(data.constData(), int(data.size()));
    if (!context) {
        QBError::set(error, QBXMLParserErrorDomain, 1, QStringLiteral("Cannot read XML"));
        return nullptr;
    }
    // Only the events this parser needs: no tree, no entity declarations, no network.
    std::memset(context->sax, 0, sizeof(xmlSAXHandler));
    context->sax->startElement = startElement;
    context->sax->endElement = endElement;
    context->sax->characters = characters;
    context->sax->cdataBlock = characters;
    context->sax->warning = quiet;
    context->sax->error = quiet;
    context->sax->fatalError = quiet;
    context->sax->initialized = 1;
    context->_private = this;
    context->userData = context;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);

    xmlParseDocument(context);
    const bool wellFormed = context->wellFormed != 0;
    const xmlError* last = xmlCtxtGetLastError(context);
    // The message belongs to the context, so it is copied before the context is freed.
    const QString message = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                                  : QStringLiteral("Malformed XML");
    const int line = last ? last->line : 0;
    xmlFreeParserCtxt(context);

    currentElement_ = nullptr;
    if (!wellFormed || root_->children().empty()) {
        root_.reset();
        QBError::set(error, QBXMLParserErrorDomain, 2, QStringLiteral("Line %1: %2").arg(line).arg(message),
                     {{QStringLiteral("line"), line}});
        return nullptr;
    }
    return std::move(root_);
}

void QBXMLParser::didStartElement(const QString& elementName, const QMap<QString, QString>& attributes)
{
    // depth_ counts the open elements that are kept, skippedDepth_ those open inside a dropped
    // subtree. With 256 elements open, a further start takes skippedDepth_ to 1 and logs; a child
    // of that element takes it to 2 silently, and the two ends bring it back to 0.
    if (skippedDepth_ > 0 || depth_ >= QBXMLNode::QBXMLMaximumDepth) {
        if (skippedDepth_++ == 0)
            qCWarning(lcQBNetwork) << "XML deeper than" << QBXMLNode::QBXMLMaximumDepth << "levels: subtree dropped";
        return;
    }
    ++depth_;
    currentElement_ = currentElement_->addChild(std::make_unique<QBXMLNode>(elementName, attributes));
    currentText_.clear();
}

void QBXMLParser::foundCharacters(const QString& characters)
{
    if (skippedDepth_ == 0)
        currentText_ += characters;
}

void QBXMLParser::didEndElement(const QString&)
{
    // Ends inside a dropped subtree only count down: currentElement_ and currentText_ stay as they
    // were when it began.
    if (skippedDepth_ > 0) {
        --skippedDepth_;
        return;
    }
    --depth_;
    currentElement_->setText(currentText_.trimmed().remove(u'\t'));
    currentElement_ = currentElement_->parent();
    currentText_.clear();
}
