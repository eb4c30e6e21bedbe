// Points and lines through the software pipeline (see PointsLines.h). The
// arithmetic per end is the triangle walk's, in the same order, so a line
// drawn here lands on the pixels of a triangle edge between the same ends.
#include "app/model/PointsLines.h"

#include <GL/gl.h>

#include "app/pipeline/PipelineWalk.h"
#include "engine/app/IFace.h"
#include "engine/render/RDevBase.h"

namespace
{
// Projector keeps the view direction, the offset of the plane through the eye and the
// world-view-projection matrix, so each end costs one plane test and one matrix transform.
struct Projector
{
    const float* m;
    NQVEC3 d;
    float D, width, height;

    // D places the plane through the eye: side = Dot(d, v) + D is zero at the eye and positive
    // ahead of it. For example, eye (0,0,0) and target (0,0,1) give D = 0, and a vertex at z = 5
    // gives side 5.
    explicit Projector(const gPipelineInput& in)
        : m(in.wvp.m), d(Normalize(in.target - in.eye)), D(-Dot(d, in.eye)), width(in.width), height(in.height)
    {
    }
    // False for an end on or behind the eye, which has no pixel position.
    bool Project(const defVertex& v, float& px, float& py) const
    {
        float side = d.x * v.x + d.y * v.y + d.z * v.z + D;
        float cx = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
        float cy = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
        float cw = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
        // The negated form also fails a NaN side or w.
        if (!(side >= 0 && cw > 0)) return false;
        // Clip x/w of -1 maps to 0 and +1 to width, with y flipped so +1 lands on row 0; cx/cw = 0
        // with width 800 gives 400.
        px = ((cx / cw) * 0.5f + 0.5f) * width;
        py = (1.0f - ((cy / cw) * 0.5f + 0.5f)) * height;
        return true;
    }
};
} // namespace

int TransformSegmentsChunk(const defVertex* ends, size_t lines, size_t& cursor, const gPipelineInput& in,
                           nq::List<defVertex>& batch)
{
    Projector p(in);
    const gClipRect r = in.clip;
    int count = 0, drawn = 0;
    size_t k = cursor;
    // Two slots must be free for both ends. The loop leaves k on the first line not walked, which
    // becomes the cursor.
    for (; k < lines && count + 2 <= batch.m_capacity; k++)
    {
        const defVertex& a = ends[2 * k];
        const defVertex& b = ends[2 * k + 1];
        float ax, ay, bx, by;
        // A line with either end behind the eye is dropped whole, not shortened.
        if (!p.Project(a, ax, ay) || !p.Project(b, bx, by)) continue;
        if (pipeline::Rejected(ax, ay, bx, by, r)) continue;
        if (in.clipLines)
        {
            float cax = ax, cay = ay, cbx = bx, cby = by;
            // Each end is clipped toward the other's unclipped position, which is why copies are
            // used; clipping a in place first would change where b is clipped toward.
            ClipEndpoint(cax, cay, bx, by, r);
            ClipEndpoint(cbx, cby, ax, ay, r);
            // After clipping, the line may still miss the rectangle, so it is tested again.
            if (pipeline::Rejected(cax, cay, cbx, cby, r)) continue;
            ax = cax, ay = cay, bx = cbx, by = cby;
        }
        pipeline::PutVertex(batch.m_data + count++, ax, ay, a.color);
        pipeline::PutVertex(batch.m_data + count++, bx, by, b.color);
        drawn++;
    }
    // The count is set, not added to, so each chunk replaces the batch's previous contents.
    batch.m_count = count;
    cursor = k;
    return drawn;
}

int TransformPointsChunk(const defVertex* points, size_t n, size_t& cursor, const gPipelineInput& in,
                         nq::List<defVertex>& batch)
{
    Projector p(in);
    const gClipRect r = in.clip;
    int count = 0;
    size_t k = cursor;
    for (; k < n && count < batch.m_capacity; k++)
    {
        float x, y;
        if (!p.Project(points[k], x, y)) continue;
        // clipLines also governs points: an outside point is skipped rather than clipped.
        if (in.clipLines && (x < r.left || x > r.right || y < r.top || y > r.bottom)) continue;
        pipeline::PutVertex(batch.m_data + count++, x, y, points[k].color);
    }
    batch.m_count = count;
    cursor = k;
    return count;
}

void gDrawPixelBatch(const nq::List<defVertex>& batch, bool points)
{
    if (batch.Num() == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // Both arrays are read interleaved from the same defVertex records, with a stride of
    // sizeof(defVertex).
    glVertexPointer(3, GL_FLOAT, sizeof(defVertex), &batch[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(defVertex), batch[0].color);
    if (points) glPointSize(kPointPixels);
    glDrawArrays(points ? GL_POINTS : GL_LINES, 0, batch.Num());
    // The point size goes back to 1 so later point draws are not widened.
    if (points) glPointSize(1);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

void gDrawPointLineBuffers(const nq::List<nqMeshBase*>& buffers)
{
    // With no device or no buffers, nothing is done, and the point size is left unchanged.
    if (!g_device || buffers.Num() == 0) return;
    glPointSize(kPointPixels);
    for (nqMeshBase* buffer : buffers)
        g_device->DrawMeshBuffer(buffer);
    glPointSize(1);
}
