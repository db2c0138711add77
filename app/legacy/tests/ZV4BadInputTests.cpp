/*
 * Feeds damaged or misshapen documents to the reader and expects a refusal in the reader's own
 * error domain, with the file name in the message. Small builders make the bytes, some through the
 * shared fixtures and one directly with libplist, and a single table pairs them with a label. One
 * loop writes an entry to a temporary file and loads it by path, since the message has to name
 * that file.
 */
#include "ZV4Fixtures.h"

#include "legacy/ZV4Manager.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Wraps a string in depth account groups, innermost first, so nested(2) gives a group in a group
// around "leaf". The table uses depth 250 to go past the limits.
QByteArray nested(int depth)
{
    QVariant value = QString("leaf");
    for (int i = 0; i < depth; ++i)
        value = fixtureObject("AccountsGroup", {{"accounts", QVariantList{value}}});
    return fixtureDocument({{"version", QString("4.0")}, {"accounts", QVariantList{value}}});
}

// A list that holds itself, written by hand (an archiver never writes one).
QByteArray selfContaining()
{
    // Objects refer to one another by their index in $objects: 0 is the "$null" string, 1 the
    // list, 2 its class. The list's only reference is UID 1, its own index, so the append order
    // below must stay as it is.
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root, "$top", top);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t list = plist_new_dict();
    plist_dict_set_item(list, "$class", plist_new_uid(2));
    plist_t refs = plist_new_array();
    plist_array_append_item(refs, plist_new_uid(1));
    plist_dict_set_item(list, "NS.objects", refs);
    plist_array_append_item(objects, list);
    plist_t cls = plist_new_dict();
    plist_dict_set_item(cls, "$classname", plist_new_string("NSArray"));
    plist_array_append_item(objects, cls);
    plist_dict_set_item(root, "$objects", objects);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // Copies the bytes before libplist's buffer is released. Freeing root then frees the nested
    // nodes too, since dictionaries and arrays take ownership of what is put into them.
    QByteArray out(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return out;
}

QByteArray withUIDOutOfRange()
{
    // An index of 3 or less stays as it is; a larger one, such as 5, becomes 127.
    QByteArray bytes = fixtureDocument({{"version", QString("4.0")}, {"accounts", QVariantList{fixtureAccount("A", "x")}}});
    // The one-byte UID markers (0x80 0x..) of the root's references now point far away.
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        if (quint8(bytes[i]) == 0x80 && quint8(bytes[i + 1]) > 3)
            bytes[i + 1] = char(0x7f);
    return bytes;
}

TEST(ZV4BadInput, EveryBrokenFileIsAClearErrorNamingIt)
{
    // Readable as a whole; only the last table entry cuts it, losing 9 bytes from the trailer that
    // ends a binary property list.
    const QByteArray good = fixtureDocument({{"version", QString("4.0")}});
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a property list", QByteArray("hello, this is text")},
        {"XML property list", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>")},
        {"wrong root class", fixtureArchive(fixtureObject("Account", {{"name", QString("x")}}))},
        {"plain value root", fixtureArchive(QString("root"))},
        {"class outside the table", fixtureDocument({{"accounts", QVariantList{fixtureObject("NSTask", {})}}})},
        {"section of the wrong type", fixtureDocument({{"version", QString("4.0")}, {"accounts", QString("x")}})},
        {"section of the wrong kind",
         fixtureDocument({{"version", QString("4.0")}, {"accounts", QVariantList{fixtureCategory("C", "x")}}})},
        {"second root inside",
         fixtureDocument({{"version", QString("4.0")}, {"accounts", QVariantList{fixtureObject("Manager", {})}}})},
        {"rules that are not an archive", fixtureDocument({{"version", QString("4.0")}, {"rules", QByteArray("x")}})},
        {"UID out of range", withUIDOutOfRange()},
        {"self-containing value", selfContaining()},
        {"limits exceeded", nested(250)},
        {"truncated", good.left(good.size() - 9)},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("broken.zelva"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        // Declared inside the loop so that an entry cannot pass on the domain or message left by
        // the one before.
        QBError error;
        EXPECT_FALSE(ZV4Manager::managerWithContentsOfFile(path, "pw", &error)) << c.what;
        EXPECT_EQ(error.domain(), ZV4ErrorDomain) << c.what;
        EXPECT_TRUE(error.message().contains("broken.zelva")) << c.what << ": " << error.message().toStdString();
    }
    QBError error;
    EXPECT_FALSE(ZV4Manager::managerWithContentsOfFile(dir.filePath("absent.zelva"), {}, &error));
    EXPECT_TRUE(error.message().contains("absent.zelva"));
}

} // namespace
