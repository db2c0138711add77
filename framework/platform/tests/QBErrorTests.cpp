/*
 * Checks that QBError::set fills the error it is pointed to and accepts a null pointer.
 */
#include "platform/QBError.h"

#include <gtest/gtest.h>

TEST(QBError, OutParameterIsFilledOnlyWhenGiven)
{
    // Callers that want no error pass null; the call must then simply return.
    QBError::set(nullptr, "QBDatabaseErrorDomain", 1, "ignored");

    QBError error;
    EXPECT_TRUE(error.isNull());
    QBError::set(&error, "QBDatabaseErrorDomain", 4, "Save failed", {{"sql", "INSERT"}});
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(error.domain(), "QBDatabaseErrorDomain");
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(error.message(), "Save failed");
    EXPECT_EQ(error.userInfo().value("sql").toString(), "INSERT");
}
