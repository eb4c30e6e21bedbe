// nqText: rich text laid out in a box with one of the device's fonts and
// drawn character by character: per-character corner colours, word wrapping,
// tab stops, clipping to a visible window, inline icons that replace a
// marker string by a picture, hit testing, word finding and in-place edits
// that keep the colours of the characters that stay.
// Positions are byte offsets into the code-page-950 text; a two-byte
// character takes two. Nodes, lines and the visible list are flat arrays
// reused from one layout to the next: once a text has been laid out, laying
// it out again or drawing it allocates nothing. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Str.h"

class nqFontBase;

// A rectangle in pixels: left, top, right, bottom.
struct NQRECTF
{
    float left = 0, top = 0, right = 0, bottom = 0;
};

enum : uint8_t
{
    NQ_TEXT_WRAP = 0x1, // text flags

    NQ_NODE_UVRECT = 0x1, // node flags: own texture rectangle
    NQ_NODE_ICON = 0x2,   //             an icon stands here
};

// One character.
struct defTextNode
{
    int position = 0;         // text position of its first byte
    int texture = 0;          // glyph texture (or the icon's)
    uint32_t colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint16_t unit = 0;        // code unit
    uint8_t doubleByte = 0;   // not 0 for a two-byte character
    uint8_t bytes = 1;        // 1 or 2 (an icon: its marker's character count)
    uint8_t flags = 0;        // NQ_NODE_*
    float x = 0, y = 0;       // relative to the box's left/top
    float advance = 0;        // 0 hides the node
    float height = 0;
    NQRECTF rect;             // absolute: x, y, x + advance, y + height
    NQRECTF draw;             // absolute: the glyph texture's rectangle
    float glyphWidth = 0, glyphHeight = 0;
    NQRECTF uv;               // icons with a texture rectangle
};

struct defTextLine
{
    int start = 0;       // text position
    int firstNode = 0;
    int bytes = 0;
    float y = 0;
    float height = 0;
};

// A marker string drawn as a picture.
struct defTextIcon
{
    NQSTR marker;
    int texture = 0;
    float width = 0, height = 0;
    NQRECTF uv = {0, 0, 1, 1};
    bool hasRect = false;
    uint32_t colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

class nqText
{
  public:
    nq::List<uint8_t> m_units;        // scratch: code units
    uint8_t m_flags = 0;              // NQ_TEXT_*
    int m_font = 0;                   // device font index
    NQSTR m_text;
    int m_length = 0;                 // bytes
    float m_left = 0, m_top = 0;      // the layout box
    float m_width = 0, m_height = 0;
    float m_glyphWidth = 0, m_glyphHeight = 0; // the font's glyph texture size
    NQRECTF m_box;
    NQRECTF m_clip;                   // relative to left/top
    float m_tabWidth = 0;             // set by the first SetText
    float m_charSpacing = 0;
    float m_lineSpacing = 0;
    nq::List<int> m_indexMap;         // per text byte: its node
    nq::List<defTextNode> m_nodes;
    nq::List<defTextNode*> m_visible;
    nq::List<defTextIcon*> m_icons;   // owned
    nq::List<defTextLine> m_lines;

    nqText() = default;
    nqText(const nqText&) = delete;
    nqText& operator=(const nqText&) = delete;
    virtual ~nqText();

    // Deletes the icons and empties nodes, lines and text.
    virtual void Clear();
    // Code units of a text (as the fonts make them) in the scratch buffer.
    virtual const uint16_t* ToCodeUnits(const char* text, int* count);
    // Takes a copy of the text and lays it out in the rectangle (null: a box
    // of 0 x 0 at the origin, nothing visible) with the device font `font`.
    // Characters that were there before keep their colours; new ones are white.
    virtual void SetText(const char* text, int font, const NQRECTF* rect, bool wrap);
    // Moves the box; every node's absolute and draw rectangle follow.
    virtual void SetPosition(float left, float top);
    virtual void Layout(float width, float height, bool resetClip);
    virtual void SetColors(const uint32_t* colors4);
    virtual void SetColor(uint32_t color);
    // Every occurrence of the string.
    virtual void SetColorsOf(const uint32_t* colors4, const char* string);
    virtual void SetColorOf(uint32_t color, const char* string);
    // Characters at positions start .. start + bytes - 1 (bytes 0: all);
    // icons keep their own colours.
    virtual void SetColorsRange(const uint32_t* colors4, int start, int bytes);
    virtual void SetColorRange(uint32_t color, int start, int bytes);
    virtual void SetSpacing(float charSpacing, float lineSpacing);
    virtual void SetWrap(bool wrap);
    // Visible window in absolute pixels (null: the whole box).
    virtual void SetClip(const NQRECTF* rect);
    virtual float GetTabWidth();
    virtual void UpdateFontMetrics();
    virtual float GetCellWidth();
    virtual float GetLineHeight();
    virtual int GetCharInfo(uint16_t unit, int* width, int* height);
    virtual void GetTextSize(float* width, float* height);
    virtual void GetVisibleSize(float* width, float* height);
    virtual int GetLength() { return m_length; }
    // Byte count of the character at a position; 0 outside the text.
    virtual int GetCharBytes(int position);
    virtual int GetLastCharBytes();
    virtual uint16_t GetLastCode();
    // The character's absolute rectangle; false outside the text.
    virtual bool GetCharRect(int position, NQRECTF* rect);
    virtual int GetLineCount() { return m_lines.Num(); }
    // Position of the first visible character whose rectangle holds the
    // point (edges included); -1 when none does.
    virtual int HitTest(float x, float y);
    // The word under the point: its length, its start in `start`; 0 when
    // nothing is hit. A character that is not a word character is a word of
    // its own, and a word follows it: a space and the word after it.
    virtual int GetWordAt(float x, float y, int* start);
    virtual void AddIconRect(const char* marker, int texture, float width, float height, const NQRECTF& uv);
    virtual void AddIcon(const char* marker, int texture, float width, float height);
    // Gives every occurrence of the marker the icon's picture; no relayout.
    // True when the marker occurs.
    virtual bool ApplyIcon(defTextIcon* icon);
    virtual void ClearIcons();
    virtual void ApplyIcons();
    // Overwrites text bytes with one character and lays out again.
    virtual void FillRange(char ch, int start, int bytes);
    virtual void BuildIndexMap();
    virtual void MeasureChars(const uint16_t* units, int first, int count);
    virtual void BuildVisibleList();
    // Draws the visible characters through the engine's device.
    virtual void Draw();
    // Removes bytes at a position; the other characters keep their colours.
    virtual void Delete(int position, int bytes);
    // Inserts bytes before a position (the length: at the end); inserted
    // characters are white, the others keep their colours.
    virtual void Insert(int position, const char* text, int bytes);
    virtual void CopyFrom(const nqText& other);
    // True when the position is the second byte of a two-byte character.
    virtual bool IsTrailByte(int position);

  protected:
    nqFontBase* Font();
    void Relayout(); // SetText again with the current text, font, box and wrap
};
