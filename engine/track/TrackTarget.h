// nqTrackTarget: what a track script needs of the window it animates. The
// UI window implements it; a track reads the window's state once when it
// is bound (Bind) and afterwards only sets the parts its last step changed
// (Apply). Positions are the window's left and top; colours are 32-bit
// with red in the lowest byte.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"

// The window state a track starts from.
struct defTrackState
{
    float left = 0, top = 0, width = 0, height = 0;
    float alpha = 1;
    NQVEC3 rotation;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;
};

class nqTrackTarget
{
  public:
    virtual ~nqTrackTarget() = default;

    virtual void GetTrackState(defTrackState* state) const = 0;
    virtual void SetRectWH(float left, float top, float width, float height) = 0;
    virtual void SetPos(float left, float top) = 0;
    virtual void SetWidth(float width) = 0;
    virtual void SetHeight(float height) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetImage(const char* name) = 0;
    virtual void SetAlpha(float alpha) = 0;
    virtual void FlipW() = 0;
    virtual void FlipH() = 0;
    virtual void SetRotation(const NQVEC3& rotation) = 0;
    virtual void SetScale(float x, float y) = 0;
    virtual void SetColor(uint32_t colour) = 0;
};
