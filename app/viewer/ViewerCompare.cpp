// The compare view (key D, the "Compare" button, --compare): each frame
// the model is drawn by the hardware path and by the software pipeline,
// each alone on black with the same camera, model and level of detail; the
// two pictures are read back and compared (PictureDiff.h), and the frame
// shows the grid and gizmo as drawn before, the difference over them and
// the status line "Differ: %d pixels (%.2f%%)" (of the pixels either path
// drew). What a path drew is what it wrote, whatever the colour (a black
// model counts): each path marks its pixels in the stencil buffer. With
// the clip rectangle on only the pixels inside it are compared; outside
// it the hardware picture is shown dimmed. Works in wireframe and shaded.
// Pressing D is a key beyond the viewer's original commands.
#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/viewer/Viewer.h"
#include "engine/app/IFace.h"
#include "engine/render/RDevBase.h"

namespace
{
const int kTolerance = 3; // per channel, for two pixels to agree

// The back buffer, rows top first, bytes blue, green, red, alpha. (Read
// straight from OpenGL, as the software path's lines are drawn.)
void ReadPicture(std::vector<uint32_t>& out, int width, int height)
{
    out.resize((size_t)width * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
    for (int y = 0; y < height / 2; y++)
        std::swap_ranges(out.begin() + (size_t)y * width, out.begin() + (size_t)(y + 1) * width,
                         out.begin() + (size_t)(height - 1 - y) * width);
}

// From here every pixel a draw writes is marked 1 in the stencil buffer,
// whatever its colour. False when the frame has no stencil buffer.
bool StartCoverage()
{
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    if (bits <= 0) return false;
    glClearStencil(0);
    glStencilMask(0xFF);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    return true;
}

// The marks since StartCoverage, rows top first (empty without them).
void ReadCoverage(bool marked, std::vector<uint8_t>& out, int width, int height)
{
    if (!marked)
    {
        out.clear();
        return;
    }
    glDisable(GL_STENCIL_TEST);
    out.resize((size_t)width * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int y = 0; y < height / 2; y++)
        std::swap_ranges(out.begin() + (size_t)y * width, out.begin() + (size_t)(y + 1) * width,
                         out.begin() + (size_t)(height - 1 - y) * width);
}
} // namespace

void gMain::DrawCompare()
{
    const int width = g_iface.m_app.m_width, height = g_iface.m_app.m_height;
    std::vector<uint32_t>& scene = m_comparePictures[0];
    std::vector<uint32_t>& hard = m_comparePictures[1];
    std::vector<uint32_t>& soft = m_comparePictures[2];
    std::vector<uint32_t>& diff = m_comparePictures[3];

    ReadPicture(scene, width, height); // the grid and the gizmo
    g_device->Clear(3);
    bool marked = StartCoverage();
    DrawHardware();
    ReadPicture(hard, width, height);
    ReadCoverage(marked, m_compareCover[0], width, height);
    g_device->Clear(3);
    marked = StartCoverage();
    const int overlay = m_overlay; // what the pipeline removed is no part of its picture
    m_overlay = 0;
    DrawSoftware(false);
    m_overlay = overlay;
    ReadPicture(soft, width, height);
    ReadCoverage(marked, m_compareCover[1], width, height);
    g_device->Clear(3);

    diff.resize((size_t)width * height);
    const gDiffRect rect = CompareRect();
    m_diff = gDiffPictures(hard.data(), soft.data(), Cover(0), Cover(1), width, height, rect,
                           kTolerance, diff.data());
    for (uint32_t& p : scene)
        p |= 0xFF000000u; // opaque: the scene is put back as it was
    g_iface.Set2D();
    ShowPicture(PICTURE_SCENE, scene.data(), width, height, width);
    ShowPicture(PICTURE_DIFF, diff.data(), width, height, width);
    if (m_clip) DrawClipOutline();

    char text[160];
    int n = snprintf(text, sizeof(text), "Differ: %d pixels (%.2f%%)", m_diff.differ, m_diff.Percent());
    // The software path culls by the face normal, the device by the
    // winding: where they disagree one path shows a triangle the other not.
    if (int disagree = CullRulesDisagree())
        snprintf(text + n, sizeof(text) - n, "; culling by normal and by winding disagree on %d triangles", disagree);
    m_status[5].Set(text);
}

gDiffRect gMain::CompareRect() const
{
    const int width = g_iface.m_app.m_width, height = g_iface.m_app.m_height;
    if (!m_clip) return {0, 0, width, height};
    // The pixels whose centres lie inside the rectangle, as the software
    // path fills them.
    const gClipRect r = ClipRect();
    auto pixel = [](float v, int hi)
    { return std::min(std::max((int)std::ceil(v - 0.5f), 0), hi); };
    return {pixel(r.left, width), pixel(r.top, height), pixel(r.right, width),
            pixel(r.bottom, height)};
}

const uint8_t* gMain::Cover(int path) const
{
    const size_t pixels = (size_t)g_iface.m_app.m_width * g_iface.m_app.m_height;
    return m_compareCover[path].size() == pixels ? m_compareCover[path].data() : nullptr;
}

void gMain::ComparedPixels(int& hardware, int& software) const
{
    hardware = software = 0;
    const int width = g_iface.m_app.m_width;
    const gDiffRect r = CompareRect();
    const std::vector<uint32_t>& hard = m_comparePictures[1];
    const std::vector<uint32_t>& soft = m_comparePictures[2];
    if (hard.size() != soft.size() || hard.size() < (size_t)width * (size_t)r.y1) return;
    const uint8_t* cover[2] = {Cover(0), Cover(1)};
    for (int y = r.y0; y < r.y1; y++)
        for (int x = r.x0; x < r.x1; x++)
        {
            size_t i = (size_t)y * width + x;
            // Without a mask black, alpha aside, is "not drawn".
            hardware += cover[0] ? cover[0][i] != 0 : (hard[i] & 0xFFFFFFu) != 0;
            software += cover[1] ? cover[1][i] != 0 : (soft[i] & 0xFFFFFFu) != 0;
        }
}

int gMain::CullRulesDisagree()
{
    if (!m_model) return 0;
    const NQMATRIX& world = m_model->m_world;
    const NQVEC3 view = m_camera.m_target - m_camera.m_eye;
    int disagree = 0;
    for (const defTriangle* t = LODRecords(); t; t = t->next)
    {
        double x[3], y[3];
        bool ahead = true;
        for (int k = 0; k < 3 && ahead; k++)
        {
            NQVEC3 v = TransformCoord(TransformCoord({t->v[k].x, t->v[k].y, t->v[k].z}, world), m_camera.m_view);
            ahead = v.z < 0; // the view looks along -z
            x[k] = v.x / -v.z, y[k] = v.y / -v.z;
        }
        if (!ahead) continue;
        // Counter-clockwise on the screen (y up) is the device's front.
        double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (area == 0 || !std::isfinite(area)) continue;
        NQVEC3 n = TransformNormal({t->normal[0], t->normal[1], t->normal[2]}, world);
        float facing = Dot(n, view);
        if (facing != 0 && (area > 0) != (facing < 0)) disagree++;
    }
    return disagree;
}

int gMain::NormalsAgainstWinding() const
{
    int against = 0;
    for (const defTriangle* t = m_model ? m_model->m_first : nullptr; t; t = t->next)
    {
        NQVEC3 p[3];
        for (int k = 0; k < 3; k++)
            p[k] = {t->v[k].x, t->v[k].y, t->v[k].z};
        NQVEC3 front = Cross(p[1] - p[0], p[2] - p[0]);
        if (Dot(front, {t->normal[0], t->normal[1], t->normal[2]}) < 0) against++;
    }
    return against;
}
