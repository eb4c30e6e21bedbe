// nqUIPanel ("Panel"): a rectangle with a four-corner colour fill, an
// optional image placed in its client area, an optional bevelled border
// and a text laid out by an nqText object. The base of buttons and the
// manager's hint panel. Textures and shaders belong to the managers that
// made them and are never released here.
#pragma once

#include "engine/text/Text.h"
#include "engine/ui/UIWin.h"

class nqShader;

class nqUIPanel : public nqUIWin
{
  public:
    enum : uint8_t { BEVEL_NONE = 0, BEVEL_LINE, BEVEL_LOWER, BEVEL_RAISE };
    enum : uint8_t
    {
        PF_DRAWIMAGE = 0x01,
        PF_DRAWCLIENT = 0x02,
        PF_DRAWBORDER = 0x04,
        PF_MULTILINE = 0x08,
    };
    static const uint32_t DEFAULT_GREY = 0xFFC8C8C8; // 200, 200, 200, alpha 255

    float m_textOrigin[2] = {0, 0};
    NQSTR m_richSource;          // the last text given to SetRichText
    bool m_textBoxLate = false;  // text set while the layout waited: its box follows at Refresh
    nqText m_text;
    uint32_t m_colors[4];        // corners: top-left, top-right, bottom-right, bottom-left
    uint32_t m_borderColor = DEFAULT_GREY;
    uint32_t m_textColors[4];
    uint8_t m_bevel = BEVEL_NONE;
    uint8_t m_textAlignW = ALIGN_CENTER, m_textAlignH = ALIGN_CENTER;
    uint8_t m_panelFlags = PF_DRAWCLIENT | PF_DRAWBORDER;
    uint8_t m_imageAlignW = ALIGN_CLIENT, m_imageAlignH = ALIGN_CLIENT;
    NQSTR m_imageName;
    int m_texture = 0;
    float m_uv[4] = {0, 0, 1, 1};
    nqShader* m_shader = nullptr;
    int m_font = 0;
    int m_imageWidth = 0, m_imageHeight = 0;
    NQUIRECT m_imageRect;        // absolute placement of the image

    explicit nqUIPanel(nqUIMgr* mgr);

    const char* GetTypeName() override { return "Panel"; }
    int ParseProperty(const char* word, nqReader& reader) override;
    nqUIObject* Clone() override;
    void SaveProperties(FILE* file) override;
    void Draw() override;
    void Refresh() override;
    int SetImage(const char* name) override;
    void SetAlpha(float alpha) override;
    void SetColor(uint32_t colour) override { SetColors4(colour); }
    void FlipW() override;
    void FlipH() override;

    virtual void CopyPanelFrom(nqUIPanel* source);
    virtual void DrawBackground();
    virtual void FitToText();
    virtual void LayoutText();
    virtual void LayoutImage();
    virtual void DrawImage();
    virtual void DrawBorderLine();
    virtual void DrawBorderLower();
    virtual void DrawBorderRaise();
    virtual void DrawText();
    virtual void SetText(const char* text);
    virtual void SetTextAlignW(int align);
    virtual void SetTextAlignH(int align);
    virtual void SetTextAlign(int horizontal, int vertical);
    virtual void SetFontSpace(float x, float y);
    // Runs of text: byte 0x03 and a 4-byte colour (low byte first) start a
    // run in that colour; the first run uses the first text colour.
    virtual void SetRichText(const char* text);
    virtual void SetColors(const uint32_t* colours);
    virtual void SetTextColors(const uint32_t* colours);
    virtual void SetTextColor(uint32_t colour);
    virtual void SetMultiLine(bool on);
    virtual void SetTexture(int texture);
    virtual void SetImageWH(int w, int h);
    virtual void SetImageAlign(int horizontal, int vertical);
    virtual void ReplaceIcon(const char* key, const char* image, int w, int h);

    // The text as laid out; null when empty.
    const char* GetText() const { return m_text.m_text.m_text; }
    uint32_t GetColor() override { return m_colors[0]; }
    // Light and dark bevel colours: red, green, blue +/- 50, wrapping.
    static uint32_t Lighter(uint32_t colour);
    static uint32_t Darker(uint32_t colour);

  protected:
    void SetColors4(uint32_t colour);
    void ApplyTextColors();
    NQRECTF ClientBox() const;
    // Writes "\t<word> %s\r\n" for one colour or "\t<word>[4] ..." for four.
    static void SaveColors(FILE* file, const char* word, const uint32_t* colours);
};
