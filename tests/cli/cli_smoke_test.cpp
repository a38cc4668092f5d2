/*
 * Holds a single test that passes whenever it runs and checks nothing.
 */
#include <gtest/gtest.h>

TEST(Cli, Placeholder) { SUCCEED(); }
