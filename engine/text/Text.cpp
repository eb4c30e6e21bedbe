// nqText: measuring, wrapping, clipping, icons, hit testing and edits.
// Index of this file:
//   [SECTION] text and measuring
//   [SECTION] layout
//   [SECTION] colours, clip and queries
//   [SECTION] icons
//   [SECTION] drawing and edits
#include "engine/text/Text.h"

#include <cmath>
#include <cstring>

#include "engine/app/IFace.h"
#include "engine/render/RDevBase.h"
#include "engine/text/FontBase.h"

namespace
{
// Only ASCII digits, letters and the underscore count; any unit above 'z', and so any two-byte
// unit, ends a word.
inline bool IsWordChar(uint16_t unit)
{
    return (unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') ||
           unit == '_';
}
// Checks the two-byte flag as well as the unit, so a node marked two-byte never joins a word,
// whatever its unit.
inline bool IsWordNode(const defTextNode& n)
{
    return !n.doubleByte && IsWordChar(n.unit);
}
inline void SetFour(uint32_t* dst, const uint32_t* src)
{
    for (int i = 0; i < 4; i++)
        dst[i] = src[i];
}
} // namespace

// m_icons holds owned pointers, so they are deleted here; the node, line and visible lists hold no
// pointers that need freeing.
nqText::~nqText()
{
    m_icons.DeleteAll();
}

// The font is looked up by index on each call, so every metric follows whatever font the device
// holds at m_font; with no device or font, callers fall back to fixed sizes (16 for cells and
// lines, 32 for tabs).
nqFontBase* nqText::Font()
{
    return g_device ? g_device->GetFont(m_font) : nullptr;
}

// ---- [SECTION] text and measuring ---------------------------------------------------

void nqText::Clear()
{
    // Icons are deleted too, so a SetText with an empty string also drops every icon added before;
    // the tab width, flags, font and box are kept.
    m_icons.DeleteAll();
    m_nodes.Free();
    m_indexMap.Free();
    m_visible.Free();
    m_lines.Free();
    m_text.Set(nullptr);
    m_length = 0;
}

const uint16_t* nqText::ToCodeUnits(const char* text, int* count)
{
    // Length -1 converts up to the terminating zero; the result lives in m_units and is
    // overwritten by the next call.
    return nqToCodeUnits(m_units, text, -1, count);
}

void nqText::SetText(const char* text, int font, const NQRECTF* rect, bool wrap)
{
    if (wrap) m_flags |= NQ_TEXT_WRAP;
    else m_flags &= ~NQ_TEXT_WRAP;
    m_text.Set(text);
    m_length = m_text.m_length;
    m_font = font;
    // Only the first SetText with a zero tab width computes it, so a later font change keeps the
    // earlier tab width.
    if (m_tabWidth == 0) m_tabWidth = GetTabWidth();
    // Must run before MeasureChars, which copies m_glyphWidth and m_glyphHeight into every node.
    UpdateFontMetrics();
    if (rect)
    {
        m_box = *rect;
        m_left = rect->left;
        m_top = rect->top;
        m_width = rect->right - rect->left;
        m_height = rect->bottom - rect->top;
    }
    else
    {
        m_box = NQRECTF();
        m_left = m_top = m_width = m_height = 0;
    }
    if (m_length == 0)
    {
        Clear();
        return;
    }
    int count = 0;
    const uint16_t* units = ToCodeUnits(m_text.m_text, &count);
    int old = m_nodes.Num();
    // Resize keeps the existing nodes, so colours stay by node index, not by character: the third
    // node keeps the third node's colours even if the text there changed.
    m_nodes.Resize(count);
    // Characters past the old end are new: white, no icon.
    for (int i = old; i < count; i++)
        m_nodes[i] = defTextNode();
    // Order matters: the index map needs each node's two-byte flag, layout needs advances and
    // positions, and icons are applied last and relaid out only if one matched.
    MeasureChars(units, 0, count);
    BuildIndexMap();
    Layout(m_width, m_height, true);
    ApplyIcons();
}

// Every node is measured afresh and its flags cleared, which also undoes any icon that stood
// there; a tab's advance is the tab width, not the font's.
void nqText::MeasureChars(const uint16_t* units, int first, int count)
{
    for (int i = first; i < first + count && i < m_nodes.Num(); i++)
    {
        defTextNode& n = m_nodes[i];
        int w = 0, h = 0;
        n.unit = units[i];
        n.doubleByte = (units[i] >> 8) ? 1 : 0;
        n.flags = 0;
        n.texture = GetCharInfo(n.unit, &w, &h);
        n.advance = n.unit == 9 ? m_tabWidth : (float)w;
        n.height = (float)h;
        n.glyphWidth = m_glyphWidth;
        n.glyphHeight = m_glyphHeight;
    }
}

// Example: "A" followed by one two-byte character gives nodes 0 and 1, positions 0 and 1, bytes 1
// and 2, and map {0, 1, 1}; a two-byte node whose second byte lies past the length gets bytes 1.
void nqText::BuildIndexMap()
{
    m_indexMap.Resize(m_length);
    if (m_length > 0) memset(m_indexMap.Data(), 0, sizeof(int) * (size_t)m_length);
    int p = 0;
    for (int j = 0; j < m_nodes.Num() && p < m_length; j++)
    {
        defTextNode& n = m_nodes[j];
        m_indexMap[p] = j;
        n.position = p;
        n.bytes = 1;
        if (n.doubleByte && p + 1 < m_length)
        {
            n.bytes = 2;
            m_indexMap[p + 1] = j;
        }
        p += n.bytes;
    }
}

// ---- [SECTION] layout ------------------------------------------------------------------

void nqText::Layout(float width, float height, bool resetClip)
{
    m_width = width;
    m_height = height;
    // Emptied, not freed: the arrays keep their size for the next layout.
    m_lines.m_count = 0;
    int count = m_nodes.Num();
    if (count > 0) m_lines.Add(defTextLine());
    // The fallback of 1 keeps floor(x / tab) from dividing by zero.
    float tab = m_tabWidth > 0 ? m_tabWidth : 1.0f;
    // Wrapping needs a non-zero box that holds at least one cell and one line; a box 10 wide with
    // a 12-wide cell lays everything out on one line.
    bool wrap = (m_flags & NQ_TEXT_WRAP) && width != 0 && height != 0 && !(GetCellWidth() > width) &&
                !(GetLineHeight() > height);

    // On a single line, line feeds and carriage returns are measured like any other character and
    // start nothing new.
    if (count > 0 && !wrap)
    {
        float x = 0, lineHeight = 0;
        for (int i = 0; i < count; i++)
        {
            defTextNode& n = m_nodes[i];
            // Nodes with no advance (the tail of an icon marker, or a character the font gives no
            // width) keep their old x and y and take no room.
            if (n.advance == 0) continue;
            n.x = x;
            n.y = 0;
            x += n.advance + m_charSpacing;
            // Here the tab snaps after its advance: with tab 24, x 5 and advance 24, x becomes 29
            // and then 24 * floor(29 / 24) = 24.
            if (n.unit == 9) x = tab * std::floor(x / tab);
            if (n.height > lineHeight) lineHeight = n.height;
        }
        defTextLine& line = m_lines[0];
        line.bytes = m_length;
        line.height = lineHeight;
    }
    else if (count > 0)
    {
        float x = 0, lineTop = 0, lineHeight = 0;
        int wordStart = -1;          // node where the current word began (-1: none)
        float wordLineHeight = 0;    // the line height before that word
        bool inWord = false;
        bool seenSpace = false;
        int i = 0;
        while (i < count)
        {
            defTextNode& n = m_nodes[i];
            if (n.advance == 0)
            {
                i++;
                continue;
            }
            // Taken afresh each pass because Add, further down, may move the array.
            defTextLine* line = &m_lines[m_lines.Num() - 1];
            // Kept so that a break before this character closes the line without this character's
            // height.
            float heightBefore = lineHeight;
            // A word may start the line, but breaking before it would gain
            // nothing; and before the first space there are no words yet.
            if (n.doubleByte)
            {
                inWord = false;
                wordStart = -1;
            }
            else if (IsWordChar(n.unit))
            {
                if (!inWord && x > 0 && seenSpace)
                {
                    wordStart = i;
                    wordLineHeight = lineHeight;
                }
                inWord = true;
            }
            else
            {
                inWord = false;
                wordStart = -1;
                if (n.unit == ' ') seenSpace = true;
            }
            // The line height includes the line spacing, and each node sits that spacing below its
            // line's top.
            float effective = n.height + m_lineSpacing;
            if (effective > lineHeight) lineHeight = effective;
            n.x = x;
            n.y = lineTop + m_lineSpacing;

            // The line feed's own byte is counted in neither line: this line ends before it and
            // the next starts after it.
            if (n.unit == 10)
            {
                // The line feed stays on its line; x goes on where it was.
                line->bytes = n.position - line->start;
                line->height = lineHeight;
                lineTop += lineHeight;
                lineHeight = 0;
                defTextLine next;
                next.start = n.position + n.bytes;
                next.firstNode = i + 1;
                next.y = lineTop;
                m_lines.Add(next);
                i++;
                continue;
            }
            // A carriage return only returns x to 0, so "\r\n" breaks the line through the line
            // feed and starts it at the left.
            if (n.unit == 13)
            {
                x = 0;
                i++;
                continue;
            }
            // A tab first snaps x down to the tab grid and then advances
            // like any other character.
            if (n.unit == 9) x = tab * std::floor(x / tab);
            float nx = x + m_charSpacing + n.advance;
            // The x > 0 test puts a character wider than the box alone on a line instead of
            // breaking before it forever.
            if (nx > width && x > 0)
            {
                // Break before the word when it began on this line, else
                // before this character; either is laid out again.
                int restart = i;
                float endedHeight = heightBefore;
                // Example with width 50 and advances of 10 for "ab cdef": c starts a word at node
                // 3, x 30; e would end at 60, so the line ends before c and the loop restarts at
                // node 3 on a new line.
                if (wordStart > line->firstNode)
                {
                    restart = wordStart;
                    endedHeight = wordLineHeight;
                }
                line->bytes = m_nodes[restart].position - line->start;
                line->height = endedHeight;
                lineTop += endedHeight;
                defTextLine next;
                next.start = m_nodes[restart].position;
                next.firstNode = restart;
                next.y = lineTop;
                line = nullptr; // Add may move the array
                m_lines.Add(next);
                x = 0;
                lineHeight = 0;
                wordStart = -1;
                inWord = false;
                i = restart;
                continue;
            }
            x = nx;
            i++;
        }
        // The last line, opened by the last break or feed, takes every byte from its start to the
        // end of the text.
        defTextLine& last = m_lines[m_lines.Num() - 1];
        last.height = lineHeight;
        last.bytes = m_length - last.start;
    }

    m_box.left = m_left;
    m_box.top = m_top;
    m_box.right = m_left + m_width;
    m_box.bottom = m_top + m_height;
    // Passing the box makes the clip cover exactly 0..width by 0..height relative to the box;
    // without a reset the old clip is kept and only the visible list is rebuilt.
    if (resetClip) SetClip(&m_box);
    else BuildVisibleList();
    SetPosition(m_left, m_top);
}

void nqText::SetPosition(float left, float top)
{
    m_left = left;
    m_top = top;
    m_box.left = left;
    m_box.top = top;
    m_box.right = left + m_width;
    m_box.bottom = top + m_height;
    float tab = m_tabWidth > 0 ? m_tabWidth : 1.0f;
    for (int i = 0; i < m_nodes.Num(); i++)
    {
        defTextNode& n = m_nodes[i];
        n.rect.left = left + n.x;
        n.rect.top = top + n.y;
        n.rect.right = n.rect.left + n.advance;
        n.rect.bottom = n.rect.top + n.height;
        // An icon is excluded here; a tab's rectangle ends on the tab grid measured from the box's
        // left: left 100, tab 24, a tab at 110 with advance 24 ends at 100 + 24 * floor(34 / 24) =
        // 124.
        if (n.unit == 9 && !(n.flags & NQ_NODE_ICON))
            n.rect.right = left + tab * std::floor((n.rect.right - left) / tab);
        n.draw.left = n.rect.left;
        n.draw.top = n.rect.top;
        // The draw rectangle has the glyph texture's full size, not the advance, so the quad maps
        // the whole texture one to one.
        n.draw.right = n.rect.left + n.glyphWidth;
        n.draw.bottom = n.rect.top + n.glyphHeight;
    }
}

void nqText::BuildVisibleList()
{
    m_visible.m_count = 0;
    for (int i = 0; i < m_nodes.Num(); i++)
    {
        defTextNode& n = m_nodes[i];
        // Both the node's x and y and the clip are relative to the box; nodes with no width or
        // height are never listed.
        if (n.x < m_clip.left || n.y < m_clip.top || n.x + n.advance > m_clip.right || n.advance == 0 ||
            n.height == 0)
            continue;
        // The first node whose bottom passes the clip ends the list; nodes after it are not
        // checked.
        if (n.y + n.height > m_clip.bottom) break;
        m_visible.Add(&n);
    }
}

// ---- [SECTION] colours, clip and queries ----------------------------------------------

void nqText::SetColors(const uint32_t* colors4)
{
    for (int i = 0; i < m_nodes.Num(); i++)
        SetFour(m_nodes[i].colors, colors4);
}

void nqText::SetColor(uint32_t color)
{
    const uint32_t c[4] = {color, color, color, color};
    SetColors(c);
}

void nqText::SetColorsOf(const uint32_t* colors4, const char* string)
{
    if (!string || !*string || !m_text.m_text) return;
    int len = (int)strlen(string);
    // The search restarts one byte after each match, so overlapping occurrences are all coloured.
    for (const char* p = strstr(m_text.m_text, string); p; p = strstr(p + 1, string))
        SetColorsRange(colors4, (int)(p - m_text.m_text), len);
}

void nqText::SetColorOf(uint32_t color, const char* string)
{
    const uint32_t c[4] = {color, color, color, color};
    SetColorsOf(c, string);
}

void nqText::SetColorsRange(const uint32_t* colors4, int start, int bytes)
{
    if (bytes == 0)
    {
        start = 0;
        bytes = m_length;
    }
    if (start < 0 || bytes < 0 || start >= m_length) return;
    // The end is clamped to the length, so a range running past the text colours up to its last
    // byte.
    int end = start + bytes < m_length ? start + bytes : m_length;
    for (int p = start; p < end; p++)
    {
        // Both bytes of a two-byte character map to the same node, which is simply set twice.
        defTextNode& n = m_nodes[m_indexMap[p]];
        if (!(n.flags & NQ_NODE_ICON)) SetFour(n.colors, colors4);
    }
}

void nqText::SetColorRange(uint32_t color, int start, int bytes)
{
    const uint32_t c[4] = {color, color, color, color};
    SetColorsRange(c, start, bytes);
}

void nqText::SetSpacing(float charSpacing, float lineSpacing)
{
    m_charSpacing = charSpacing;
    m_lineSpacing = lineSpacing;
    // Laying out again resets the clip to the whole box.
    Layout(m_width, m_height, true);
}

void nqText::SetWrap(bool wrap)
{
    if (wrap) m_flags |= NQ_TEXT_WRAP;
    else m_flags &= ~NQ_TEXT_WRAP;
    Layout(m_width, m_height, true);
}

void nqText::SetClip(const NQRECTF* rect)
{
    if (rect)
    {
        // Stored relative to the box so that BuildVisibleList can compare it with node x and y
        // directly.
        m_clip.left = rect->left - m_left;
        m_clip.top = rect->top - m_top;
        m_clip.right = rect->right - m_left;
        m_clip.bottom = rect->bottom - m_top;
    }
    else
    {
        m_clip.left = m_clip.top = 0;
        m_clip.right = m_width;
        m_clip.bottom = m_height;
    }
    BuildVisibleList();
}

float nqText::GetTabWidth()
{
    nqFontBase* font = Font();
    return font ? 2 * font->m_cellWidth : 32.0f;
}

void nqText::UpdateFontMetrics()
{
    if (nqFontBase* font = Font())
    {
        m_glyphWidth = font->m_glyphWidth;
        m_glyphHeight = font->m_glyphHeight;
    }
}

float nqText::GetCellWidth()
{
    nqFontBase* font = Font();
    return font ? font->m_cellWidth : 16.0f;
}

float nqText::GetLineHeight()
{
    nqFontBase* font = Font();
    return font ? font->m_lineHeight : 16.0f;
}

int nqText::GetCharInfo(uint16_t unit, int* width, int* height)
{
    // Without a font every character measures 0 x 0 with texture 0, so layout hides it.
    if (nqFontBase* font = Font()) return font->GetCharInfo(unit, width, height);
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
}

void nqText::GetTextSize(float* width, float* height)
{
    float w = 0, h = 0;
    for (int i = 0; i < m_nodes.Num(); i++)
    {
        const defTextNode& n = m_nodes[i];
        if (n.x + n.advance > w) w = n.x + n.advance;
        if (n.y + n.height > h) h = n.y + n.height;
    }
    if (width) *width = w;
    if (height) *height = h;
}

void nqText::GetVisibleSize(float* width, float* height)
{
    float w = 0, h = 0;
    for (int i = 0; i < m_visible.Num(); i++)
    {
        const defTextNode* n = m_visible[i];
        if (n->x + n->advance > w) w = n->x + n->advance;
        if (n->y + n->height > h) h = n->y + n->height;
    }
    if (width) *width = w;
    if (height) *height = h;
}

int nqText::GetCharBytes(int position)
{
    if (position < 0 || position >= m_length || position >= m_indexMap.Num()) return 0;
    return m_nodes[m_indexMap[position]].bytes;
}

int nqText::GetLastCharBytes()
{
    return m_length > 0 ? GetCharBytes(m_length - 1) : 0;
}

uint16_t nqText::GetLastCode()
{
    // The last byte's node is used, so a text ending in a two-byte character returns that
    // character's unit.
    if (m_length <= 0 || m_indexMap.Num() < m_length) return 0;
    return m_nodes[m_indexMap[m_length - 1]].unit;
}

bool nqText::GetCharRect(int position, NQRECTF* rect)
{
    if (position < 0 || position >= m_length || position >= m_indexMap.Num()) return false;
    if (rect) *rect = m_nodes[m_indexMap[position]].rect;
    return true;
}

int nqText::HitTest(float x, float y)
{
    for (int i = 0; i < m_visible.Num(); i++)
    {
        const NQRECTF& r = m_visible[i]->rect;
        // Coordinates are absolute; edges are inclusive, so a point on an edge two characters
        // share goes to the earlier one in the visible list.
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return m_visible[i]->position;
    }
    return -1;
}

int nqText::GetWordAt(float x, float y, int* start)
{
    int p = HitTest(x, y);
    if (p < 0) return 0;
    int hit = m_indexMap[p];
    int first = hit;
    // Example for "ab cd" hit on the space at 2: the search back is skipped, the search forward
    // takes c and d, and the result is 3 from start 2.
    if (IsWordNode(m_nodes[hit]))
        while (first > 0 && IsWordNode(m_nodes[first - 1]))
            first--;
    int s = m_nodes[first].position;
    int last = hit;
    while (last + 1 < m_nodes.Num() && IsWordNode(m_nodes[last + 1]))
        last++;
    int end = m_nodes[last].position + m_nodes[last].bytes;
    if (end > m_length) end = m_length;
    if (start) *start = s;
    return end - s;
}

bool nqText::IsTrailByte(int position)
{
    // The index map gives both bytes of a two-byte character the same node; after ApplyIcon every
    // byte of a marker maps to the icon's node, so positions inside a marker also count.
    if (position < 1 || position >= m_length || position >= m_indexMap.Num()) return false;
    return m_indexMap[position] == m_indexMap[position - 1];
}

// ---- [SECTION] icons ------------------------------------------------------------------

void nqText::AddIconRect(const char* marker, int texture, float width, float height, const NQRECTF& uv)
{
    // An empty marker is ignored, since strstr would match it at every position.
    if (!marker || !*marker) return;
    defTextIcon* icon = new defTextIcon;
    icon->marker.Set(marker);
    icon->texture = texture;
    icon->width = width;
    icon->height = height;
    icon->uv = uv;
    icon->hasRect = true;
    m_icons.Add(icon);
    // Applies every icon, the earlier ones again too, and lays out again only if one matched.
    ApplyIcons();
}

void nqText::AddIcon(const char* marker, int texture, float width, float height)
{
    if (!marker || !*marker) return;
    defTextIcon* icon = new defTextIcon;
    icon->marker.Set(marker);
    icon->texture = texture;
    icon->width = width;
    icon->height = height;
    m_icons.Add(icon);
    ApplyIcons();
}

bool nqText::ApplyIcon(defTextIcon* icon)
{
    if (!icon || !icon->marker.m_text || !m_text.m_text) return false;
    const char* text = m_text.m_text;
    // Characters count the nodes the icon takes over, bytes the map entries: for ":)" node b
    // becomes the icon, node b + 1 gets advance 0, and position pos + 1 maps to b.
    int chars = CharCount(icon->marker.m_text);
    int len = icon->marker.m_length;
    bool applied = false;
    for (const char* p = strstr(text, icon->marker.m_text); p; p = strstr(p + 1, icon->marker.m_text))
    {
        int pos = (int)(p - text);
        // A match that starts on the second byte of a character is no match.
        if (IsTrailByte(pos)) continue;
        int b = m_indexMap[pos];
        // A marker that would run past the last node is skipped.
        if (b + chars > m_nodes.Num()) continue;
        for (int k = 1; k < chars; k++)
            m_nodes[b + k].advance = 0;
        for (int k = 1; k < len; k++)
            m_indexMap[pos + k] = b;
        defTextNode& n = m_nodes[b];
        n.bytes = (uint8_t)chars;
        n.texture = icon->texture;
        n.advance = n.glyphWidth = icon->width;
        n.height = n.glyphHeight = icon->height;
        SetFour(n.colors, icon->colors);
        n.flags = NQ_NODE_ICON;
        if (icon->hasRect)
        {
            n.flags |= NQ_NODE_UVRECT;
            n.uv = icon->uv;
        }
        applied = true;
    }
    return applied;
}

void nqText::ClearIcons()
{
    m_icons.DeleteAll();
    // Relayout measures every node afresh, which clears icon flags and brings back the marker's
    // characters.
    Relayout();
}

void nqText::ApplyIcons()
{
    bool any = false;
    for (int i = 0; i < m_icons.Num(); i++)
        any |= ApplyIcon(m_icons[i]);
    if (any) Layout(m_width, m_height, true);
}

// ---- [SECTION] drawing and edits ---------------------------------------------------------

void nqText::Draw()
{
    nqRDevBase* dev = g_device;
    if (!dev) return;
    for (int i = 0; i < m_visible.Num(); i++)
    {
        const defTextNode* n = m_visible[i];
        // The texture rectangle is set only for this quad and reset after drawing, so the glyphs
        // after it use the full texture.
        if (n->flags & NQ_NODE_UVRECT) dev->SetQuadUVRect(n->uv.left, n->uv.top, n->uv.right, n->uv.bottom, 0);
        dev->SetQuadColors(n->colors);
        dev->SetTexture(n->texture, 0);
        dev->DrawRect(n->draw.left, n->draw.top, n->draw.right, n->draw.bottom);
        if (n->flags & NQ_NODE_UVRECT) dev->ResetQuadUV(0);
    }
}

void nqText::Relayout()
{
    // The box is copied first because SetText assigns m_box and the layout fields from it.
    NQRECTF box = m_box;
    SetText(m_text.m_text, m_font, &box, (m_flags & NQ_TEXT_WRAP) != 0);
}

void nqText::FillRange(char ch, int start, int bytes)
{
    // A zero byte is refused because it would cut the string short; the text is measured again, so
    // the characters in the range may change in number.
    if (start < 0 || bytes <= 0 || start >= m_length || ch == 0) return;
    int end = start + bytes < m_length ? start + bytes : m_length;
    for (int p = start; p < end; p++)
        m_text.m_text[p] = ch;
    Relayout();
}

void nqText::Delete(int position, int bytes)
{
    if (position < 0 || position >= m_length || bytes < 1) return;
    if (bytes > m_length - position) bytes = m_length - position;
    // Whole nodes are removed: deleting only the second byte of a two-byte character removes that
    // character's node.
    int first = m_indexMap[position];
    int last = m_indexMap[position + bytes - 1];
    int n = last - first + 1;
    // Moving the later nodes down keeps their colours with their characters when SetText measures
    // them again.
    for (int k = last + 1; k < m_nodes.Num(); k++)
        m_nodes[k - n] = m_nodes[k];
    m_nodes.m_count -= n;
    m_text.Erase(position, bytes);
    m_length = m_text.m_length;
    Relayout();
}

void nqText::Insert(int position, const char* text, int bytes)
{
    if (!text || bytes <= 0 || position < 0 || position > m_length) return;
    // strnlen stops at a zero byte inside the given count, so only the bytes before it are
    // inserted.
    int len = (int)strnlen(text, (size_t)bytes);
    if (len <= 0) return;
    // At the end no node is moved: SetText's Resize appends white nodes for the new characters.
    if (position < m_length)
    {
        int n = nqCountChars(text, len);
        int at = m_indexMap[position];
        int old = m_nodes.Num();
        m_nodes.Resize(old + n);
        // Moves the nodes from the insertion point up by the new character count, then clears the
        // gap to white.
        for (int k = old - 1; k >= at; k--)
            m_nodes[k + n] = m_nodes[k];
        for (int k = at; k < at + n; k++)
            m_nodes[k] = defTextNode();
    }
    m_text.Insert(position, text, len);
    m_length = m_text.m_length;
    Relayout();
}

void nqText::CopyFrom(const nqText& other)
{
    // Spacing is copied before SetText so the layout already uses it; colours are copied after, by
    // node index, up to the shorter node list.
    m_charSpacing = other.m_charSpacing;
    m_lineSpacing = other.m_lineSpacing;
    NQRECTF box = other.m_box;
    SetText(other.m_text.m_text, other.m_font, &box, (other.m_flags & NQ_TEXT_WRAP) != 0);
    for (int i = 0; i < m_nodes.Num() && i < other.m_nodes.Num(); i++)
        SetFour(m_nodes[i].colors, other.m_nodes[i].colors);
}
