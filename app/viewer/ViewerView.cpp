// The viewer's conveniences around the view: fitting the model into the
// clip rectangle (Home, "Fit"), the mouse wheel (camera distance or walk
// over the drawing area, scrolling over the help text, the model list and
// the console), the screenshot key (F12) with its passing status line, and
// the line naming the model with the model list's highlight.
//
// [SECTION] fit to view
// [SECTION] mouse wheel
// [SECTION] screenshots
// [SECTION] which model
#include "app/viewer/Viewer.h"

#include <GL/gl.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/image/Image.h"
#include "engine/render/RDevBase.h"
#include "engine/text/FontBase.h"
#include "engine/ui/UIList.h"
#include "engine/ui/UIMemo.h"
#include "engine/ui/UIMgr.h"

namespace
{
const float kFitShare = 0.9f;       // Home: of the clip rectangle's smaller side
const float kWheelStep = 0.2f;      // of the model's bounding radius per wheel notch
const int kScrollPerNotch = 3;      // arrow steps of a list or text per wheel notch
const uint32_t kNoticeMs = 4000;    // how long a passing status line stays
const float kViewLineY = 503.0f;    // the line between the clip rectangle and the bar

// A file name (UTF-8, as the file system gives it) in the engine's text,
// code page 950: Chinese characters as written, a character the code page
// has not (an accented letter, ...) or a byte that is no UTF-8 as '?'.
std::string ShownName(const std::string& name)
{
    bool plain = true;
    for (unsigned char c : name)
        plain = plain && c < 0x80;
    if (plain) return name;
    std::string out(name.size() + 1, '\0'); // never longer: 2 to 4 bytes become 2, 1
    out.resize(plat::UTF8ToCP950(name.c_str(), &out[0], out.size()));
    return out;
}

// Width in pixels of a code-page-950 text drawn with `font`.
float TextWidth(nqFontBase* font, const std::string& text)
{
    nq::List<uint8_t> buffer;
    int count = 0;
    const uint16_t* units = nqToCodeUnits(buffer, text.c_str(), (int)text.size(), &count);
    float width = 0;
    for (int i = 0; i < count; i++)
        width += font->AdvanceOf(units[i]);
    return width;
}
} // namespace

// ---- [SECTION] fit to view ------------------------------------------------------

void gMain::ModelSphere(NQVEC3& centre, float& radius) const
{
    NQVEC3 min, max;
    ModelBounds(min, max);
    NQMATRIX world;
    world.SetIdentity();
    if (m_model) world = m_model->m_world;
    // The box's corners where the world matrix (gizmo, shear) puts them.
    NQVEC3 corners[8];
    for (int i = 0; i < 8; i++)
        corners[i] = TransformCoord({i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z}, world);
    centre = (corners[0] + corners[7]) * 0.5f;
    radius = 0;
    for (const NQVEC3& c : corners)
        radius = std::max(radius, Length(c - centre));
    if (!std::isfinite(radius) || !std::isfinite(centre.x + centre.y + centre.z)) centre = {0, 0, 0}, radius = 50;
}

// Calls visit(point) for every point of the model where its world matrix
// puts it: the triangles' corners, the lines' ends and the points; the
// bounds' corners when it has none.
template <typename F> void gMain::ForEachModelPoint(F visit) const
{
    NQMATRIX world;
    world.SetIdentity();
    if (m_model) world = m_model->m_world;
    if (!m_model || !m_model->HasShape())
    {
        NQVEC3 min, max;
        ModelBounds(min, max);
        for (int i = 0; i < 8; i++)
            visit(TransformCoord({i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z}, world));
        return;
    }
    for (const defTriangle* t = m_model->m_first; t; t = t->next)
        for (const defVertex& v : t->v)
            visit(TransformCoord({v.x, v.y, v.z}, world));
    for (const std::vector<defVertex>* list : {&m_model->m_lineEnds, &m_model->m_points})
        for (const defVertex& v : *list)
            visit(TransformCoord({v.x, v.y, v.z}, world));
}

// The distance from `pivot` along the current view at which every point of
// the model projects within `halfWidth` x `halfHeight` pixels of the
// window's centre (the clip rectangle's centre too). A point q across the
// view from the pivot (camera axes, the view along -z) lies at depth
// distance - q.z and projects |q.x| / (depth * tx) of the half window out,
// so it holds when distance >= q.z + |q.x| / tx'; one pass finds the
// largest such distance.
float gMain::FitDistance(const NQVEC3& pivot, float halfWidth, float halfHeight) const
{
    const float width = (float)g_iface.m_app.m_width, height = (float)g_iface.m_app.m_height;
    const float tx = m_camera.m_tanHalfFov * m_camera.m_aspect * halfWidth / (width * 0.5f);
    const float ty = m_camera.m_tanHalfFov * halfHeight / (height * 0.5f);
    const NQVEC3 base = TransformCoord(pivot, m_camera.m_view);
    double distance = 0;
    const double nearest = 2.0 * m_camera.m_near; // the whole model beyond the near plane
    ForEachModelPoint([&](const NQVEC3& p) {
        NQVEC3 q = TransformCoord(p, m_camera.m_view) - base;
        double need = std::max(std::fabs(q.x) / tx, std::fabs(q.y) / ty);
        need = std::max(need, nearest);
        if (std::isfinite(need)) distance = std::max(distance, need + q.z);
    });
    return (float)distance;
}

float gMain::HomeDistance(const NQVEC3& pivot) const
{
    const gClipRect r = ClipRect();
    const float half = kFitShare * 0.5f * std::min(r.right - r.left, r.bottom - r.top);
    return FitDistance(pivot, half, half);
}

void gMain::FitView()
{
    NQVEC3 centre;
    float radius;
    ModelSphere(centre, radius);
    if (m_cameraMode == CAMERA_FIRST_PERSON)
    {
        // Same direction; the eye steps back from the model's centre.
        m_camera.UpdateFirstPerson();
        NQVEC3 dir = Normalize(m_camera.m_target - m_camera.m_eye);
        float distance = HomeDistance(centre);
        m_camera.m_eye = centre - dir * distance;
        m_camera.UpdateFirstPerson();
        return;
    }
    // The orbit keeps turning round the centre of the model's bounds.
    NQVEC3 min, max;
    ModelBounds(min, max);
    m_camera.m_target = min * 0.5f + max * 0.5f;
    m_camera.UpdateOrbit();
    m_camera.m_distance = std::max(m_unit, HomeDistance(m_camera.m_target));
    m_camera.UpdateOrbit();
}

void gMain::ProjectedShare(double& inside, double& share) const
{
    const double width = g_iface.m_app.m_width, height = g_iface.m_app.m_height;
    const double tx = m_camera.m_tanHalfFov * m_camera.m_aspect, ty = m_camera.m_tanHalfFov;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    bool behind = false;
    ForEachModelPoint([&](const NQVEC3& p) {
        NQVEC3 v = TransformCoord(p, m_camera.m_view);
        double depth = -v.z; // the view looks along -z
        if (!(depth > 0))
        {
            behind = true;
            return;
        }
        double x = width * 0.5 * (1 + v.x / (depth * tx)), y = height * 0.5 * (1 - v.y / (depth * ty));
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    });
    inside = share = 0;
    if (behind || x1 < x0) return;
    // Overlap of [a0, a1] with [b0, b1]; a box of no width counts as a line.
    auto overlap = [](double a0, double a1, double b0, double b1) {
        if (a1 == a0) return a0 >= b0 && a0 <= b1 ? 1.0 : 0.0;
        return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)) / (a1 - a0);
    };
    inside = overlap(x0, x1, 0, width) * overlap(y0, y1, 0, height);
    const gClipRect r = ClipRect();
    double covered = std::max(0.0, std::min(x1, (double)r.right) - std::max(x0, (double)r.left)) *
                     std::max(0.0, std::min(y1, (double)r.bottom) - std::max(y0, (double)r.top));
    share = covered / ((r.right - r.left) * (r.bottom - r.top));
}

// ---- [SECTION] mouse wheel ----------------------------------------------------

void gMain::OnWheel(float notches)
{
    if (notches == 0 || !std::isfinite(notches)) return;
    // Over a window of the UI the wheel is the UI's; the root is the scene.
    nqUIWin* hover = m_ui ? m_ui->m_hover : nullptr;
    if (hover && hover != m_ui->m_root)
    {
        WheelScroll(hover, notches);
        return;
    }
    WheelCamera(notches);
}

void gMain::WheelScroll(nqUIWin* hover, float notches)
{
    // The list, text or console the pointer is over, or one of its parts.
    nqUIScroll* bar = nullptr;
    for (nqUIObject* o = hover; o && !bar; o = o->m_parent)
    {
        if (nqUIList* list = dynamic_cast<nqUIList*>(o)) bar = list->m_vscroll;
        else if (nqUILineBox* box = dynamic_cast<nqUILineBox*>(o)) bar = box->m_scroll;
        if (o == m_ui->m_root) break;
    }
    if (!bar || !bar->IsEnabled()) return;
    int steps = (int)std::lround(std::fabs(notches) * kScrollPerNotch);
    for (int i = 0; i < steps; i++)
        if (notches > 0) bar->StepDown(); // away from the user: towards the top
        else bar->StepUp();
}

void gMain::WheelCamera(float notches)
{
    NQVEC3 centre;
    float radius;
    ModelSphere(centre, radius);
    float step = kWheelStep * radius * notches;
    // Never through the model's centre: the closest the camera comes.
    float nearest = std::max(m_unit, kWheelStep * radius);
    if (m_cameraMode == CAMERA_FIRST_PERSON)
    {
        NQVEC3 dir = Normalize(m_camera.m_target - m_camera.m_eye);
        NQVEC3 to = centre - m_camera.m_eye;
        float ahead = Dot(to, dir), across = LengthSq(to) - ahead * ahead;
        if (across < nearest * nearest)
        {
            // The walk stops where it would come nearer than `nearest`.
            float stop = std::sqrt(nearest * nearest - across);
            if (ahead >= 0 && step > 0) step = std::min(step, std::max(0.0f, ahead - stop));
            if (ahead < 0 && step < 0) step = std::max(step, std::min(0.0f, ahead + stop));
        }
        m_camera.m_eye = m_camera.m_eye + dir * step;
        m_camera.UpdateFirstPerson();
        return;
    }
    float distance = m_camera.m_distance - step;
    // A camera already nearer (a right drag) is not pushed out by a step in.
    if (step > 0) distance = std::max(distance, std::min(nearest, m_camera.m_distance));
    m_camera.m_distance = std::max(distance, m_unit);
    m_camera.UpdateOrbit();
}

// ---- [SECTION] screenshots ------------------------------------------------------

const char* gSaveScreenshot(const char* file)
{
    int w = g_iface.m_app.m_width, h = g_iface.m_app.m_height;
    nqImage image;
    std::vector<unsigned char> rgba;
    try
    {
        rgba.resize((size_t)w * h * 4);
    }
    catch (const std::bad_alloc&)
    {
        return "out of memory";
    }
    if (!image.Create(w, h, 4)) return "out of memory";
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
    // OpenGL's rows run bottom up, the image's top down.
    for (int y = 0; y < h; y++)
    {
        unsigned char* row = image.m_pixels + (size_t)y * w * 4;
        memcpy(row, &rgba[(size_t)(h - 1 - y) * w * 4], (size_t)w * 4);
        for (int x = 0; x < w; x++)
            row[x * 4 + 3] = 255;
    }
    errno = 0;
    if (image.SavePNG(file)) return nullptr;
    return errno ? strerror(errno) : "the PNG writer failed";
}

namespace
{
bool IsDirectory(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// $XDG_PICTURES_DIR, else the pictures folder of the user's
// user-dirs.dirs ("$HOME/..." or an absolute path); empty when neither
// names a folder that exists.
std::string PicturesDir()
{
    const char* env = getenv("XDG_PICTURES_DIR");
    if (env && *env) return IsDirectory(env) ? env : "";
    const char* home = getenv("HOME");
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string dirs = config && *config ? std::string(config) : home && *home ? std::string(home) + "/.config" : "";
    FILE* f = dirs.empty() ? nullptr : fopen((dirs + "/user-dirs.dirs").c_str(), "r");
    if (!f) return "";
    std::string found;
    char line[1024];
    while (fgets(line, sizeof(line), f))
    {
        const char* key = "XDG_PICTURES_DIR=\"";
        if (strncmp(line, key, strlen(key)) != 0) continue;
        std::string value(line + strlen(key));
        value = value.substr(0, value.find('"'));
        if (value.compare(0, 5, "$HOME") == 0) value = (home ? std::string(home) : std::string()) + value.substr(5);
        if (!value.empty() && value[0] == '/') found = value;
    }
    fclose(f);
    return IsDirectory(found) ? found : "";
}

// True when the folder lies in one of the program's data folders (the
// search folders tried before a name as given).
bool InDataFolder(const std::string& folder)
{
    char real[NQ_MAX_PATH];
    if (!plat::RealPath(folder.c_str(), real, sizeof(real) - 1)) return false;
    strcat(real, "/");
    const nqPath& paths = g_iface.m_paths;
    for (int i = 0; i < paths.FirstCount(); i++)
        if (strncmp(real, paths.Directory(i), strlen(paths.Directory(i))) == 0) return true;
    return false;
}

// Where F12 saves: the pictures folder, else the home folder, else the
// working directory; never the program's data folder. Empty when none.
std::string ShotDir()
{
    char here[NQ_MAX_PATH];
    const char* home = getenv("HOME");
    for (std::string dir : {PicturesDir(), std::string(home && *home ? home : ""),
                            std::string(plat::GetCurrentDir(here, sizeof(here)) ? here : "")})
        if (IsDirectory(dir) && !InDataFolder(dir)) return dir;
    return "";
}
} // namespace

// Called at the end of a frame, before it is shown: the back buffer holds
// the picture (drawn without the console).
void gMain::SaveShot()
{
    std::string dir = ShotDir();
    if (dir.empty())
    {
        Notice(false, "Screenshot not saved: no folder for it (set XDG_PICTURES_DIR or HOME)");
        return;
    }
    char stamp[32];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    // A second shot within the same second gets "-2", "-3"...: never over
    // an existing file.
    std::string path;
    for (int n = 1;; n++)
    {
        path = dir + "/vantor-hw1-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            close(fd);
            break;
        }
        if (errno != EEXIST || n >= 100)
        {
            Notice(false, "Screenshot not saved: %s: %s", path.c_str(), strerror(errno));
            return;
        }
    }
    if (const char* why = gSaveScreenshot(path.c_str()))
    {
        unlink(path.c_str());
        Notice(false, "Screenshot not saved: %s: %s", path.c_str(), why);
        return;
    }
    m_lastShot = path;
    Notice(true, "Screenshot saved to %s", path.c_str());
}

void gMain::Notice(bool ok, const char* format, ...)
{
    char text[NQ_MAX_PATH + 128];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_notice = text;
    m_noticeFailed = !ok;
    m_noticeUntil = plat::TickCount() + kNoticeMs;
    nqLog(ok ? NQ_LOG_PROGRESS : NQ_LOG_ERROR, "%s", text);
}

nqUIWin* gMain::HideForShot()
{
    nqUIConsole* console = Console();
    if (!m_shotPending || !console || !console->IsVisible()) return nullptr;
    console->SetVisible(false);
    return console;
}

// ---- [SECTION] which model --------------------------------------------------------

std::string gMain::ModelLine() const
{
    if (m_modelPath.empty()) return "";
    size_t slash = m_modelPath.find_last_of("/\\");
    std::string base = ShownName(slash == std::string::npos ? m_modelPath : m_modelPath.substr(slash + 1));
    if (m_modelLoadFailed) return base + ": " + (m_loadError ? m_loadError : "cannot be read");
    if (!m_model || !m_model->HasShape()) return base + ": no triangles";
    std::string line = base + ": " + std::to_string(m_model->m_triangles) + " triangles";
    if (m_model->Lines()) line += ", " + std::to_string(m_model->Lines()) + " lines";
    if (m_model->Points()) line += ", " + std::to_string(m_model->Points()) + " points";
    if (m_model->m_missingImages == 1) line += ", 1 texture not found";
    else if (m_model->m_missingImages > 1) line += ", " + std::to_string(m_model->m_missingImages) + " textures not found";
    // Software mode culls by these normals, the device by the winding: one
    // of the two shows the model's other side (or nothing, when open).
    if (m_normalsAgainst > m_model->m_triangles / 2)
        line += ", normals against the winding on " + std::to_string(m_normalsAgainst);
    return line;
}

void gMain::DrawViewLines()
{
    nqFontBase* font = g_device ? g_device->GetFont(0) : nullptr;
    if (!font) return;
    std::string line = ModelLine();
    g_device->SetColor(0xFFFFFFFF);
    float x = 4;
    if (!line.empty()) g_device->DrawText(0, x, kViewLineY, line.c_str());
    x += TextWidth(font, line);
    if (m_notice.empty()) return;
    if ((int32_t)(plat::TickCount() - m_noticeUntil) >= 0)
    {
        m_notice.clear();
        return;
    }
    // Right-aligned, after the model's line when there is no room.
    float width = TextWidth(font, m_notice);
    float right = (float)g_iface.m_app.m_width - 4;
    g_device->SetColor(m_noticeFailed ? 0xFF5050FFu : 0xFF90F0A0u); // red / green
    g_device->DrawText(0, std::max(x + 24, right - width), kViewLineY, m_notice.c_str());
    g_device->SetColor(0xFFFFFFFF);
}

void gMain::SetModelPath(const char* name, bool loaded)
{
    m_modelLoadFailed = !loaded;
    m_modelPath = name ? name : "";
    m_normalsAgainst = loaded ? NormalsAgainstWinding() : 0;
    // Looked up, not read: the model may be large.
    std::string found;
    char real[NQ_MAX_PATH];
    if (name && nqFindFile(name, found) && plat::RealPath(found.c_str(), real, sizeof(real))) m_modelPath = real;
    HighlightModel();
}

void gMain::HighlightModel()
{
    nqUIList* list = ModelList();
    if (!list) return;
    int found = -1;
    char real[NQ_MAX_PATH];
    for (int i = 0; i < m_modelFiles.Num() && found < 0 && !m_modelLoadFailed; i++)
        if (plat::RealPath(m_modelFiles[i]->m_text, real, sizeof(real)) && m_modelPath == real) found = i;
    list->m_selected = found; // set directly: selecting would load it again
    nqUIWin* item = list->GetItem(found);
    if (item && !item->IsVisible()) list->ScrollToItem(found);
}
