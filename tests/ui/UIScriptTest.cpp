// The UI script reader: error reports and recovery, rows of objects,
// clones, parameter blocks, Save giving back the same tree, the crop tool
// and a missing script file.
#include "tests/ui/UITestUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "engine/image/Image.h"

using namespace uitest;

namespace
{
struct defErrorCase
{
    const char* what;
    const char* script;
    std::vector<std::string> logged; // in order; no other line may appear
};

const defErrorCase k_errorCases[] = {
    // Unknown and unusable types
    {"unknown type at top level", "Object Nope\n", {"UI.Create(Nope) failed!", "UI Create Object:Nope Failed"}},
    {"plain window is not registered", "Object Win\n", {"UI.Create(Win) failed!", "UI Create Object:Win Failed"}},
    {"unknown type inside a block", "Object Panel\n{\nObject Nope\n}\n",
     {"UI.Create(Nope) failed!", "UI Create Object:Object Failed"}},
    // Unknown words
    {"unknown command", "Bogus 1 2\n", {"UI Command unknown:Bogus"}},
    {"braces at top level", "{\n}\n", {"UI Command unknown:{", "UI Command unknown:}"}},
    {"unknown property", "Object Panel\n{\nFrob 3\n}\n", {"UIWin Command Unknown:Frob"}},
    {"Param of a missing object reads its block at top level", "Param Missing\n{\nName X\n}\n",
     {"UI Command unknown:{", "UI Command unknown:Name", "UI Command unknown:}"}},
    // Missing values
    {"missing values of a property", "Object Panel\n{\nRectWH 1 2\n}\n", {"test.ui Line 3 Error!"}},
    {"missing boolean", "Object Panel\n{\nVisible\n}\n", {"test.ui Line 3 Error!"}},
    {"missing name", "Object Panel\n{\nName\n}\n", {"test.ui Line 3 Error!"}},
    {"missing type", "Object\n{\n}\n",
     {"UI.Create() failed!", "UI Create Object: Failed", "test.ui Line 1 Error!", "UI Command unknown:{",
      "UI Command unknown:}"}},
    {"missing top-level value", "DefaultTextSpace 1\n", {"test.ui Line 1 Error!"}},
    // Rows and clones
    {"row of none", "Object[0] Button\n{\n}\n",
     {"UI Create Object[0]:Object[0] Failed", "UI Command unknown:{", "UI Command unknown:}"}},
    {"row of an unknown type", "Object[2] Nope\n", {"UI.Create(Nope) failed!", "UI Create Object[2]:Object[2] Failed"}},
    {"clone of nothing", "Clone Nope\n", {"UI Clone Object:Nope not found"}},
};

// Every error is reported as the script format says, and nothing else is.
TEST(UIScript, ErrorsAreReportedAndSkipped)
{
    for (const defErrorCase& c : k_errorCases)
    {
        nqUIMgr mgr;
        LogRecorder log;
        LoadText(mgr, c.script);
        std::vector<std::string> got;
        for (const std::string& line : log.Get())
            if (line.rfind("File not Found", 0) != 0) got.push_back(line);
        EXPECT_EQ(got, c.logged) << c.what;
    }
}

// Errors leave the objects before them as they were and reading goes on.
TEST(UIScript, ErrorsNeverChangeTheTreeBuilt)
{
    const char* good = "Object Panel\n{\n\tRectWH 10 10 100 50\n\tName P\n\tObject Button\n\t{\n"
                       "\t\tRectWH 5 5 20 10\n\t\tName B\n\t}\n}\n";
    nqUIMgr mgr;
    LoadText(mgr, good);
    const std::string before = Dump(mgr);
    {
        LogRecorder log;
        std::string bad;
        for (const defErrorCase& c : k_errorCases)
            if (std::string(c.what).find("Param") == std::string::npos) bad += c.script;
        LoadText(mgr, bad + "Object Panel\n{\nName After\nRectWH 0 0 5 5\n}\n");
        EXPECT_FALSE(log.Get().empty());
    }
    ASSERT_NE(mgr.FindObject("After"), nullptr) << "reading goes on after errors";
    std::string after = Dump(mgr);
    EXPECT_EQ(after.substr(0, before.size()), before);
}

// A row of three: positions stepped by +X, suffixes [0] to [2], one
// creation callback per object.
TEST(UIScript, RowOfObjects)
{
    struct Seen
    {
        std::vector<int> lines;
        void OnCreate(nqUIObject* o, int line) { lines.push_back(line); }
    } seen;
    nqUIMgr mgr;
    mgr.m_onCreate.Bind<Seen, &Seen::OnCreate>(&seen);
    LoadText(mgr, "// row\nObject[3] Button\n{\n\tName B\n\tRectWH 10 20 30 30\n\t+X 40\n}\n");
    const float xs[3] = {10, 50, 90};
    for (int i = 0; i < 3; i++)
    {
        std::string name = "B[" + std::to_string(i) + "]";
        nqUIButton* b = Get<nqUIButton>(mgr, name.c_str());
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->GetName(), name);
        EXPECT_FLOAT_EQ(b->GetWindowRect().left, xs[i]) << name;
        EXPECT_FLOAT_EQ(b->GetWindowRect().top, 20) << name;
        EXPECT_FLOAT_EQ(b->GetWidth(), 30) << name;
    }
    EXPECT_EQ(mgr.FindObject("B"), nullptr);
    EXPECT_EQ(seen.lines, (std::vector<int>{1, 1, 1}));
}

// Rows may be as long as the total allows; what would exhaust memory or the
// stack is refused whole, with one "UI limit:" line (and one more counting
// the refusals of a script when there are several), and its block is
// skipped without spilling into the level around it.
TEST(UIScript, LimitsRefuseWholeBlocks)
{
    std::string deep;
    for (int i = 0; i < 200; i++)
        deep += "Object Panel\n{\nName Deep" + std::to_string(i) + "\n";
    for (int i = 0; i < 200; i++)
        deep += "}\n";
    std::string many;
    for (int i = 0; i < 100; i++)
        many += "Object Panel\n{\nName Many" + std::to_string(i) + "\n}\n";
    const struct
    {
        const char* what;
        std::string script;
        int maxObjects;
        std::vector<const char*> found, missing;
        int limitLines;
    } cases[] = {
        {"a long row", "Object[300] Panel\n{\nName Row\n}\n", nqUIMgr::MAX_OBJECTS, {"Row[0]", "Row[299]"}, {}, 0},
        {"a row past the total",
         "Object[2000000000] Panel\n{\nName Big\nObject Button\n{\nName Inner\n}\n}\nObject Panel\n{\nName After\n}\n",
         nqUIMgr::MAX_OBJECTS, {"After"}, {"Big", "Big[0]", "Inner"}, 1},
        {"a row whose children pass the total",
         "Object[10] Panel\n{\nName Row\nObject[10] Button\n{\nName Cell\n}\n}\nObject Panel\n{\nName After\n}\n",
         60, {"After"}, {"Row[0]", "Cell[0]"}, 1},
        {"clones past the total",
         "Object Panel\n{\nName A\nObject[20] Button\n{\n}\n}\nClone A\n{\nName B\n}\nClone A\n{\nName C\n}\n",
         60, {"A", "B"}, {"C"}, 1},
        {"nesting past the depth", deep, nqUIMgr::MAX_OBJECTS, {"Deep0", "Deep63"}, {"Deep64", "Deep199"}, 1},
        // Many objects past the total: the first refusal, and one line counting them all.
        {"objects past the total", many, 60, {"Many0"}, {"Many99"}, 2},
        // More than a frame can draw at an interactive rate.
        {"a row too long to draw", "Object[5000] Button\n{\nName Many\n}\nObject Panel\n{\nName After\n}\n",
         nqUIMgr::MAX_OBJECTS, {"After"}, {"Many[0]"}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        nqUIMgr mgr;
        mgr.m_maxObjects = c.maxObjects;
        LogRecorder log;
        LoadText(mgr, c.script);
        for (const char* name : c.found)
            EXPECT_NE(mgr.FindObject(name), nullptr) << name;
        for (const char* name : c.missing)
            EXPECT_EQ(mgr.FindObject(name), nullptr) << name;
        int limits = 0;
        for (const std::string& line : log.Get())
        {
            limits += line.rfind("UI limit: ", 0) == 0;
            EXPECT_EQ(line.find("Command unknown"), std::string::npos) << line; // nothing spilled
        }
        EXPECT_EQ(limits, c.limitLines);
    }
}

// Clone copies the object with its children under a new block; Param adds
// properties to an object found by name.
TEST(UIScript, CloneAndParam)
{
    nqUIMgr mgr;
    LoadText(mgr, "Object Panel\n{\n\tName A\n\tRectWH 0 0 50 20\n\tObject Button\n\t{\n\t\tName Inner\n"
                  "\t\tRectWH 1 1 10 10\n\t}\n}\nClone A\n{\n\tName A2\n\tLeft 100\n}\nParam Inner\n{\n"
                  "\tHint Press me\n}\n");
    nqUIPanel* a2 = Get<nqUIPanel>(mgr, "A2");
    ASSERT_NE(a2, nullptr);
    EXPECT_FLOAT_EQ(a2->GetWindowRect().left, 100);
    ASSERT_EQ(a2->ChildCount(), 1);
    EXPECT_STREQ(a2->GetChild(0)->GetName(), "Inner");
    // Param found the first "Inner" (depth-first), not the clone's.
    EXPECT_STREQ(Get<nqUIWin>(mgr, "Inner")->GetHint(), "Press me");
    EXPECT_EQ(dynamic_cast<nqUIWin*>(a2->GetChild(0))->GetHint(), nullptr);
}

// Save of a loaded tree, loaded again, saves the same text and gives the
// same tree.
TEST(UIScript, SaveLoadRoundTrip)
{
    const char* script =
        "DefaultBorderWidth 2\n"
        "Object Panel\n{\n\tName Bar\n\tAlign Top\n\tHeight 30\n\tColor[4] RGB(1,2,3) RGB(4,5,6) 255 0\n"
        "\tBevel Raise\n\tBorderColor RGBA(10,20,30,40)\n\tText \"Hello there\"\n\tTextAlignW Left\n"
        "\tObject Button\n\t{\n\t\tName Go\n\t\tRectWH 5 5 40 20\n\t\tStyle Flat\n\t\tHint Go now\n\t}\n}\n"
        "Object Panel\n{\n\tName Menu\n\tRectWH 300 300 80 80\n\tBorderWidth 1\n}\n"
        "Object Check\n{\n\tName Tick\n\tRectWH 10 200 16 16\n\tPopup Menu\n\tTextColor RGB(9,9,9)\n}\n"
        "Object Image\n{\n\tName Pic\n\tAlign Bottom\n\tHeight 40\n\tColor RGBA(1,1,1,1)\n}\n"
        "Object Panel\n{\n\tName Box\n\tAlign Center\n\tRectWH 0 0 50 50\n\tDrawBorder false\n}\n";
    nqUIMgr first;
    LoadText(first, script);
    const std::string saved = Saved(first);
    ASSERT_NE(saved.find("Object Button"), std::string::npos);
    ASSERT_EQ(saved.find("<HINT>"), std::string::npos);

    nqUIMgr second;
    LogRecorder log;
    LoadText(second, saved, "saved.ui");
    EXPECT_TRUE(log.Get().empty()) << log.Get().front();
    EXPECT_EQ(Saved(second), saved);
    EXPECT_EQ(Dump(second), Dump(first));
}

// "<name> <type> <left> <top> <right> <bottom> <visible>" per window.
TEST(UIScript, DumpLines)
{
    nqUIMgr mgr;
    LoadText(mgr, "Object Panel\n{\n\tName P\n\tRectWH 10 20 100 50\n\tObject Button\n\t{\n"
                  "\t\tRectWH 5 5 20 10\n\t\tVisible false\n\t}\n}\n");
    EXPECT_EQ(Dump(mgr), "Root Win 0 0 800 600 1\n"
                         "<HINT> Panel 0 0 0 0 0\n"
                         "P Panel 10 20 110 70 1\n"
                         "- Button 16 26 36 36 0\n");
}
} // namespace

namespace
{
// A fresh folder as the working directory, for the length of a test.
struct TempCwd
{
    char dir[32] = "/tmp/nq_crop_XXXXXX";
    char old[4096] = {};
    bool ok = mkdtemp(dir) && getcwd(old, sizeof(old)) && chdir(dir) == 0;
    ~TempCwd()
    {
        if (!ok) return;
        EXPECT_EQ(chdir(old), 0);
        EXPECT_EQ(system((std::string("rm -rf '") + dir + "'").c_str()), 0);
    }
};

// The crop tool: an image cut to its opaque pixels is written beside an
// "Object Ani" script whose frame line carries the cut size and the
// anchor as fractions; the script loads back as an animation.
TEST(UIScript, CropImageWritesAniScript)
{
    TempCwd temp;
    ASSERT_TRUE(temp.ok);
    {
        nqImage image;
        ASSERT_TRUE(image.Create(8, 8, 4));
        memset(image.m_pixels, 0, image.m_size);
        for (int y = 3; y <= 6; y++)
            for (int x = 2; x <= 4; x++)
                image.m_pixels[(y * 8 + x) * 4 + 3] = 255;
        ASSERT_TRUE(image.SavePNG("walk1.png"));

        nqUIMgr mgr;
        LogRecorder log;
        LoadText(mgr, "CropImage\n{\n\tOutput walk.ui\n\tAnchor 4 4\n\tSpeed 12\n\tName Walk\n"
                      "\tImage walk1.png\n\tImage missing.png\n\tJump\n}\n");
        EXPECT_NE(std::find(log.Get().begin(), log.Get().end(), "CropImage:walk1.png"), log.Get().end());
        EXPECT_NE(std::find(log.Get().begin(), log.Get().end(), "UICrop Command unknown:Jump"), log.Get().end());

        FILE* f = fopen("walk.ui", "rb");
        ASSERT_NE(f, nullptr);
        char text[512] = {};
        fread(text, 1, sizeof(text) - 1, f);
        fclose(f);
        EXPECT_STREQ(text, "Object Ani\r\n{\r\n\tName Walk\r\n\tSpeed 12.000000\r\n"
                           "\tImageList Walk.walk1.png 3 4 0.666667 0.250000\r\n}\r\n");
        nqImage cut;
        ASSERT_TRUE(cut.LoadFile("Walk.walk1.png"));
        EXPECT_EQ(cut.m_width, 3);
        EXPECT_EQ(cut.m_height, 4);

        ASSERT_TRUE(LoadUI("walk.ui", &mgr));
        nqUIAni* ani = Get<nqUIAni>(mgr, "Walk");
        ASSERT_NE(ani, nullptr);
        ASSERT_EQ(ani->m_frames.Num(), 1);
        EXPECT_EQ(ani->m_frames[0].width, 3);
        EXPECT_FLOAT_EQ(ani->m_speed, 12);
    }
}

// A 4 x 4 opaque white picture for the crop tool to cut.
bool SaveWhite(const char* name)
{
    nqImage image;
    if (!image.Create(4, 4, 4)) return false;
    memset(image.m_pixels, 255, image.m_size);
    return image.SavePNG(name);
}

// The crop tool writes below the folder of the script that asks, and
// nowhere else: an absolute output, or a name that climbs out with "..",
// is refused with a log line and nothing is written.
TEST(UIScript, CropImageWritesOnlyBelowTheScript)
{
    TempCwd temp;
    ASSERT_TRUE(temp.ok);
    ASSERT_EQ(mkdir("s", 0755), 0);
    {
        ASSERT_TRUE(SaveWhite("walk1.png"));
        std::string absolute = std::string(temp.dir) + "/abs.ui";
        FILE* f = fopen("s/crop.ui", "wb");
        ASSERT_NE(f, nullptr);
        fprintf(f, "CropImage\n{\n\tOutput %s\n\tOutput ../up.ui\n\tOutput a/../../up2.ui\n"
                   "\tName ..\\Up\n\tImage walk1.png\n\tOutput walk.ui\n\tName Walk\n\tImage walk1.png\n}\n",
                absolute.c_str());
        fclose(f);

        nqUIMgr mgr;
        LogRecorder log;
        ASSERT_TRUE(LoadUI("s/crop.ui", &mgr));
        int refused = 0;
        for (const std::string& line : log.Get())
            refused += line.find("refused") != std::string::npos;
        EXPECT_EQ(refused, 4);
        for (const char* outside : {"abs.ui", "up.ui", "up2.ui", "..\\Up.walk1.png", "s/..\\Up.walk1.png", "walk.ui"})
            EXPECT_NE(access(outside, F_OK), 0) << outside;
        EXPECT_EQ(access("s/walk.ui", F_OK), 0);
        EXPECT_EQ(access("s/Walk.walk1.png", F_OK), 0);
    }
}

// Nor through a link planted beside the script: a linked output file, a
// linked cropped image, a hard link and a linked folder that leads out
// are each refused with a log line, and the file outside keeps its bytes.
TEST(UIScript, CropImageFollowsNoLink)
{
    TempCwd temp;
    ASSERT_TRUE(temp.ok);
    ASSERT_EQ(mkdir("s", 0755), 0);
    {
        ASSERT_TRUE(SaveWhite("walk1.png"));
        for (const char* outside : {"victim.pack", "victim.png", "victim.ui"})
        {
            FILE* f = fopen(outside, "wb");
            ASSERT_NE(f, nullptr);
            fputs("keep", f);
            fclose(f);
        }
        ASSERT_EQ(symlink("../victim.pack", "s/link.pack"), 0);
        ASSERT_EQ(symlink("../victim.png", "s/Link.walk1.png"), 0);
        ASSERT_EQ(symlink("..", "s/up"), 0);
        ASSERT_EQ(link("victim.ui", "s/hard.ui"), 0);
        FILE* f = fopen("s/crop.ui", "wb");
        ASSERT_NE(f, nullptr);
        fputs("CropImage\n{\n\tOutput link.pack\n\tOutput up/new.ui\n\tOutput hard.ui\n"
              "\tOutput up/victim.ui\n\tOutput walk.ui\n\tName Link\n\tImage walk1.png\n}\n",
              f);
        fclose(f);

        nqUIMgr mgr;
        LogRecorder log;
        ASSERT_TRUE(LoadUI("s/crop.ui", &mgr));
        std::string refused;
        for (const std::string& line : log.Get())
            if (line.find("refused") != std::string::npos) refused += line + "\n";
        EXPECT_EQ(refused, "CropImage:link.pack refused: is a link\n"
                           "CropImage:up/new.ui refused: writes only below the script's folder\n"
                           "CropImage:hard.ui refused: has another hard link\n"
                           "CropImage:up/victim.ui refused: writes only below the script's folder\n"
                           "CropImage:Link.walk1.png refused: is a link\n");
        for (const char* outside : {"victim.pack", "victim.png", "victim.ui"})
        {
            char text[16] = {};
            f = fopen(outside, "rb");
            ASSERT_NE(f, nullptr);
            fread(text, 1, sizeof(text) - 1, f);
            fclose(f);
            EXPECT_STREQ(text, "keep") << outside;
        }
        EXPECT_NE(access("new.ui", F_OK), 0);
        EXPECT_EQ(access("s/walk.ui", F_OK), 0);
    }
}

// LoadUI of a missing file logs and fails; the tree stays as it was.
TEST(UIScript, LoadUIMissingFile)
{
    nqUIMgr mgr;
    mgr.Init();
    const std::string before = Dump(mgr);
    LogRecorder log;
    EXPECT_FALSE(mgr.LoadUI("no_such_file.ui"));
    EXPECT_EQ(log.Get().front(), "LoadUI(no_such_file.ui)");
    EXPECT_EQ(log.Get().back(), "LoadUI(no_such_file.ui) file not found!");
    EXPECT_EQ(Dump(mgr), before);
}
} // namespace
