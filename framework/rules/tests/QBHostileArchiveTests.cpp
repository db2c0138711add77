/*
 * Checks that decoding a rule archive ends in a proper tree even when the links between its
 * conditions form a loop. Each test archives a small valid tree, opens the bytes with
 * ArchiveEditor, redirects one link in the object table, decodes the result through the document's
 * manager and walks what comes back. The editing works on the property list itself, since the
 * links are plain UIDs there and can name an object that the condition classes might refuse as a
 * child or parent.
 */
#include <QSet>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include "RulesTestSupport.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBRulesSupport.h"
#include "rules/QBStringParameter.h"

// Rule archives come from the pasteboard and from other documents: one that
// makes a list hold its own ancestor, or a parent chain loop, must decode to
// a tree, cut where it loops.
namespace {

// The archive's objects, edited in place.
class ArchiveEditor {
public:
    explicit ArchiveEditor(const QByteArray& data)
    {
        plist_from_bin(data.constData(), uint32_t(data.size()), &root_);
    }
    ~ArchiveEditor() { plist_free(root_); }
    // A copy would share root_, and both destructors would free the same tree.
    ArchiveEditor(const ArchiveEditor&) = delete;
    ArchiveEditor& operator=(const ArchiveEditor&) = delete;

    plist_t objects() const { return plist_dict_get_item(root_, "$objects"); }
    plist_t object(uint64_t uid) const { return plist_array_get_item(objects(), uint32_t(uid)); }
    // A missing node or one that is not a UID gives 0. In a keyed archive that is the index of the
    // "$null" placeholder, so a lookup with the result finds a string without entries and not some
    // unrelated object.
    static uint64_t uid(plist_t node)
    {
        uint64_t value = 0;
        if (node && plist_get_node_type(node) == PLIST_UID)
            plist_get_uid_val(node, &value);
        return value;
    }
    uint64_t rootUID() const { return uid(plist_dict_get_item(plist_dict_get_item(root_, "$top"), "root")); }
    // The UIDs of the objects of the class, in the order of the object table.
    QList<uint64_t> objectsOfClass(const char* name) const
    {
        QList<uint64_t> found;
        for (uint32_t i = 0; i < plist_array_get_size(objects()); ++i) {
            plist_t item = plist_array_get_item(objects(), i);
            // The object table also holds bare strings and other plain values, which have no
            // class.
            if (plist_get_node_type(item) != PLIST_DICT)
                continue;
            // The class is itself an entry of the object table. An entry without "$class", such as
            // a class description, leads to UID 0 and from there to no class name, so it is passed
            // over.
            plist_t cls = object(uid(plist_dict_get_item(item, "$class")));
            plist_t className = cls ? plist_dict_get_item(cls, "$classname") : nullptr;
            char* text = nullptr;
            if (className)
                plist_get_string_val(className, &text);
            if (text && qstrcmp(text, name) == 0)
                found.append(i);
            // plist_get_string_val allocates the text, so it is released on each pass; freeing
            // null does nothing when no name was read.
            free(text);
        }
        return found;
    }
    QByteArray bytes() const
    {
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(root_, &out, &length);
        // The bytes are copied into the QByteArray before libplist's buffer is freed on the next
        // line.
        const QByteArray data(out, qsizetype(length));
        plist_to_bin_free(out);
        return data;
    }

private:
    plist_t root_ = nullptr;
};

class HostileArchiveTest : public ::testing::Test {
protected:
    QBComparisonCondition* comparison(const QString& keyPath)
    {
        auto* parameter = QBDatabaseObject::create<QBStringParameter>(document.manager());
        parameter->setString(QStringLiteral("x"));
        auto* condition = QBDatabaseObject::create<QBComparisonCondition>(document.manager());
        condition->setKeyPath(keyPath);
        condition->setOperator(QStringLiteral("="));
        condition->setParameter(parameter);
        return condition;
    }

    // A tree: outer (And) holding a comparison and inner (Or), which holds another comparison.
    QByteArray archivedTree()
    {
        auto* inner = QBDatabaseObject::create<QBCompoundCondition>(document.manager());
        inner->setType(QBCompoundCondition::Or);
        inner->addConditions({comparison(QStringLiteral("name"))});
        auto* outer = QBDatabaseObject::create<QBCompoundCondition>(document.manager());
        outer->setType(QBCompoundCondition::And);
        outer->addConditions({comparison(QStringLiteral("memo")), inner});
        QBError error;
        const QByteArray data = document.manager()->archivedDataWithRootObject(outer, &error);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot be used
        // in a function that returns one.
        EXPECT_FALSE(data.isEmpty()) << error.message().toStdString();
        return data;
    }

    // Gives null when decoding fails and also when the root is not a compound condition. The
    // objects are decoded into the same document that archived them.
    QBCompoundCondition* decode(const QByteArray& data)
    {
        QBError error;
        return dynamic_cast<QBCompoundCondition*>(
            document.manager()->unarchiveObjectWithData(data, QBRulesSupport::archiveClasses(), &error));
    }

    // Walks the tree: no node twice, every parent chain ends.
    static void expectATree(QBCompoundCondition* root)
    {
        QSet<QBCondition*> seen;
        // A std::function, so that the lambda can call itself. A failed ASSERT leaves just the
        // current visit; the limit of 64 ends the recursion and the parent walk on a looping
        // graph, while the trees built here go no deeper than 2.
        std::function<void(QBCondition*, int)> visit = [&](QBCondition* node, int depth) {
            ASSERT_LT(depth, 64);
            EXPECT_FALSE(seen.contains(node)) << "a node reached twice";
            seen.insert(node);
            int steps = 0;
            for (QBCondition* at = node->parent(); at; at = at->parent())
                ASSERT_LT(++steps, 64) << "a parent chain that never ends";
            if (auto* compound = dynamic_cast<QBCompoundCondition*>(node)) {
                for (QBCondition* child : compound->conditions())
                    visit(child, depth + 1);
            }
        };
        visit(root, 0);
    }

    RulesDocument document;
};

TEST_F(HostileArchiveTest, AListHoldingItsOwnAncestorIsCut)
{
    ArchiveEditor archive(archivedTree());
    const uint64_t outer = archive.rootUID();
    QList<uint64_t> compounds = archive.objectsOfClass("QBCompoundCondition");
    // The tree has two compound conditions, outer and inner. With the archive's root taken out,
    // the one left is inner.
    compounds.removeAll(outer);
    ASSERT_EQ(compounds.size(), 1);
    // The inner node's list also names the outer one.
    plist_t list = archive.object(ArchiveEditor::uid(plist_dict_get_item(archive.object(compounds.first()), "conditions")));
    plist_t members = plist_dict_get_item(list, "NS.objects");
    ASSERT_TRUE(members);
    // The array takes ownership of the new node. Following the links now leads from outer to inner
    // and back to outer without end.
    plist_array_append_item(members, plist_new_uid(outer));

    QBCompoundCondition* decoded = decode(archive.bytes());
    ASSERT_TRUE(decoded);
    expectATree(decoded);
    // Outer keeps its comparison and inner: the cut falls on the added link, not on the valid
    // children.
    EXPECT_EQ(decoded->conditions().size(), 2);
}

TEST_F(HostileArchiveTest, AParentChainThatLoopsIsCut)
{
    ArchiveEditor archive(archivedTree());
    const uint64_t outer = archive.rootUID();
    QList<uint64_t> compounds = archive.objectsOfClass("QBCompoundCondition");
    compounds.removeAll(outer);
    ASSERT_EQ(compounds.size(), 1);
    // The outer node names the inner one as its parent: inner -> outer -> inner.
    plist_dict_set_item(archive.object(outer), "parent", plist_new_uid(compounds.first()));

    QBCompoundCondition* decoded = decode(archive.bytes());
    ASSERT_TRUE(decoded);
    expectATree(decoded);
}

} // namespace
