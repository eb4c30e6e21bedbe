// GLRecordMesh: a triangle list drawn straight from records that its owner
// keeps in memory, without a copy of its own. A record holds its three
// corners `cornerBytes` apart, each laid out as the buffer's format
// (position, normal, colour ...), and records lie `recordBytes` apart in
// runs of contiguous memory. Each run is lent to the device as a buffer
// object over the owner's own pages (GL_AMD_pinned_memory); one small index
// buffer picks the corners out of any run: with the attributes `step` =
// gcd(recordBytes, cornerBytes) bytes apart, corner k of record t is
// vertex (t recordBytes + k cornerBytes) / step.
// The vertex and index arrays are made only when something reads or
// writes them (Lock, GetVertex, GetIndex, SetIndex), from the records:
// corner k of record t becomes vertex 3t + k, and index i is i. From then
// on the buffer is an ordinary GLMesh drawn from bytes of its own (kept
// only in the device when m_deviceOnly is set). Until then the records
// must stay where they are, unchanged. Main thread only, with the device's
// context current.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/GLMesh.h"

class GLRecordMesh : public GLMesh
{
  public:
    struct Run
    {
        const uint8_t* first; // the first record's first byte
        int records;
    };

    explicit GLRecordMesh(GLRDev* dev) : GLMesh(dev) {}
    ~GLRecordMesh() override;

    // True when the current device can lend memory as buffer objects.
    static bool Available();
    // Releases, then takes the layout of `format` with 32-bit indices for
    // the runs' triangles and draws them from the records. False, with the
    // buffer released, when the device cannot lend memory, the layout does
    // not fit (elements misaligned, a corner longer than `cornerBytes`) or
    // the counts pass what one buffer holds.
    bool Lend(uint32_t format, const std::vector<Run>& runs, int recordBytes, int cornerBytes);
    // True while the records are what is drawn.
    bool Lent() const { return !m_runs.empty(); }

    void Release() override;
    bool Lock(void** vertices = nullptr, void** indices = nullptr) override;
    int GetIndex(int i) override;
    void SetIndex(int i, int value) override;
    uint8_t* GetVertex(int i, float** position = nullptr, float** normal = nullptr, uint8_t** diffuse = nullptr,
                       float** tex0 = nullptr) override;
    void BindArrays() override;
    void DrawElements() override;

  private:
    struct Lending
    {
        unsigned buffer;   // buffer object over the run's pages
        uintptr_t offset;  // of the run's first record inside it
    };
    std::vector<Run> m_runs;
    std::vector<Lending> m_lent; // one per run
    unsigned m_corners = 0;      // the index buffer
    int m_recordBytes = 0, m_cornerBytes = 0, m_step = 0;
    int m_piece = 0; // most records one draw takes (what the index buffer reaches)

    // The arrays from the records: an ordinary GLMesh from then on.
    void Make();
    // Deletes the lent buffer objects and forgets the runs.
    void Forget();
};
