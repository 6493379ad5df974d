// The main of the tests of the framework's layers above the platform: it hands over the tests'
// identity before anything runs, as a game hands over its own.
#include <gtest/gtest.h>

#include "tests/support/test_identity.h"

using namespace fw;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    SetGameIdentity(TestGameIdentity());
    return RUN_ALL_TESTS();
}
