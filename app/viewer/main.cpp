// Vantor HW1: entry point. Opens the window, makes the OpenGL device, scans
// the search paths, registers the viewer's callbacks, runs the loop and
// shuts down in order. With no arguments it behaves as the plain viewer;
// the options below serve users and scripts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "app/viewer/Heap.h"
#include "app/model/ModelImport.h"
#include "app/viewer/Viewer.h"
#include "engine/app/IFace.h"
#include "engine/app/Input.h"
#include "engine/app/MsgMgr.h"
#include "engine/core/Path.h"
#include "engine/render/GLRDev.h"
#include "engine/ui/UIMgr.h"

namespace
{

// The real path of a folder, ending in "/"; false when it is none.
bool FolderPath(const char* folder, char* out, size_t size)
{
    // RealPath may write only size - 1 bytes, which leaves one byte for the "/" appended below.
    // The path must also stat as a directory, so a regular file fails. On failure out is emptied,
    // so callers such as FindDataFolder and ScanSearchPaths can test the first byte for "none".
    struct stat st;
    if (!plat::RealPath(folder, out, size - 1) || stat(out, &st) != 0 || !S_ISDIR(st.st_mode))
    {
        out[0] = 0;
        return false;
    }
    // The slash is added only when missing, so a resolved "/" stays "/" rather than becoming "//".
    if (out[strlen(out) - 1] != '/') strcat(out, "/");
    return true;
}

const char kUsage[] =
    "usage: vantor-hw1 [options] [--] [MODEL]\n"
    "Shows a triangle model (default TEAPOT.TRI) and compares hardware and software\n"
    "transforms. Other mesh files (OBJ, PLY, STL, glTF, OFF, ...) are imported and shown\n"
    "the same way. The program's own files (main.ui, help.ui, TEAPOT.TRI, shaders,\n"
    "images, effects) come from its data folder: --data DIR, then the folder installed\n"
    "with the program. Only when there is no data folder are they looked for in the\n"
    "working directory and the folders below it. A MODEL is opened as named (relative to\n"
    "the working directory), else looked for in the same places.\n"
    "  --data DIR                use DIR as the data folder (your own main.ui, ...); what\n"
    "                            it lacks still comes from the installed data folder\n"
    "  --mode hardware|software  starting render mode (default software)\n"
    "  --no-cull                 start with back-face culling off\n"
    "  --no-clip                 start with line clipping off\n"
    "  --first-person            start with the first-person camera\n"
    "  --shaded                  draw the model filled and lit (in both modes)\n"
    "  --compare                 draw both paths and show where their pictures differ\n"
    "  --frames N                run N frames, print a summary line and exit (status 1\n"
    "                            when the model could not be loaded or no font was found)\n"
    "  --step MS                 animations advance MS milliseconds a frame instead of by\n"
    "                            the clock (reproducible --frames pictures)\n"
    "  --screenshot FILE.png     with --frames: save the last frame before exiting (status\n"
    "                            1 when it cannot be saved; without --frames it is refused:\n"
    "                            in the window, F12 saves the picture)\n"
    "  --dump-ui                 print the UI tree after the first frame; with --frames,\n"
    "                            after the last, once start-up tracks have come to rest\n"
    "  --lod K                   start K levels of detail coarser (as pressing L K times;\n"
    "                            below the number of levels)\n"
    "  --lod-levels N            levels of detail to build (default 8)\n"
    "  --overlay                 software mode: also draw what culling and clipping removed\n"
    "  --watch                   reload the model when its file changes on disk\n"
    "  --up AXIS                 the axis of an imported file that points up: +X, -X, +Y\n"
    "                            (default), -Y, +Z (scans, STL files) or -Z\n"
    "  --headless                draw without a display server (offscreen OpenGL), with\n"
    "                            --frames; implied by --frames when no display is set\n"
    "  --help                    this text\n"
    "  --version                 print the version and exit\n"
    "  --                        end of options: what follows is the model's name\n"
    "Keys: 1 render mode, 2 camera mode, B culling, C clipping, Q/W/E move/rotate/scale,\n"
    "S shear, M shaded, L next level of detail, O overlay, D compare, Home fit the model to\n"
    "the view, F12 screenshot (into $XDG_PICTURES_DIR, else the home folder). Mouse:\n"
    "left drag orbits, right drag and wheel change distance; the wheel scrolls the help,\n"
    "list and console. Drop a model file on the window to load it.\n";

// main copies these into its own start options before pointing the model at an absolute path, so
// g_options.model keeps the name as typed for messages and the summary.
gOptions g_options;
const char* g_dataOption = nullptr; // --data
bool g_modelGiven = false;          // a model was named on the command line
std::string g_modelPath;            // that model as opened (see UserPath)
bool g_headless = false;
bool g_screenshotFailed = false;
int g_framesRun = 0;
std::vector<double> g_frameMs;

// Later options overwrite earlier ones. Every failure prints its reason on standard error and
// returns false, which main turns into exit status 2. --help and --version exit with 0 at once,
// even if later arguments are bad. Checks that depend on several options run only after the loop,
// so options may come in any order.
bool ParseOptions(int argc, char** argv, gOptions& o)
{
    bool modelGiven = false, optionsEnded = false;
    for (int i = 1; i < argc; i++)
    {
        const char* a = argv[i];
        // A lone "-" is not an option (a[1] is 0), so it is taken as a model name; after "--",
        // every argument is.
        bool option = !optionsEnded && a[0] == '-' && a[1] != 0;
        // Consumes the next argument by advancing i, so the loop does not see it again. Returns
        // null, with a message, when the option is last on the line.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc)
            {
                fprintf(stderr, "vantor-hw1: %s needs %s\n", a, what);
                return nullptr;
            }
            return argv[++i];
        };
        // A whole number in [lo, hi]; `range` says which when it is not.
        auto number = [&](long lo, long hi, const char* range, int* out) {
            const char* v = value("a number");
            if (!v) return false;
            char* end = nullptr;
            // The empty check rejects "", *end rejects trailing text, and the range is checked on
            // the long before the cast to int, so the cast always fits. For example, "--lod 3x"
            // leaves end at "x" and is refused.
            long n = strtol(v, &end, 10);
            if (!*v || *end || n < lo || n > hi)
            {
                fprintf(stderr, "vantor-hw1: %s takes %s, not '%s'\n", a, range, v);
                return false;
            }
            *out = (int)n;
            return true;
        };
        if (!option)
        {
            // Only one model may be named; the message names both the first and the second.
            if (modelGiven)
            {
                fprintf(stderr, "vantor-hw1: one model at a time: '%s' and '%s'\n", o.model, a);
                return false;
            }
            o.model = a;
            // The global lets main and ReportMissingData tell a named model from the default one.
            modelGiven = g_modelGiven = true;
        }
        else if (!strcmp(a, "--"))
            optionsEnded = true;
        else if (!strcmp(a, "--help") || !strcmp(a, "-h"))
        {
            fputs(kUsage, stdout);
            exit(0);
        }
        else if (!strcmp(a, "--version"))
        {
            printf("vantor-hw1 %s\n", NQ_VERSION);
            exit(0);
        }
        else if (!strcmp(a, "--mode"))
        {
            const char* v = value("hardware or software");
            if (!v) return false;
            // Hardware is stored as 0 and software as 1.
            if (!strcmp(v, "hardware"))
                o.renderMode = 0;
            else if (!strcmp(v, "software"))
                o.renderMode = 1;
            else
            {
                fprintf(stderr, "vantor-hw1: unknown mode '%s' (hardware or software)\n", v);
                return false;
            }
        }
        else if (!strcmp(a, "--no-cull"))
            o.cull = false;
        else if (!strcmp(a, "--no-clip"))
            o.clip = false;
        else if (!strcmp(a, "--first-person"))
            o.firstPerson = true;
        else if (!strcmp(a, "--shaded"))
            o.shaded = true;
        else if (!strcmp(a, "--compare"))
            o.compare = true;
        else if (!strcmp(a, "--dump-ui"))
            o.dumpUI = true;
        else if (!strcmp(a, "--overlay"))
            o.overlay = true;
        else if (!strcmp(a, "--watch"))
            o.watch = true;
        else if (!strcmp(a, "--headless"))
            g_headless = true;
        else if (!strcmp(a, "--frames"))
        {
            if (!number(1, 100000000, "a positive number", &o.frames)) return false;
        }
        else if (!strcmp(a, "--step"))
        {
            if (!number(1, 10000, "milliseconds from 1 to 10000", &o.stepMs)) return false;
        }
        else if (!strcmp(a, "--lod"))
        {
            if (!number(0, 1000, "a number from 0 to 1000", &o.lod)) return false;
        }
        else if (!strcmp(a, "--lod-levels"))
        {
            if (!number(2, 1000, "a number from 2 to 1000", &o.lodLevels)) return false;
        }
        else if (!strcmp(a, "--up"))
        {
            const char* v = value("an axis");
            if (!v) return false;
            if (!gParseUpAxis(v, &o.up))
            {
                fprintf(stderr, "vantor-hw1: --up takes +X, -X, +Y, -Y, +Z or -Z, not '%s'\n", v);
                return false;
            }
        }
        else if (!strcmp(a, "--screenshot"))
        {
            // The value is stored first and then tested; a missing file name stops here.
            if (!(o.screenshot = value("a file name"))) return false;
            size_t n = strlen(o.screenshot);
            // The suffix is compared without case, so "shot.PNG" passes and "a.png.bak" does not.
            // n < 4 keeps the comparison from reading before the start of a short name.
            if (n < 4 || strcasecmp(o.screenshot + n - 4, ".png") != 0)
            {
                fprintf(stderr, "vantor-hw1: --screenshot writes PNG: the name must end in .png, not '%s'\n",
                        o.screenshot);
                return false;
            }
        }
        else if (!strcmp(a, "--data"))
        {
            // Here the folder only has to exist; ScanSearchPaths later resolves it with
            // FolderPath.
            if (!(g_dataOption = value("a folder"))) return false;
            struct stat st;
            if (stat(g_dataOption, &st) != 0 || !S_ISDIR(st.st_mode))
            {
                fprintf(stderr, "vantor-hw1: --data takes a folder, not '%s'\n", g_dataOption);
                return false;
            }
        }
        else
        {
            fprintf(stderr, "vantor-hw1: unknown option '%s'\n%s", a, kUsage);
            return false;
        }
    }
    // Both values are known only after the loop. With 8 levels, --lod 7 passes and --lod 8 is
    // refused; "--lod 9 --lod-levels 12" passes in either order.
    if (o.lod >= o.lodLevels)
    {
        fprintf(stderr, "vantor-hw1: --lod takes a number from 0 to %d with %d levels (--lod-levels), not %d\n",
                o.lodLevels - 1, o.lodLevels, o.lod);
        return false;
    }
    // Frame saves the screenshot only on the last of a counted run, so without --frames it would
    // never be written.
    if (o.screenshot && o.frames == 0)
    {
        fprintf(stderr, "vantor-hw1: --screenshot saves the last of --frames N frames and needs --frames (in the "
                        "window, F12 saves the picture)\n");
        return false;
    }
    // Only the explicit --headless is refused here; main itself turns on headless for a counted
    // run without a display.
    if (g_headless && o.frames == 0)
    {
        fprintf(stderr, "vantor-hw1: --headless draws offscreen and needs --frames N (and --screenshot FILE.png "
                        "to keep the picture)\n");
        return false;
    }
    return true;
}

// Plays the UI's running tracks to their end (at 30 steps a second, at most
// a minute of them: a looping track never ends), without drawing, so that
// a dump shows windows where they come to rest.
void SettleTracks(nqUIMgr* ui)
{
    // 30 * 60 = 1800 steps of 1/30 s each, so at most 60 seconds of track time. The loop stops
    // early once no track is active.
    for (int step = 0; step < 30 * 60 && ui->m_tracks.m_active.Num() > 0; step++)
        ui->RunTracks(1.0f / 30.0f);
}

void Frame()
{
    // The counter is read before g_main.Frame, so a frame's time also covers the screenshot,
    // Present and any UI dump.
    uint64_t t0 = plat::QueryCounter();
    g_main.Frame();
    // g_framesRun counts finished frames. With --frames 3, the third call sees 2 + 1 >= 3 and is
    // the last.
    bool last = g_options.frames > 0 && g_framesRun + 1 >= g_options.frames;
    // The picture is saved before Present hands the frame over. A failure is only recorded, so the
    // run still ends normally and main returns 1.
    if (last && g_options.screenshot)
    {
        if (const char* why = gSaveScreenshot(g_options.screenshot))
        {
            fprintf(stderr, "vantor-hw1: could not save %s: %s\n", g_options.screenshot, why);
            g_screenshotFailed = true;
        }
    }
    if (g_device) g_device->Present();
    // A counted run dumps after its last frame; an open-ended run dumps after its first frame
    // only.
    if (g_options.dumpUI && g_main.m_ui && (g_options.frames > 0 ? last : g_framesRun == 0))
    {
        // The tracks are settled only for the last-frame dump; they advance without drawing.
        if (last) SettleTracks(g_main.m_ui);
        g_main.m_ui->DumpTree(stdout);
    }
    // Frame times are kept only for the summary of a counted run; an open-ended
    // session would otherwise grow the list without end.
    if (g_options.frames > 0)
        g_frameMs.push_back((double)(plat::QueryCounter() - t0) * 1000.0 / (double)plat::QueryFrequency());
    g_framesRun++;
    // Quitting is posted after the last frame, so Run in main returns and the summary can be
    // printed.
    if (last) plat::PostQuit(0);
}

// The program's data folder: data/ of the source tree for a program run
// where it was built, else the installed one (NQ_DATA_FROM_BIN from the
// program's folder). Empty when there is none.
void FindDataFolder(char* dir, size_t size)
{
    // Emptied first, so each early return leaves "none".
    dir[0] = 0;
    char bin[NQ_MAX_PATH], built[NQ_MAX_PATH], data[NQ_MAX_PATH * 2];
    if (!plat::GetProgramDir(bin, sizeof(bin))) return;
    // If the real path of NQ_BUILT_IN equals the program's folder, the program is running where it
    // was built and uses NQ_SOURCE_DATA.
    if (plat::RealPath(NQ_BUILT_IN, built, sizeof(built)) && strcmp(built, bin) == 0)
        snprintf(data, sizeof(data), "%s", NQ_SOURCE_DATA);
    else
        snprintf(data, sizeof(data), "%s/%s", bin, NQ_DATA_FROM_BIN);
    // FolderPath leaves dir empty when the chosen folder does not exist.
    FolderPath(data, dir, size);
}

// The program's own files come from --data, then from its data folder;
// only without either are the folders below the working directory searched.
// `where` says where for the messages.
void ScanSearchPaths(const char* data, std::string& where)
{
    char chosen[NQ_MAX_PATH];
    // A --data folder that fails to resolve is skipped silently, and the search falls through to
    // the data folder.
    if (g_dataOption && FolderPath(g_dataOption, chosen, sizeof(chosen)))
    {
        g_iface.m_paths.Scan(chosen, true);
        where = chosen;
    }
    // When both are scanned, where reads "A or B" for the messages.
    if (*data)
    {
        g_iface.m_paths.Scan(data, true);
        where += where.empty() ? data : std::string(" or ") + data;
    }
    // The working-directory scan happens only when neither --data nor a data folder was usable.
    if (where.empty())
    {
        g_iface.ScanPaths();
        where = "the working directory or below (there is no data folder)";
    }
}

// Says on standard error which of the start-up files cannot be found, and,
// when something was not found, that the scan below the working directory
// stopped short of some folders.
void ReportMissingData(const std::string& where)
{
    nqPath& paths = g_iface.m_paths;
    // The model is reported only when it is the default one; a named model's load failure is
    // reported by main instead.
    if (!paths.Find("main.ui")) fprintf(stderr, "vantor-hw1: cannot find main.ui in %s\n", where.c_str());
    if (!g_modelGiven && !paths.Find(g_options.model))
        fprintf(stderr, "vantor-hw1: cannot find %s in %s\n", g_options.model, where.c_str());
    // The note about a short scan appears only when the scan stopped and at least one lookup
    // failed.
    if (paths.m_scanStopped && paths.m_notFound > 0)
        fprintf(stderr, "vantor-hw1: looked for files in only the first %d folders below the working directory\n",
                paths.m_scanFolders);
}

// A model the user names is theirs: opened as named, relative to the
// working directory, before the data folder is searched for that name.
std::string UserPath(const char* name)
{
    struct stat st;
    char here[NQ_MAX_PATH];
    // The name is returned unchanged when it is absolute, when it does not exist relative to the
    // working directory (so the search paths can still find it), or when the working directory is
    // unknown.
    if (name[0] == '/' || stat(name, &st) != 0 || !plat::GetCurrentDir(here, sizeof(here))) return name;
    // For example, "cow.obj" opened from "/work" becomes "/work/cow.obj"; the slash is not doubled
    // when the directory already ends in one.
    return std::string(here) + (here[strlen(here) - 1] == '/' ? "" : "/") + name;
}

void PrintSummary()
{
    // With more than one frame, the first frame's time is left out of the median. With 5 frames,
    // the 4 remaining times are sorted and index 2 is taken, which is the upper of the two middle
    // values.
    double median = 0;
    if (g_frameMs.size() > 1)
    {
        std::vector<double> rest(g_frameMs.begin() + 1, g_frameMs.end());
        std::sort(rest.begin(), rest.end());
        median = rest[rest.size() / 2];
    }
    else if (!g_frameMs.empty())
        median = g_frameMs[0];
    // The model may be null after a failed load; its counts then print as 0.
    const gMesh* m = g_main.m_model;
    printf("model=%s triangles=%d drawn=%d mode=%s load_ms=%.1f frame_ms=%.3f lod=%d lod_triangles=%d shaded=%d "
           "points=%zu lines=%zu",
           g_options.model, m ? m->m_triangles : 0, m ? m->m_drawn : 0,
           g_main.m_renderMode == gMain::MODE_HARDWARE ? "hardware" : "software", m ? m->m_loadMs : 0.0,
           median, g_main.m_lod, g_main.LODTriangles(), g_main.m_shaded ? 1 : 0, m ? m->Points() : (size_t)0,
           m ? m->Lines() : (size_t)0);
    double inside = 0, share = 0;
    g_main.ProjectedShare(inside, share);
    printf(" inside=%.3f share=%.3f", inside, share);
    // Threads the software rasteriser drew with; 0 when it never ran.
    printf(" raster_threads=%d", g_main.m_raster ? g_main.m_raster->Threads() : 0);
    // Pixel-difference fields are printed only when compare mode is on.
    if (g_main.m_compare)
    {
        int hardware = 0, software = 0;
        g_main.ComparedPixels(hardware, software);
        printf(" differ=%d covered=%d interior=%d interior_differ=%d hardware_px=%d software_px=%d cull_disagree=%d",
               g_main.m_diff.differ, g_main.m_diff.covered, g_main.m_diff.interior, g_main.m_diff.interiorDiffer,
               hardware, software, g_main.CullRulesDisagree());
    }
    printf("\n");
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Status 2 means the command line was refused.
    if (!ParseOptions(argc, argv, g_options)) return 2;
    gKeepHeap();
    // A counted run on a machine without a display draws offscreen.
    const char* display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    // An empty DISPLAY or WAYLAND_DISPLAY counts as unset.
    bool noDisplay = !(display && *display) && !(wayland && *wayland);
    // An open-ended session needs a window, so it cannot run without a display.
    if (noDisplay && g_options.frames == 0)
    {
        fputs("vantor-hw1: no display (DISPLAY is not set): to draw offscreen, run with --frames N "
              "--screenshot FILE.png\n",
              stderr);
        return 1;
    }
    // A counted run without a display switches to offscreen drawing on its own.
    if (g_options.frames > 0 && noDisplay) g_headless = true;
    plat::SetHeadless(g_headless);

    if (!g_iface.Init("Vantor HW1", 800, 600, 32, false, 24, 8))
    {
        // A display that cannot be opened is no reason to draw offscreen.
        if (g_headless)
            fputs("vantor-hw1: cannot draw offscreen: no OpenGL context without a display here\n", stderr);
        else
            fprintf(stderr, "vantor-hw1: cannot open the display '%s' (%s); --headless draws without one\n",
                    display && *display ? display : wayland, display && *display ? "DISPLAY" : "WAYLAND_DISPLAY");
        // Shutdown is called even though Init failed.
        g_iface.Shutdown();
        return 1;
    }
    g_iface.m_app.AcceptFiles(true);
    g_iface.SetDevice(new GLRDev());
    // Without a font every label, list entry and status line stays blank.
    bool noFont = g_device && !g_device->GetFont(0);
    if (noFont)
        fputs("vantor-hw1: no font could be found: labels, lists and status lines stay blank. Install one "
              "(Debian: fonts-dejavu-core, and fonts-arphic-uming for the interface's own face).\n",
              stderr);
    char data[NQ_MAX_PATH];
    FindDataFolder(data, sizeof(data));
    std::string where;
    ScanSearchPaths(data, where);
    // Frame runs every frame through the message manager. AddUnique keeps it from being added
    // twice.
    g_msgMgr.m_frame.AddUnique(Frame);
    g_msgMgr.m_all.AddUnique(gOnMessage);
    // Only this copy's model points at the absolute path. g_modelPath owns that string, and
    // because it is global, c_str stays valid for the whole run.
    gOptions start = g_options;
    if (g_modelGiven)
    {
        g_modelPath = UserPath(start.model);
        start.model = g_modelPath.c_str();
    }
    bool loaded = g_main.Init(start);
    // The missing-file report comes after Init, so it appears even when the load failed.
    ReportMissingData(where);
    if (!loaded) fprintf(stderr, "vantor-hw1: cannot load %s: %s\n", g_options.model, g_main.m_loadError);
    // When the model produces fewer levels than --lod asks for, the program reports the model's
    // level range and exits with status 2, shutting down g_main before g_iface.
    if (loaded && g_main.m_lod != g_options.lod)
    {
        // A small model makes fewer levels than asked for.
        fprintf(stderr, "vantor-hw1: --lod %d: %s has levels 0 to %d only\n", g_options.lod, g_options.model,
                g_main.m_model ? g_main.m_model->LevelCount() - 1 : 0);
        g_main.Shutdown();
        g_iface.Shutdown();
        return 2;
    }

    // Run returns once Frame posts quit after a counted run's last frame.
    g_iface.m_app.Run();

    // The summary reads g_main, so it must be printed before g_main.Shutdown.
    if (g_options.frames > 0) PrintSummary();
    g_main.Shutdown();
    g_iface.Shutdown();
    // Status 1 for a counted run with a failed load or no font, or for any failed screenshot;
    // otherwise 0.
    return (g_options.frames > 0 && (!loaded || noFont)) || g_screenshotFailed ? 1 : 0;
}
