// Test entry: internal errors throw, so that tests can expect them.
#include <gtest/gtest.h>

#include "morvi/base/internal_error.hpp"

int main(int argc, char** argv) {
    morvi::set_internal_error_hook(morvi::throwing_internal_error_hook);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
