// Message dispatch: callback lists, the input state and the frame timer.
#include <gtest/gtest.h>

#include "engine/app/Input.h"
#include "engine/app/MsgMgr.h"

namespace
{

// Counters and last arguments from the callbacks below; SetUp resets them for each test.
struct Calls
{
    int all = 0, down = 0, up = 0, move = 0, key = 0, wheel = 0, size = 0, dbl = 0;
    int lastButton = -1, lastX = -1, lastY = -1;
} g_calls;

void OnAll(HWINDOW, uint32_t, WPARAM, LPARAM) { g_calls.all++; }
void OnDown(int b, int x, int y)
{
    g_calls.down++;
    g_calls.lastButton = b;
    g_calls.lastX = x;
    g_calls.lastY = y;
}
void OnUp(int b, int, int) { g_calls.up++, g_calls.lastButton = b; }
void OnMove(int, int) { g_calls.move++; }
void OnKey(uint32_t, LPARAM) { g_calls.key++; }
void OnWheel(WPARAM) { g_calls.wheel++; }
// Packs both sizes into one int so a single check covers them: 640 x 480 gives 6400480.
void OnSize(int w, int h) { g_calls.size = w * 10000 + h; }
void OnDbl(int b, WPARAM, int, int) { g_calls.dbl++, g_calls.lastButton = b; }

// Each test gets a fresh manager with every callback registered once. g_inputState is global and
// is reset too, so one test's input never leaks into the next.
class MsgMgrTest : public ::testing::Test
{
  protected:
    nqMsgMgr mgr;
    void SetUp() override
    {
        g_calls = Calls();
        g_inputState = nqInputState();
        mgr.m_all.AddUnique(OnAll);
        mgr.m_buttonDown.AddUnique(OnDown);
        mgr.m_buttonUp.AddUnique(OnUp);
        mgr.m_mouseMove.AddUnique(OnMove);
        mgr.m_keyDown.AddUnique(OnKey);
        mgr.m_wheel.AddUnique(OnWheel);
        mgr.m_size.AddUnique(OnSize);
        mgr.m_dblClick.AddUnique(OnDbl);
    }
};

TEST_F(MsgMgrTest, CallbackRegisteredTwiceIsCalledOnce)
{
    // A second AddUnique of the same function leaves one entry, so one dispatch makes one call.
    mgr.m_all.AddUnique(OnAll);
    mgr.Dispatch(nullptr, WM_PAINT, 0, 0);
    EXPECT_EQ(g_calls.all, 1);
}

TEST_F(MsgMgrTest, UnhandledMessageStillReachesAllMessagesList)
{
    mgr.Dispatch(nullptr, WM_PAINT, 0, 0);
    // An unknown message number still goes to the all-messages list, and to none of the specific
    // ones.
    mgr.Dispatch(nullptr, 0x7777, 1, 2);
    EXPECT_EQ(g_calls.all, 2);
    EXPECT_EQ(g_calls.down + g_calls.up + g_calls.move + g_calls.key, 0);
}

TEST_F(MsgMgrTest, ButtonsAndMoveUpdateInputState)
{
    // Buttons pass their own coordinates but only moves store the position.
    mgr.Dispatch(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    mgr.Dispatch(nullptr, WM_RBUTTONDOWN, 0, MAKELPARAM(300, 400));
    EXPECT_EQ(g_calls.lastButton, 1);
    EXPECT_EQ(g_calls.lastX, 300);
    EXPECT_EQ(g_calls.lastY, 400);
    EXPECT_EQ(g_inputState.mouseX, 10);
    EXPECT_EQ(g_inputState.mouseY, 20);
    EXPECT_EQ(g_inputState.button[1], 1);
    EXPECT_EQ(g_inputState.buttonDown, 1);

    // A press followed by a move keeps the button held but clears the event.
    mgr.Dispatch(nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    // The move clears the one-shot buttonDown event, but button[0] stays held.
    mgr.Dispatch(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
    EXPECT_EQ(g_inputState.button[0], 1);
    EXPECT_EQ(g_inputState.buttonDown, 0);
    EXPECT_EQ(g_inputState.mouseMoved, 1);

    mgr.Dispatch(nullptr, WM_MBUTTONUP, 0, 0);
    EXPECT_EQ(g_calls.lastButton, 2);
    EXPECT_EQ(g_inputState.buttonUp, 1);
    mgr.Dispatch(nullptr, WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_EQ(g_calls.dbl, 1);
    EXPECT_EQ(g_inputState.button[0], 1);
}

// Signed 16-bit: a drag held beyond the window's top left corner reads
// negative, not near 65536.
TEST_F(MsgMgrTest, CoordinatesAreSigned16Bit)
{
    mgr.Dispatch(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(-7, -300));
    EXPECT_EQ(g_inputState.mouseX, -7);
    EXPECT_EQ(g_inputState.mouseY, -300);
    // 70000 does not fit 16 bits. Only the low word, 70000 & 0xFFFF = 4464, survives and reads
    // back as a positive int16. The -1 beside it stays -1.
    mgr.Dispatch(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(-1, 70000));
    EXPECT_EQ(g_inputState.mouseX, -1);
    EXPECT_EQ(g_inputState.mouseY, (int16_t)(70000 & 0xFFFF));
}

TEST_F(MsgMgrTest, KeysTouchExactlyTheirByte)
{
    mgr.Dispatch(nullptr, WM_KEYDOWN, 'B', 0);
    // Only 'B' is set among all 256 keys; no neighbouring byte is touched.
    for (int k = 0; k < 256; k++)
        EXPECT_EQ(g_inputState.key[k], k == 'B' ? 1 : 0) << k;
    EXPECT_EQ(g_inputState.keyDownEvent, 1);
    mgr.Dispatch(nullptr, WM_SYSKEYUP, 'B', 0);
    EXPECT_EQ(g_inputState.key['B'], 0);
    EXPECT_EQ(g_inputState.keyUpEvent, 1);
    // The key-up does not reach the key-down list, so the count stays 1.
    EXPECT_EQ(g_calls.key, 1);
}

TEST_F(MsgMgrTest, WheelAndSize)
{
    // The delta sits in the high word of WPARAM. -120 as uint16 is 65416, shifted up 16 bits, and
    // is read back signed as -120.
    mgr.Dispatch(nullptr, WM_MOUSEWHEEL, (WPARAM)(uint32_t)((uint16_t)-120 << 16), 0);
    EXPECT_EQ(g_inputState.wheelDelta, -120);
    mgr.Dispatch(nullptr, WM_SIZE, 0, MAKELPARAM(640, 480));
    EXPECT_EQ(g_calls.size, 640 * 10000 + 480);
}

TEST_F(MsgMgrTest, ClearAllEmptiesEveryList)
{
    // ClearAll empties the all-messages list as well, so neither counter moves.
    mgr.ClearAll();
    mgr.Dispatch(nullptr, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(g_calls.all + g_calls.down, 0);
}

TEST(FrameTimer, RateChangesOncePerAccumulatedSecond)
{
    // Steps of 1/8 s add up exactly in binary.
    nqFrameTimer t = {};
    // With 1000 ticks per second, each 125-tick step is 0.125 s. fps is only recomputed when the
    // accumulated time reaches one second.
    t.frequency = 1000;
    t.last = 0;
    uint64_t now = 0;
    for (int i = 0; i < 7; i++)
        t.TickAt(now += 125);
    EXPECT_EQ(t.fps, 0); // 0.875 s so far
    EXPECT_DOUBLE_EQ(t.frameTime, 0.125);
    t.TickAt(now += 125); // the eighth frame completes the second
    EXPECT_EQ(t.fps, 8);
    EXPECT_EQ(t.frames, 0);
    t.TickAt(now += 500);
    EXPECT_EQ(t.fps, 8);
    // 0.5 s plus 0.625 s makes 1.125 s over two frames. fps becomes 2, and the 0.125 s past the
    // second is kept in accumulated rather than dropped.
    t.TickAt(now += 625); // the next second took two frames
    EXPECT_EQ(t.fps, 2);
    EXPECT_DOUBLE_EQ(t.accumulated, 0.125);
}

} // namespace
