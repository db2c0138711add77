#include "foundation/QBURLToStringTransformer.h"

#include <gtest/gtest.h>

TEST(QBURLToStringTransformer, BothWays)
{
    const QUrl file = QBURLToStringTransformer::reverseTransformedValue("/home/me/My Statements/a.ofx");
    EXPECT_TRUE(file.isLocalFile());
    EXPECT_EQ(file.toLocalFile(), "/home/me/My Statements/a.ofx");

    const QString text = "https://example.com/path?q=1";
    EXPECT_EQ(QBURLToStringTransformer::transformedValue(QBURLToStringTransformer::reverseTransformedValue(text)), text);
    EXPECT_FALSE(QBURLToStringTransformer::reverseTransformedValue("http://exa mple.com:99999").isValid());
}
