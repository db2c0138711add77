#include "sync/http/QBXMLDocument.h"

#include "sync/http/QBXMLNode.h"
#include "sync/http/QBXMLParser.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<QBXMLDocument> xml(const QByteArray& text)
{
    return QBXMLDocument::documentWithXMLData(text);
}

// Same names, texts (trimmed as a reader gives them), attributes and order.
void expectSameTree(const QBXMLNode& one, const QBXMLNode& other)
{
    EXPECT_EQ(one.name(), other.name());
    EXPECT_EQ(one.text().isEmpty() ? QString() : one.text(), other.text().isEmpty() ? QString() : other.text());
    EXPECT_EQ(one.attributes(), other.attributes());
    ASSERT_EQ(one.children().size(), other.children().size()) << one.name().toStdString();
    for (size_t index = 0; index < one.children().size(); ++index)
        expectSameTree(*one.children()[index], *other.children()[index]);
}

TEST(QBXMLDocumentTest, DefaultNamespacesAreRemovedSoThatPlainNamesMatch)
{
    auto document = xml(R"(<feed xmlns="urn:x" xmlns:p="urn:p"><item id="1">a</item><p:item>b</p:item>)"
                        R"(<item id="2">c</item></feed>)");
    ASSERT_TRUE(document);
    auto items = document->nodesForXPath(QStringLiteral("//item"));
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[1]->attributeNamed(QStringLiteral("id")), QStringLiteral("2"));
    EXPECT_FALSE(document->nodesForXPath(QStringLiteral("//p:item")).has_value()); // no prefix is registered

    auto attributes = document->nodesForXPath(QStringLiteral("//item/@id"));
    ASSERT_EQ(attributes->size(), 2u);
    EXPECT_EQ((*attributes)[0]->name(), QStringLiteral("id"));
    EXPECT_EQ((*attributes)[0]->text(), QStringLiteral("1"));

    for (const QString& broken : {QStringLiteral("//item["), QStringLiteral("count(//item)"), QStringLiteral("")})
        EXPECT_FALSE(document->nodesForXPath(broken).has_value()) << broken.toStdString();
}

TEST(QBXMLDocumentTest, RelativeExpressionsSeeOnlyTheContextElement)
{
    auto document = xml("<r><t><v>1</v></t><t><v>2</v><v>3</v></t></r>");
    auto transactions = document->nodesForXPath(QStringLiteral("//t"));
    ASSERT_EQ(transactions->size(), 2u);
    QBXMLNode& second = *(*transactions)[1];
    EXPECT_EQ(second.nodePath(), QStringLiteral("/t"));
    auto values = document->nodesForXPath(QStringLiteral(".//v"), second.node());
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ((*values)[0]->text(), QStringLiteral("2"));
    // The trees outlive their document.
    document.reset();
    EXPECT_EQ(second.childNodes().size(), 2);
    EXPECT_EQ((*values)[1]->text(), QStringLiteral("3"));
    EXPECT_TRUE(QBXMLNode().nodePath().isNull());
}

TEST(QBXMLDocumentTest, TextJoinsTrimmedPiecesWhileTheParserKeepsOnlyTheLastOne)
{
    const QByteArray text = "<r><a>  12,50  </a><b>   </b><m>x <c>y</c> z</m><k>\thel\tlo </k></r>";
    auto root = xml(text)->rootNode();
    EXPECT_EQ(root->valueForPath(QStringLiteral("a")), QStringLiteral("12,50"));
    EXPECT_EQ(root->valueForPath(QStringLiteral("b")), QStringLiteral(""));
    EXPECT_EQ(root->valueForPath(QStringLiteral("m")), QStringLiteral("xz"));
    // Comments and CDATA add their text; a processing instruction cuts the text in pieces.
    EXPECT_EQ(xml("<n> a <!-- c --> b <![CDATA[ c ]]> d<?p?>e</n>")->rootNode()->text(), QStringLiteral("acbcde"));
    EXPECT_EQ(xml("<n>" + QByteArray("x<?p?>").repeated(5000) + "</n>")->rootNode()->text(), QString(5000, u'x'));

    auto parsed = QBXMLParser::rootNodeFromData(text);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->name().isEmpty());
    ASSERT_EQ(parsed->children().size(), 1u);
    QBXMLNode* r = parsed->childNamed(QStringLiteral("r"));
    EXPECT_EQ(r->parent(), parsed.get());
    EXPECT_EQ(r->valueForPath(QStringLiteral("m")), QStringLiteral("z"));
    EXPECT_EQ(r->valueForPath(QStringLiteral("k")), QStringLiteral("hello"));

    auto withAttribute = QBXMLParser::rootNodeFromData("<r><a k=\"v\"> hello\t </a></r>");
    QBXMLNode* a = withAttribute->nodeWithPath(QStringLiteral("r/a"), false);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->attributeNamed(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(a->text(), QStringLiteral("hello"));
}

TEST(QBXMLDocumentTest, MalformedOrEmptyInputGivesNothing)
{
    for (const QByteArray& bad : {QByteArray(), QByteArray("   "), QByteArray("no markup"), QByteArray("\xff\xfe\x00")}) {
        EXPECT_FALSE(QBXMLDocument::documentWithXMLData(bad));
        QBError error;
        EXPECT_FALSE(QBXMLParser::rootNodeFromData(bad, &error));
        EXPECT_EQ(error.domain(), QBXMLParser::QBXMLParserErrorDomain);
    }
    QBError error;
    EXPECT_FALSE(QBXMLParser::rootNodeFromData("<r><a></r>", &error));
    EXPECT_FALSE(error.message().isEmpty());
    // Recovery reads what it can.
    auto recovered = xml("<r><a>1</a><b>2</r>");
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->rootNode()->valueForPath(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_FALSE(QBXMLDocument::documentWithHTMLData(QByteArray()));
}

TEST(QBXMLDocumentTest, OutsideXMLReachesNoEntityNorNetwork)
{
    const QByteArray withEntities = R"(<?xml version="1.0"?>
<!DOCTYPE r [<!ENTITY secret SYSTEM "file:///etc/hostname"><!ENTITY a "aaaaaaaaaa">
<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>
<r><s>&secret;</s><c>&c;</c></r>)";
    auto document = xml(withEntities);
    ASSERT_TRUE(document);
    auto root = document->rootNode();
    EXPECT_TRUE(root->valueForPath(QStringLiteral("s")).isEmpty());
    EXPECT_LT(root->valueForPath(QStringLiteral("c")).size(), 1000);
    // The event parser refuses entities it has no declaration handler for.
    EXPECT_FALSE(QBXMLParser::rootNodeFromData(withEntities));
}

TEST(QBXMLDocumentTest, DeepTreesAreCutAtTheBound)
{
    QByteArray deep;
    for (int level = 0; level < 1000; ++level)
        deep += "<d>";
    deep += "x";
    for (int level = 0; level < 1000; ++level)
        deep += "</d>";
    auto html = QBXMLDocument::documentWithHTMLData("<html><body>" + deep + "</body></html>");
    ASSERT_TRUE(html);
    auto root = html->rootNode();
    int depth = 0;
    for (QBXMLNode* node = root.get(); !node->children().empty(); node = node->children().front().get())
        ++depth;
    EXPECT_LT(depth, QBXMLNode::QBXMLMaximumDepth);
    // XML that deep is refused by the parsers' own depth limit.
    EXPECT_FALSE(QBXMLParser::rootNodeFromData(deep));
    if (auto document = QBXMLDocument::documentWithXMLData(deep)) {
        EXPECT_TRUE(document->rootNode());
    }
}

TEST(QBXMLDocumentTest, HTMLIsReadQuietlyWithLowerCaseNames)
{
    auto document = QBXMLDocument::documentWithHTMLData(
        "<HTML><BODY><TABLE><TR><TD CLASS=price>12.5<TD>x</TABLE><p>unclosed</BODY>");
    ASSERT_TRUE(document);
    auto cells = document->nodesForXPath(QStringLiteral("//td[@class='price']"));
    ASSERT_EQ(cells->size(), 1u);
    EXPECT_EQ((*cells)[0]->text(), QStringLiteral("12.5"));
}

TEST(QBXMLNodeTest, PathsFindCreateAndSetValues)
{
    QBXMLNode root(QStringLiteral("root"));
    root.setValue(QStringLiteral("one"), QStringLiteral("A/B"));
    root.setValue(QStringLiteral("two"), QStringLiteral("A/B"));
    EXPECT_EQ(root.children().size(), 1u);
    EXPECT_EQ(root.childNamed(QStringLiteral("A"))->childrenNamed(QStringLiteral("B")).size(), 1);
    EXPECT_EQ(root.valueForPath(QStringLiteral("A/B")), QStringLiteral("two"));
    root.setValue(QStringLiteral("x"), QStringLiteral("A/B/@id"));
    EXPECT_EQ(root.valueForPath(QStringLiteral("A/B/@id")), QStringLiteral("x"));
    EXPECT_TRUE(root.valueForPath(QStringLiteral("A/X")).isNull());
    EXPECT_TRUE(root.valueForPath(QString()).isNull());
    root.setValue(QStringLiteral("t"), QStringLiteral("C/@type"));
    EXPECT_EQ(root.childNamed(QStringLiteral("C"))->attributeNamed(QStringLiteral("type")), QStringLiteral("t"));
    root.setValue(QString(), QStringLiteral("C/@type"));
    EXPECT_TRUE(root.childNamed(QStringLiteral("C"))->attributes().isEmpty());

    root.addNodeWithPath(QStringLiteral("D/E"));
    root.addNodeWithPath(QStringLiteral("D/E"));
    EXPECT_EQ(root.childNamed(QStringLiteral("D"))->childrenNamed(QStringLiteral("E")).size(), 2);
    EXPECT_EQ(root.nodeWithPath(QStringLiteral("/D//E/"), false)->name(), QStringLiteral("E"));

    // Created under its valid-tag form, so never found again by the written name.
    root.setValue(QStringLiteral("1"), QStringLiteral("my field"));
    root.setValue(QStringLiteral("2"), QStringLiteral("my field"));
    EXPECT_EQ(root.childrenNamed(QStringLiteral("my_field")).size(), 2);
}

TEST(QBXMLNodeTest, ChildrenKnowTheirParentUntilTheyLeave)
{
    QBXMLNode root(QStringLiteral("r"));
    QBXMLNode* a = root.addChild(std::make_unique<QBXMLNode>(QStringLiteral("a")));
    EXPECT_EQ(a->parent(), &root);
    std::unique_ptr<QBXMLNode> removed = root.removeChild(a);
    EXPECT_EQ(removed->parent(), nullptr);
    QBXMLNode::Children replacement;
    replacement.push_back(std::move(removed));
    replacement.push_back(std::make_unique<QBXMLNode>(QStringLiteral("b")));
    EXPECT_TRUE(root.setChildren(std::move(replacement)).empty());
    for (const auto& child : root.children())
        EXPECT_EQ(child->parent(), &root);
    QBXMLNode::Children old = root.setChildren({});
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[0]->parent(), nullptr);
}

TEST(QBXMLNodeTest, WalkVisitsDepthFirstWithRelativePathsAndStops)
{
    QBXMLNode root(QStringLiteral("r"));
    root.addNodeWithPath(QStringLiteral("a/c"));
    root.addNodeWithPath(QStringLiteral("b"));
    QStringList visited;
    root.enumerateAllChildrenUsingBlock([&](QBXMLNode*, const QString& path, bool&) { visited.append(path); });
    EXPECT_EQ(visited, (QStringList{QStringLiteral("a"), QStringLiteral("a/c"), QStringLiteral("b")}));
    visited.clear();
    root.enumerateAllChildrenUsingBlock([&](QBXMLNode*, const QString& path, bool& stop) {
        visited.append(path);
        stop = true;
    });
    EXPECT_EQ(visited, QStringList{QStringLiteral("a")});
}

TEST(QBXMLNodeTest, DescriptionIsIndentedXML)
{
    QBXMLNode r(QStringLiteral("r"), {{QStringLiteral("k"), QStringLiteral("v")}});
    r.addChild(std::make_unique<QBXMLNode>(QStringLiteral("c")))->setText(QStringLiteral("x"));
    EXPECT_EQ(r.description(), QStringLiteral("<r k=\"v\">\n\t<c><![CDATA[x]]></c>\n</r>"));
    EXPECT_EQ(QBXMLNode(QStringLiteral("e")).description(), QStringLiteral("<e/>"));
    r.setText(QStringLiteral("hidden"));
    EXPECT_FALSE(r.description().contains(QStringLiteral("hidden")));
}

TEST(QBXMLNodeTest, WrittenTreesReadBackUnchanged)
{
    QBXMLNode root(QStringLiteral("export"));
    root.attributes().insert(QStringLiteral("title"), QStringLiteral("Tom & \"Jerry\" <3 >"));
    root.attributes().insert(QStringLiteral("lines"), QStringLiteral("a\tb\nc"));
    root.setValue(QStringLiteral("ends with ]]> and ]]]]> inside"), QStringLiteral("note"));
    root.setValue(QStringLiteral("<b>bold</b> & more"), QStringLiteral("html"));
    root.setValue(QStringLiteral("bell\x07 gone"), QStringLiteral("control"));

    const QByteArray written = root.description().toUtf8();
    auto document = QBXMLDocument::documentWithXMLData(written);
    ASSERT_TRUE(document) << written.constData();
    auto read = document->rootNode();
    EXPECT_EQ(read->valueForPath(QStringLiteral("@title")), QStringLiteral("Tom & \"Jerry\" <3 >"));
    EXPECT_EQ(read->valueForPath(QStringLiteral("@lines")), QStringLiteral("a\tb\nc"));
    EXPECT_EQ(read->valueForPath(QStringLiteral("note")), QStringLiteral("ends with ]]> and ]]]]> inside"));
    EXPECT_EQ(read->valueForPath(QStringLiteral("html")), QStringLiteral("<b>bold</b> & more"));
    EXPECT_EQ(read->valueForPath(QStringLiteral("control")), QStringLiteral("bell gone"));
    QBError error;
    ASSERT_TRUE(QBXMLParser::rootNodeFromData(written, &error)) << error.message().toStdString();
}

TEST(QBXMLNodeTest, ArchiveKeepsTheTreeAndRefusesOtherClasses)
{
    QBXMLNode root(QStringLiteral("r"), {{QStringLiteral("k"), QStringLiteral("v")}});
    root.setValue(QStringLiteral("1"), QStringLiteral("a/b"));
    root.setValue(QStringLiteral("2"), QStringLiteral("a/c"));
    root.addNodeWithPath(QStringLiteral("d"));
    QBError error;
    const QByteArray archive = QBXMLNode::archivedData(root, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    std::unique_ptr<QBXMLNode> restored = QBXMLNode::nodeFromArchivedData(archive, &error);
    ASSERT_TRUE(restored) << error.message().toStdString();
    expectSameTree(root, *restored);
    QBXMLNode* a = restored->childNamed(QStringLiteral("a"));
    EXPECT_EQ(a->parent(), restored.get());
    EXPECT_EQ(a->childNamed(QStringLiteral("c"))->parent(), a);

    EXPECT_FALSE(QBXMLNode::nodeFromArchivedData("not an archive", &error));
    EXPECT_FALSE(QBXMLNode::nodeFromArchivedData(QBKeyedArchiver::archivedData(QStringLiteral("text")), &error));
}

} // namespace
