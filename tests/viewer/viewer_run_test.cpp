// The viewer as a user runs it: the real program in a real window on the
// test display, its summary line, its screenshots read back pixel by pixel,
// and a close request from the window system.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifdef NQ_HAVE_X11
#include <X11/Xlib.h>
#endif

#include "engine/image/Image.h"

namespace
{

std::string Viewer() { return std::string(NQ_BINARY_DIR) + "/vantor-hw1"; }
std::string DataDir() { return std::string(NQ_SOURCE_DIR) + "/data"; }

// Runs the viewer in data/ and returns its standard output.
std::string Run(const std::string& args, int* status)
{
    // The command runs from data/, so a model named without a folder is looked up there, and it
    // drops stderr so only the summary and other stdout text come back. `args` is pasted in
    // unquoted, so callers quote paths themselves, as Shoot does.
    std::string cmd = "cd '" + DataDir() + "' && NQ_NO_MSGBOX=1 '" + Viewer() + "' " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof(buf), p))
        out += buf;
    // pclose gives a wait status. A failed popen or a child ended by a signal becomes -1, so a
    // crash never matches the 0 or 2 the tests expect; exit(2) gives WEXITSTATUS 2.
    int rc = p ? pclose(p) : -1;
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Reads the integer after the first "key=" in the line, or -1 when the key is absent. For
// "triangles=3241 drawn=812", key "triangles" gives 3241, since atoi stops at the space.
int Field(const std::string& line, const char* key)
{
    size_t at = line.find(std::string(key) + "=");
    return at == std::string::npos ? -1 : atoi(line.c_str() + at + strlen(key) + 1);
}

struct Shot
{
    nqImage image;
    // Row-major with m_bpp bytes a pixel and no bounds check, so callers keep x and y inside the
    // image.
    const unsigned char* At(int x, int y) const { return image.m_pixels + ((size_t)y * image.m_width + x) * image.m_bpp; }
    // Model colours are saturated; the grid is grey, text and outline white.
    bool ModelColoured(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        // The spread between the highest and lowest channel: (255, 40, 40) spreads 215 and counts,
        // while grey (128, 128, 128) and white spread 0 and do not.
        int mx = std::max(p[0], std::max(p[1], p[2])), mn = std::min(p[0], std::min(p[1], p[2]));
        return mx - mn > 60;
    }
    bool White(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
};

class ViewerRun : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Skipping, not failing, keeps these tests quiet on machines with no display or no built
        // viewer.
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (access(Viewer().c_str(), X_OK) != 0) GTEST_SKIP() << "viewer not built";
    }
    std::string Shoot(const std::string& args, Shot& shot)
    {
        // The process id in the name keeps parallel runs apart. The file is deleted once loaded,
        // and `args` follow the fixed options.
        std::string file = std::string(NQ_BINARY_DIR) + "/shot_" + std::to_string(getpid()) + ".png";
        int status = -1;
        std::string out = ::Run("--frames 5 --screenshot '" + file + "' " + args, &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(shot.image.LoadFile(file.c_str())) << file;
        unlink(file.c_str());
        return out;
    }
};

TEST_F(ViewerRun, SummaryLine)
{
    int status = -1;
    std::string out = ::Run("--frames 3", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("model=TEAPOT.TRI"), std::string::npos) << out;
    EXPECT_GT(Field(out, "triangles"), 3000);
    EXPECT_GT(Field(out, "drawn"), 100);
    EXPECT_NE(out.find("mode=software"), std::string::npos);
    EXPECT_NE(out.find("frame_ms="), std::string::npos);
}

TEST_F(ViewerRun, SoftwareModeClipsToRectangle)
{
    Shot shot;
    Shoot("", shot);
    ASSERT_EQ(shot.image.m_width, 800);
    ASSERT_EQ(shot.image.m_height, 600);
    // The outline: white along the four sides of (100, 100)-(700, 500).
    int white = 0;
    for (int x = 150; x < 650; x += 50)
        white += shot.White(x, 100) + shot.White(x, 500);
    for (int y = 150; y < 450; y += 50)
        white += shot.White(100, y) + shot.White(700, y);
    EXPECT_GE(white, 26);
    int inside = 0, outside = 0;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
        {
            // One pixel of slack around (100, 100)-(700, 500), so model pixels drawn on the edge
            // itself count as inside.
            bool in = x >= 99 && x <= 701 && y >= 99 && y <= 501;
            if (shot.ModelColoured(x, y)) (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 500);
    EXPECT_EQ(outside, 0);
}

TEST_F(ViewerRun, HardwareModeDrawsUnclipped)
{
    Shot shot;
    std::string out = Shoot("--mode hardware", shot);
    EXPECT_NE(out.find("mode=hardware"), std::string::npos);
    // With no culling or clipping in this mode, every triangle counts as drawn.
    EXPECT_EQ(Field(out, "drawn"), Field(out, "triangles"));
    int outside = 0;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
            if ((x < 99 || x > 701 || y < 99 || y > 501) && shot.ModelColoured(x, y)) outside++;
    EXPECT_GT(outside, 100); // the teapot reaches past the rectangle
}

TEST_F(ViewerRun, SoftwareAndHardwareAgreeWithoutCulling)
{
    Shot soft, hard;
    Shoot("--no-cull --no-clip", soft);
    Shoot("--mode hardware", hard);
    // Compare which pixels carry the model inside the rectangle, allowing
    // for rasterisation: a model pixel in one must have one nearby in the other.
    int missing = 0, total = 0;
    // The region stays 10 pixels inside the rectangle, away from the outline. The ±2 neighbourhood
    // keeps x + dx within the image, and it allows for the two rasterisers differing. With 5000
    // model pixels, fewer than 100 may lack a partner.
    for (int y = 110; y < 490; y++)
        for (int x = 110; x < 690; x++)
        {
            if (!soft.ModelColoured(x, y)) continue;
            total++;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; dy++)
                for (int dx = -2; dx <= 2 && !near; dx++)
                    near = hard.ModelColoured(x + dx, y + dy);
            missing += !near;
        }
    ASSERT_GT(total, 1000);
    EXPECT_LT(missing, total / 50) << missing << " of " << total;
}

TEST_F(ViewerRun, BadArgumentsAreRefused)
{
    int status = 0;
    ::Run("--mode sideways", &status);
    // Bad option values end with status 2, while --help ends with 0 and lists --screenshot.
    EXPECT_EQ(status, 2);
    ::Run("--frames -4", &status);
    EXPECT_EQ(status, 2);
    std::string help = ::Run("--help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("--screenshot"), std::string::npos);
}

TEST_F(ViewerRun, MissingModelKeepsRunning)
{
    int status = -1;
    std::string out = ::Run("no_such_model.tri --frames 3", &status);
    EXPECT_EQ(status, 0);
    // An unreadable model still gives a normal exit and a summary with triangles=0.
    EXPECT_EQ(Field(out, "triangles"), 0);
}

#ifdef NQ_HAVE_X11
// Finds a top-level window by its exact name.
Window FindWindow(Display* d, Window w, const char* name)
{
    // Depth-first search: the window's own name is checked before its children, the first match
    // ends the search, and 0 means none was found. Names and child lists are freed with XFree.
    char* wn = nullptr;
    if (XFetchName(d, w, &wn) && wn)
    {
        bool hit = strcmp(wn, name) == 0;
        XFree(wn);
        if (hit) return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n))
    {
        for (unsigned i = 0; i < n && !found; i++)
            found = FindWindow(d, kids[i], name);
        if (kids) XFree(kids);
    }
    return found;
}

TEST_F(ViewerRun, CloseRequestEndsWithStatusZero)
{
    // The child runs the viewer with no arguments from data/, with its output silenced. _exit
    // skips the forked copy's exit handlers, and 99 and 98 mark a failed chdir and a failed exec.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (chdir(DataDir().c_str()) != 0) _exit(99);
        setenv("NQ_NO_MSGBOX", "1", 1);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(Viewer().c_str(), "vantor-hw1", (char*)nullptr);
        _exit(98);
    }
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window w = 0;
    // Up to 200 tries 50 ms apart, about 10 s, for the window to be mapped and named.
    for (int i = 0; i < 200 && !w; i++)
    {
        w = FindWindow(d, DefaultRootWindow(d), "Vantor HW1");
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(w, 0u) << "the viewer window did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    XEvent ev;
    memset(&ev, 0, sizeof(ev));
    // The same WM_PROTOCOLS / WM_DELETE_WINDOW client message a window manager sends when the user
    // closes a window. Format 32 because the atom travels in a long.
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    auto sent = std::chrono::steady_clock::now();
    XSendEvent(d, w, False, NoEventMask, &ev);
    // XSync makes sure the request has reached the server before the display is closed.
    XSync(d, False);
    XCloseDisplay(d);

    int status = -1;
    pid_t done = 0;
    // Polls without blocking every 20 ms, for at most 5 s from sending.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - sent < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    if (done == 0)
    {
        // A viewer still running is killed and reaped, so no process outlives the test.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the viewer did not end after the close request";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Ending must come within 2 s of the request, well inside the 5 s wait.
    EXPECT_LT(seconds, 2.0);
}
#endif

} // namespace
