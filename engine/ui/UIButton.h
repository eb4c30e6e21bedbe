// nqUIButton ("Button"): a panel that follows the left mouse button, shows
// an idle, a hover and a pressed look, plays a sound on press and release,
// and raises click and double-click notifications on release over itself.
// nqUICheck ("Check"): a button that flips its pressed state on every
// press and reports each press as a click. The only widgets that click.
#pragma once

#include "engine/ui/UIPanel.h"

class nqUIButton : public nqUIPanel
{
  public:
    enum : uint8_t { STYLE_NONE = 0, STYLE_NORMAL, STYLE_FLAT, STYLE_BORDER };
    enum : int { IMAGE_IDLE = 2, IMAGE_HOVER = 3, IMAGE_PRESSED = 4, IMAGE_ALL = 5 };

    uint8_t m_style = STYLE_NORMAL;
    uint8_t m_pressed = 0;
    uint8_t m_doubleClick = 0;   // the press being followed came from a double click
    uint32_t m_pressedColors[4];
    uint32_t m_hoverColors[4];
    NQSTR m_hoverImage;          // "ImageUp"
    NQSTR m_pressedImage;        // "ImageDown"
    int m_hoverTexture = 0, m_pressedTexture = 0;
    nqShader* m_pressedShader = nullptr;
    nqShader* m_hoverShader = nullptr;
    float m_hoverUV[4] = {0, 0, 1, 1};
    float m_pressedUV[4] = {0, 0, 1, 1};
    NQSTR m_soundDown, m_soundUp;

    explicit nqUIButton(nqUIMgr* mgr);

    const char* GetTypeName() override { return "Button"; }
    int ParseProperty(const char* word, nqReader& reader) override;
    nqUIObject* Clone() override;
    void SaveProperties(FILE* file) override;
    void OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void Draw() override;
    void ComputeRects() override;
    int SetImage(const char* name) override;
    void SetAlpha(float alpha) override;
    void SetColor(uint32_t colour) override;
    void SetColors(const uint32_t* colours) override;

    virtual void CopyButtonFrom(nqUIButton* source);
    virtual void DrawPressedImage();
    virtual void DrawHoverImage();
    virtual void DrawButtonBorder();
    virtual void SetPressedColors(const uint32_t* colours);
    virtual void SetPressedColor(uint32_t colour);
    virtual void SetHoverColors(const uint32_t* colours);
    virtual void SetHoverColor(uint32_t colour);
    virtual void SetButtonImage(const char* name, int kind);
    // May raise a click (and delete this button through it).
    virtual void SetPressed(bool state);

    bool IsPressed() const { return m_pressed != 0; }

  protected:
    void DrawStateImage(const uint32_t* colours, nqShader* shader, const float* uv, int texture);
};

class nqUICheck : public nqUIButton
{
  public:
    explicit nqUICheck(nqUIMgr* mgr) : nqUIButton(mgr) {}

    const char* GetTypeName() override { return "Check"; }
    nqUIObject* Clone() override;
    void SetPressed(bool state) override;
    virtual void CopyCheckFrom(nqUICheck* source) { CopyButtonFrom(source); }
};
