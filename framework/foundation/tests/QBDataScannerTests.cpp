/*
 * Checks a scanner that moves through bytes by matching a given piece or by running up to a
 * delimiter. A successful scan advances the position, and a failed one leaves it in place.
 */
#include "foundation/QBDataScanner.h"

#include <gtest/gtest.h>

TEST(QBDataScanner, CutsAtADelimiter)
{
    QBDataScanner scanner("ab--cd");
    EXPECT_EQ(scanner.stringEncoding(), 1);
    QByteArray part;
    EXPECT_TRUE(scanner.scanUpToString("--", &part));
    EXPECT_EQ(part, "ab");
    EXPECT_EQ(scanner.scanLocation(), 2u);
    EXPECT_FALSE(scanner.scanUpToString("--", &part)); // the delimiter stands at the position
    EXPECT_TRUE(scanner.scanString("--"));
    // No delimiter follows, so the scan takes the rest, "cd", and still succeeds. After that the
    // location is NotFound and not the length, 4.
    EXPECT_TRUE(scanner.scanUpToData("--", &part));
    EXPECT_EQ(part, "cd");
    EXPECT_TRUE(scanner.isAtEnd());
    EXPECT_EQ(scanner.scanLocation(), QBDataScanner::NotFound);
    EXPECT_FALSE(scanner.scanUpToData("--", &part));
    EXPECT_FALSE(scanner.scanData("c"));
}

TEST(QBDataScanner, ScanDataNeedsEnoughBytes)
{
    QBDataScanner scanner("abc");
    EXPECT_FALSE(scanner.scanData("abcd"));
    EXPECT_EQ(scanner.scanLocation(), 0u);
    EXPECT_FALSE(scanner.scanData("b"));
    EXPECT_TRUE(scanner.scanData("ab"));
    EXPECT_FALSE(scanner.scanString("\u00e9")); // not ASCII: cannot be converted
    EXPECT_TRUE(scanner.scanUpToData("zz"));
    EXPECT_TRUE(scanner.isAtEnd());

    QBDataScanner beyond("abc");
    // A position past the three bytes is accepted and counts as the end, so later scans fail
    // without reading.
    beyond.setScanLocation(10);
    EXPECT_TRUE(beyond.isAtEnd());
    EXPECT_FALSE(beyond.scanData("a"));
    EXPECT_FALSE(QBDataScanner("").scanUpToData("x"));
    // An empty delimiter is refused instead of matching where the scanner stands.
    EXPECT_FALSE(QBDataScanner("abc").scanUpToData(""));
}
