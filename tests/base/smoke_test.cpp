#include <gtest/gtest.h>

#include "base/fileutil/fileutil.h"

TEST(AppFolder, EndsWithSeparator) {
    EXPECT_EQ(GetAppFolder().back(), kPathSeparator);
    SetAppFolder("/tmp/x");
    EXPECT_EQ(GetAppFolder(), "/tmp/x/");
    SetAppFolder("");
}
