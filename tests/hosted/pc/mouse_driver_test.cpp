// The hosted PC's mouse driver (INT 33h): a reset that finds the mouse or
// not, reports on only while the pointer shows, and presses and releases
// counted per button with their cells in the driver's pixels.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/pc.h"

namespace {

// A display with a mouse that notes when reports are asked for.
class MouseDisplay final : public pc::Backend {
   public:
    explicit MouseDisplay(bool mouse, bool* reporting) : mouse_(mouse), reporting_(reporting) {}
    void start() override {}
    void show(const pc::Screen&) override {}
    bool wait_keys(int) override { return false; }
    void suspend() override {}
    void resume() override {}
    void beep() override {}
    bool owns_stdout() const override { return false; }
    int colours() const override { return 16; }
    bool has_mouse() const override { return mouse_; }
    void set_mouse_reporting(bool on) override { *reporting_ = on; }

   private:
    bool mouse_;
    bool* reporting_;
};

REGS mouse(uint16_t ax, uint16_t bx = 0) {
    REGS r{};
    r.ax = ax;
    r.bx = bx;
    int86(0x33, &r, &r);
    return r;
}

TEST(MouseDriver, ResetShowPressReleaseHide) {
    pc::reset_for_test(false);
    bool reporting = false;
    pc::set_backend(new MouseDisplay(true, &reporting));
    EXPECT_NE(peek(0, 0x33 * 4) | peek(0, 0x33 * 4 + 2), 0) << "the driver's vector is set";

    pc::push_mouse({0, true, 3, 3});  // before the reset: not the driver's yet
    REGS r = mouse(0x0000);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(mouse(0x0005, 0).bx, 0);

    mouse(0x0001);
    EXPECT_TRUE(reporting);
    pc::push_mouse({0, true, 10, 4});
    pc::push_mouse({2, true, 11, 5});
    r = mouse(0x0003);
    EXPECT_EQ(r.bx, 5);  // left and right down
    EXPECT_EQ(r.cx, 11 * 8);
    EXPECT_EQ(r.dx, 5 * 8);
    pc::push_mouse({0, false, 12, 6});
    pc::push_mouse({0, true, 79, 24});
    pc::push_mouse({0, false, 80, 24});  // past the screen: not counted
    pc::push_mouse({0, false, 79, 24});

    r = mouse(0x0005, 0);  // left presses
    EXPECT_EQ(r.ax, 4);    // the right one is still down
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, 79 * 8);
    EXPECT_EQ(r.dx, 24 * 8);
    EXPECT_EQ(mouse(0x0005, 0).bx, 0) << "counts start again once read";
    r = mouse(0x0006, 0);  // left releases
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, 79 * 8);
    r = mouse(0x0005, 2);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 11 * 8);

    mouse(0x0002);
    EXPECT_FALSE(reporting);
    pc::reset_for_test(false);
}

// No mouse (the headless display, or a terminal without mouse reports, or
// the setting off): the reset says so and the other calls change nothing.
TEST(MouseDriver, WithoutAMouse) {
    pc::reset_for_test(false);
    bool reporting = false;
    pc::set_backend(new MouseDisplay(false, &reporting));
    EXPECT_EQ(mouse(0x0000).ax, 0);
    mouse(0x0001);
    EXPECT_FALSE(reporting);
    pc::push_mouse({0, false, 1, 1});
    EXPECT_EQ(mouse(0x0006, 0).bx, 0);
    pc::reset_for_test(false);
}

}  // namespace
