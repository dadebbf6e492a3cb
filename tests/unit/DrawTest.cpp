// The draw entry that face painting and face-to-image conversion share:
// the state reset it starts with, and the state it leaves for the next caller.
#include "gfx/Draw.h"

#include <gtest/gtest.h>

#include "gfx/Raster.h"
#include "ValueText.h"

namespace tovan {
namespace {

class DrawEntry : public ::testing::Test {
protected:
    void TearDown() override { g_draw_state = DrawState{}; }
};

TEST_F(DrawEntry, ResetsTheStateEvenWithoutABlock) {
    ImageRec* image = image_new(2, 2);
    g_draw_state.tx = 5;
    g_draw_state.clip = true;
    g_draw_state.line_cap = CapRound;
    run_draw_block(image, make_none());
    EXPECT_EQ(g_draw_state.tx, 0);
    EXPECT_FALSE(g_draw_state.clip);
    EXPECT_EQ(g_draw_state.line_cap, CapButt);
    for (int i = 0; i < 16; i++) EXPECT_EQ(image->pixels[i], 0);
}

TEST_F(DrawEntry, LeavesTheLastStateForTheNextCaller) {
    ImageRec* image = image_new(3, 1);
    run_draw_block(image, test::value_of("[translate 1x2 clip 1x0 1x0 line-cap round color 9.9.9]"));
    EXPECT_EQ(g_draw_state.tx, 1);
    EXPECT_EQ(g_draw_state.ty, 2);
    EXPECT_TRUE(g_draw_state.clip);
    EXPECT_EQ(g_draw_state.clip_x1, 2);
    EXPECT_EQ(g_draw_state.line_cap, CapRound);
    // The clip held while colouring: only columns 1 and 2 changed.
    EXPECT_EQ(image->pixels[0], 0);
    EXPECT_EQ(image->pixels[4], 9);
    EXPECT_EQ(image->pixels[8], 9);
}

TEST_F(DrawEntry, StartsAtTheBlockPosition) {
    ImageRec* image = image_new(1, 1);
    Cell block = test::value_of("[color 255.0.0 color 0.0.255]");
    block.index = 2;
    run_draw_block(image, block);
    EXPECT_EQ(image->pixels[0], 0);
    EXPECT_EQ(image->pixels[2], 255);
}

} // namespace
} // namespace tovan
