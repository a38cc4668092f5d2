/*
 * Checks that the application folder ends in a path separator, both by default and after it is
 * set.
 */
#include <gtest/gtest.h>

#include "base/fileutil/fileutil.h"

TEST(AppFolder, EndsWithSeparator) {
    EXPECT_EQ(GetAppFolder().back(), kPathSeparator);
    SetAppFolder("/tmp/x");
    EXPECT_EQ(GetAppFolder(), std::string("/tmp/x") + kPathSeparator);
    SetAppFolder("");
}
