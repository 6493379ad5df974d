// A small headless display, 160 x 120 pixels under the 1280 x 960 logical screen (8 units a
// pixel), for the tests that drive the title screen and the play loop, with the game's state
// reset before every test.
#pragma once

#include <gtest/gtest.h>

class GameScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;
};
