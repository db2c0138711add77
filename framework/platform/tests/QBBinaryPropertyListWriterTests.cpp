/*
 * Writes the same tree with QBBinaryPropertyListWriter and with libplist and demands equal bytes,
 * over the named shapes and random trees; a null root has to give none. expectSameBytes compares
 * and then frees the tree, so a caller builds a tree, passes it on and must not touch it again.
 */
#include "platform/QBBinaryPropertyListWriter.h"

#include "QBPropertyListShapes.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QRandomGenerator>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

// The writer must give libplist's bytes exactly (committed files and their dumps rely on
// them), so every case is compared with plist_to_bin over the same tree.
using namespace QBPropertyListShapes;

namespace {


void expectSameBytes(plist_t root, const std::string& what)
{
    const QByteArray ours = QBBinaryPropertyListWriter::data(root);
    const QByteArray theirs = libplistBytes(root);
    // Finds the first difference so that the message shows 48 bytes from there instead of two
    // whole files. With equal files it ends at their length, and both excerpts are empty.
    qsizetype firstDifference = 0;
    while (firstDifference < ours.size() && firstDifference < theirs.size()
           && ours[firstDifference] == theirs[firstDifference])
        ++firstDifference;
    EXPECT_EQ(ours.size(), theirs.size()) << what;
    EXPECT_EQ(ours.mid(firstDifference, 48).toHex().toStdString(), theirs.mid(firstDifference, 48).toHex().toStdString())
        << what << ", from byte " << firstDifference;
    plist_free(root);
}

TEST(QBBinaryPropertyListWriter, WritesWhatLibplistWritesForEachShape)
{
    for (const Shape& shape : shapes())
        expectSameBytes(shape.make(), shape.name);
}

TEST(QBBinaryPropertyListWriter, NullRootGivesNoBytes)
{
    EXPECT_TRUE(QBBinaryPropertyListWriter::data(nullptr).isEmpty());
}

TEST(QBBinaryPropertyListWriter, WritesWhatLibplistWritesForRandomTrees)
{
    for (quint32 seed = 1; seed <= 150; ++seed) {
        RandomTree tree(seed);
        plist_t root = plist_new_array();
        for (int i = 0; i < 3; ++i)
            plist_array_append_item(root, tree.make(4));
        expectSameBytes(root, "seed " + std::to_string(seed));
    }
}

} // namespace
