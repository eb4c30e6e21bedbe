// nqUIImage ("Image"): a textured rectangle with one colour, a blend mode,
// flips, and rotation and scale about the window's anchor. nqUIAni
// ("Ani"): a flip-book of frames, each its own image, size and anchor,
// played at a fixed rate and pinned to one reference point; the scripts
// written by the manager's "CropImage" tool are made for it.
#pragma once

#include "engine/ui/UIWin.h"

class nqShader;

class nqUIImage : public nqUIWin
{
  public:
    uint32_t m_color = 0xFFFFFFFF;
    NQSTR m_imageName;
    int m_texture = 0;
    nqShader* m_shader = nullptr;
    float m_uv[4] = {0, 0, 1, 1};
    int m_blend[2] = {5, 6}; // source alpha, one minus source alpha

    explicit nqUIImage(nqUIMgr* mgr) : nqUIWin(mgr) {}

    const char* GetTypeName() override { return "Image"; }
    int ParseProperty(const char* word, nqReader& reader) override;
    nqUIObject* Clone() override;
    void SaveProperties(FILE* file) override;
    void Draw() override;
    int SetImage(const char* name) override;
    void SetAlpha(float alpha) override;
    void SetColor(uint32_t colour) override { m_color = colour; }
    uint32_t GetColor() override { return m_color; }
    void FlipW() override;
    void FlipH() override;

    virtual void CopyImageFrom(nqUIImage* source);
    // A blend factor by its shader-script name ("SrcAlpha") or number.
    static int BlendFromWord(const char* word);
};

class nqUIAni : public nqUIImage
{
  public:
    struct defImage
    {
        char name[260] = {};
        int width = 0, height = 0;
        float anchorX = 0, anchorY = 0;           // fractions of the size
        float anchorOffsetX = 0, anchorOffsetY = 0; // width * fraction, height * fraction
        int texture = 0;
        float uv[4] = {0, 0, 1, 1};
    };

    nq::List<defImage> m_frames;
    float m_pos[2] = {0, 0}; // reference point ("Pos")
    float m_speed = 0;       // frames per second
    float m_position = 0;    // play position in frames
    int m_frame = 0;

    explicit nqUIAni(nqUIMgr* mgr) : nqUIImage(mgr) {}

    const char* GetTypeName() override { return "Ani"; }
    int ParseProperty(const char* word, nqReader& reader) override;
    nqUIObject* Clone() override;
    void Update(float seconds) override;
    void Refresh() override;
    void SetPos(float x, float y) override;
    void SetTop(float y) override;
    void SetLeft(float x) override;

    virtual void CopyAniFrom(nqUIAni* source);
    virtual void ShowFrame(int index);
};
