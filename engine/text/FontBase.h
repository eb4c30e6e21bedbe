// nqFontBase: a font registered with the render device, addressed by its
// index in the device's font list. The device owns its fonts and deletes
// them through this base. Only what the device itself calls lives here so
// far: the device pointer and DrawText; glyph tables, measuring and the
// concrete fonts are added with the text subsystem.
#pragma once

class nqRDevBase;

class nqFontBase
{
  public:
    nqRDevBase* m_device = nullptr; // set by nqRDevBase::AddFont

    virtual ~nqFontBase() = default;
    // Draws `length` bytes of text with the pen starting at (x, y): pixels,
    // top-left origin, in the device's current 2D mode.
    virtual void DrawText(float x, float y, const char* text, int length) {}
};
