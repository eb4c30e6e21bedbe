// nqUILineBox, nqUIMemo, nqUIConsole: the text area, row counting and
// placement of the visible lines shared by both, the memo's lines from
// scripts, files and code, and the console's ring and command line.
// Adding a line lays out that line only; the row count walks back from
// the last line just until the area is full, so adding stays cheap however
// long the memo grows.
//
// [SECTION] shared line box
// [SECTION] memo
// [SECTION] console
#include "engine/ui/UIMemo.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/core/File.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/render/RDevBase.h"
#include "engine/text/FontBase.h"
#include "engine/ui/UIMgr.h"

using namespace nqUIScript;

namespace
{
// Script words for a memo's properties, each mapped to its case in nqUIMemo::ParseProperty; "Line"
// and "Text" share code 1, and "}" maps to -1 so it is reported back to the block reader rather
// than handled as a property.
const defWordCode k_memoWords[] = {{"Line", 1},       {"Text", 1},         {"File", 2}, {"LineColor", 3},
                               {"LineColor[4]", 4}, {"AutoScroll", 5}, {"}", -1}};
// The console adds one property of its own; any other word returns 0 and goes to the panel's
// parser.
const defWordCode k_consoleWords[] = {{"MaxLine", 1}, {"}", -1}};

// Callback for the scroll bar's change record: a new scroll value only moves which lines are
// placed, so no line is wrapped again.
void LayoutVisibleThunk(void* box, nqUIWin*)
{
    static_cast<nqUILineBox*>(box)->LayoutVisible();
}

// Callback for Enter in the command edit, forwarding to the console that registered it.
void ExecuteThunk(void* console, nqUIWin*)
{
    static_cast<nqUIConsole*>(console)->ExecuteCommand();
}

// Converts the integer UI rectangle into the float rectangle that the text object takes for its
// box and clip.
NQRECTF ToRectF(const NQUIRECT& r)
{
    NQRECTF f;
    f.left = r.left;
    f.top = r.top;
    f.right = r.right;
    f.bottom = r.bottom;
    return f;
}
} // namespace

// ---- [SECTION] shared line box -------------------------------------------------------------

nqUILineBox::nqUILineBox(nqUIMgr* mgr) : nqUIPanel(mgr)
{
    // Lines wrap by default, so one long line takes several rows and the scroll bar counts rows,
    // not lines.
    m_panelFlags |= PF_MULTILINE;
    m_text.SetWrap(true);
    m_scroll = new nqUIScrollH(mgr);
    m_scroll->m_align = ALIGN_RIGHT;
    m_scroll->m_width = 16;
    // The scroll bar is created, configured and then added as a child, so the panel owns it;
    // ForgetReferences clears the pointer if it is deleted first.
    m_scroll->m_onChange.Set(this, &LayoutVisibleThunk);
    AddChild(m_scroll);
}

void nqUILineBox::ForgetReferences(nqUIObject* gone)
{
    // Clearing the pointer keeps ComputeArea, FirstVisibleLine and UpdateScrollRange from touching
    // a deleted scroll bar; each of them checks for null.
    if (gone == m_scroll) m_scroll = nullptr;
    nqUIPanel::ForgetReferences(gone);
}

int nqUILineBox::RowsOf(UILine* line)
{
    int rows = line->text.GetLineCount();
    // An empty line still takes one row, so m_rowTotal and FirstVisibleLine agree with the height
    // LayoutLine gives it.
    return rows > 0 ? rows : 1;
}

void nqUILineBox::ComputeArea()
{
    m_area = m_client;
    if (m_scroll && m_scroll->IsVisible())
    {
        // The scroll bar's width is taken off the side it docks to; with any other alignment, or
        // when it is hidden, the area is the whole client rectangle.
        if (m_scroll->GetAlign() == ALIGN_LEFT) m_area.left += m_scroll->GetWidth();
        else if (m_scroll->GetAlign() == ALIGN_RIGHT) m_area.right -= m_scroll->GetWidth();
    }
}

void nqUILineBox::Refresh()
{
    nqUIPanel::Refresh();
    // The old size and origin are kept so the work below can be chosen by what changed.
    float oldWidth = m_areaWidth, oldHeight = m_areaHeight;
    NQUIRECT old = m_area;
    ComputeArea();
    m_areaWidth = m_area.right - m_area.left;
    m_areaHeight = m_area.bottom - m_area.top;
    // Lines wrap by the area's size: only a new size lays them out again.
    if (m_areaWidth != oldWidth || m_areaHeight != oldHeight) LayoutAllLines();
    else if (m_area.left != old.left || m_area.top != old.top) LayoutVisible();
    // Runs in every case, because the scroll range depends on the area height as well as on the
    // lines.
    UpdateScrollRange();
}

void nqUILineBox::SetLineText(UILine* line, const char* text, int font)
{
    std::string cut;
    if (text && strnlen(text, kMaxLineBytes + 1) > kMaxLineBytes)
    {
        // Cut between characters: a double-byte character is not split.
        size_t n = 0;
        while (n < kMaxLineBytes && text[n])
            n += (unsigned char)text[n] >= 0x81 && text[n + 1] && n + 1 < kMaxLineBytes ? 2 : 1;
        cut.assign(text, n);
        nqLog(NQ_LOG_ERROR, "%s: a line of more than %zu bytes cut to its first %zu",
              GetName() ? GetName() : "Memo", kMaxLineBytes, n);
        text = cut.c_str();
    }
    NQRECTF box = ToRectF(m_area);
    line->text.SetSpacing(m_text.m_charSpacing, m_text.m_lineSpacing);
    // The box's tab stops (its TabWidth) hold for each of its lines.
    line->text.m_tabWidth = m_text.m_tabWidth;
    // The text is given the current area as its box, so a line laid out before the first Refresh
    // wraps again once the area has a size.
    line->text.SetText(text, font, &box, (m_panelFlags & PF_MULTILINE) != 0);
}

void nqUILineBox::LayoutLine(UILine* line)
{
    // The line's old rows are taken out of m_rowTotal before wrapping and its new rows added
    // after, so a re-wrap to a new width keeps the total exact.
    CountRows(line, -1);
    line->text.Layout(m_areaWidth, m_areaHeight, true);
    float w = 0, h = 0;
    line->text.GetTextSize(&w, &h);
    if (h == 0)
    {
        nqFontBase* font = g_device ? g_device->GetFont(line->text.m_font) : nullptr;
        // A line with no text measures zero height; it takes the font's line height, or 16 without
        // a device or font, so empty lines still take space when they are stacked.
        h = font ? font->m_lineHeight : 16.0f;
    }
    line->height = h;
    CountRows(line, +1);
}

void nqUILineBox::LayoutAllLines()
{
    for (int i = 0; i < m_lines.Num(); i++)
        LayoutLine(m_lines[i]);
}

void nqUILineBox::UpdateScrollRange()
{
    int count = 0, walked = 0;
    float remaining = m_areaHeight;
    // Walks rows up from the bottom while the area still has room. Example: area 100, five one-row
    // lines of 30 give remaining 70, 40, 10, then -20; the fourth row from the bottom is counted
    // and the walk stops, so count is 1.
    for (int i = m_lines.Num() - 1; i >= 0 && remaining > 0; i--)
    {
        UILine* line = m_lines[i];
        nqText& t = line->text;
        walked += RowsOf(line);
        if (t.GetLineCount() == 0)
        {
            count++;
            remaining -= line->height;
            continue;
        }
        for (int r = t.GetLineCount() - 1; r >= 0; r--)
        {
            if (remaining <= 0)
            {
                count++;
                continue;
            }
            remaining -= t.m_lines[r].height;
            // A row that crosses the top edge counts as out of view; the rows that fill the area
            // exactly do not.
            if (remaining < 0) count++;
        }
    }
    // Every row above the walk is out of view.
    count += m_rowTotal - walked;
    // Continuing the example, with walked 4 and m_rowTotal 5 the maximum is 2, and value 2 shows
    // rows 2 to 4, whose 90 pixels fit.
    if (m_scroll) m_scroll->SetMax((float)count);
    // The range may have clamped the value, so the visible lines are placed again from it.
    LayoutVisible();
}

int nqUILineBox::FirstVisibleLine(int* row)
{
    int r = m_scroll ? nqUIToInt(m_scroll->m_value) : 0;
    if (row) *row = 0;
    if (r < 0) r = 0;
    int n = m_lines.Num();
    // A value at or past the last row, including a box with no lines, yields the line count, and
    // LayoutVisible then places nothing.
    if (r >= m_rowTotal) return n;
    // From whichever end is nearer: the view usually follows the last line.
    if (r < m_rowTotal / 2)
    {
        for (int i = 0; i < n; i++)
        {
            int rows = RowsOf(m_lines[i]);
            if (r < rows)
            {
                if (row) *row = r;
                return i;
            }
            r -= rows;
        }
        return n;
    }
    int after = m_rowTotal - r; // rows from the wanted one to the end
    for (int i = n - 1; i >= 0; i--)
    {
        int rows = RowsOf(m_lines[i]);
        if (after <= rows)
        {
            if (row) *row = rows - after;
            return i;
        }
        after -= rows;
    }
    return n;
}

void nqUILineBox::LayoutVisible()
{
    // Only the count is reset: the entries point at lines owned elsewhere, and the storage is
    // reused on each call.
    m_visible.m_count = 0; // emptied, not freed
    float y = m_area.top;
    int row = 0;
    int first = FirstVisibleLine(&row);
    if (first < m_lines.Num() && row > 0)
    {
        nqText& t = m_lines[first]->text;
        // The first line starts above the area by the heights of its rows scrolled past, so its
        // visible rows begin at the top; the clip below hides the rows above.
        for (int r = 0; r < row && r < t.GetLineCount(); r++)
            y -= t.m_lines[r].height;
    }
    NQRECTF clip = ToRectF(m_area);
    for (int i = first; i < m_lines.Num(); i++)
    {
        UILine* line = m_lines[i];
        line->text.SetPosition(m_area.left, y);
        line->text.SetClip(&clip);
        m_visible.Add(line);
        y += line->height;
        // Stops after the first line that reaches the bottom, so a partly shown last line is still
        // placed and then clipped.
        if (y >= m_area.bottom) break;
    }
}

void nqUILineBox::DrawText()
{
    for (int i = 0; i < m_visible.Num(); i++)
        if (m_visible[i]->text.GetLength() > 0) m_visible[i]->text.Draw();
}

void nqUILineBox::SaveWithParts(FILE* file, nqUIObject* command)
{
    // The memo passes a null command; the console passes its edit, so both parts are written as
    // Param blocks under these names.
    nqUIObject* parts[2] = {m_scroll, command};
    static const char* const k_names[2] = {"ScrollH", "Command"};
    nqUISaveWithParts(this, file, parts, k_names, 2);
}

// ---- [SECTION] memo -----------------------------------------------------------------------

nqUIMemo::~nqUIMemo()
{
    // The visible list holds borrowed pointers, so only its storage is freed; the memo owns the
    // lines and deletes them.
    m_visible.Free();
    m_lines.DeleteAll();
}

int nqUIMemo::ParseProperty(const char* word, nqReader& reader)
{
    int code = WordCode(k_memoWords, word);
    switch (code)
    {
    case 0:
        // Code 0 is a word not in the table, so it is handed to the panel's properties.
        return nqUIPanel::ParseProperty(word, reader);
    case 1: // Line <colour> <one word> / Text <colour> <one word>
    {
        uint32_t colour = ParseColor(reader.NextWord());
        const char* text = reader.NextWord();
        // The text is a single word of the script, so a line with spaces has to come from a file
        // or from code.
        AddLineColor(colour, text);
        break;
    }
    case 2: // File <file name>
    {
        const char* file = reader.NextWord();
        // With no file name the parse is flagged as an error and nothing is loaded.
        if (!file) nqParseError = true;
        else LoadFile(file);
        break;
    }
    case 3: // LineColor <index> <colour>
    {
        int index = ParseInt(reader.NextWord());
        SetLineColor(index, ParseColor(reader.NextWord()));
        break;
    }
    case 4: // LineColor[4] <index> <c0> <c1> <c2> <c3>
    {
        int index = ParseInt(reader.NextWord());
        uint32_t c[4];
        for (int i = 0; i < 4; i++)
            c[i] = ParseColor(reader.NextWord());
        SetLineColors(index, c);
        break;
    }
    case 5: // AutoScroll <bool>
        SetFlag(m_memoFlags, MF_AUTOSCROLL, ReadBool(reader));
        break;
    default:
        break;
    }
    // The code is returned, including -1 for "}", so the caller can tell the end of the block from
    // a property.
    return code;
}

void nqUIMemo::ParamBlock(const char* name, nqReader& reader)
{
    // Param ScrollH { properties of the scroll bar }
    if (name && m_scroll && strcasecmp(name, "ScrollH") == 0) m_scroll->ReadBlock(reader);
    else nqUIPanel::ParamBlock(name, reader);
}

void nqUIMemo::Save(FILE* file)
{
    SaveWithParts(file, nullptr);
}

nqUIObject* nqUIMemo::Clone()
{
    nqUIMemo* copy = new nqUIMemo(m_mgr);
    // Properties and lines are copied first; the children are then matched so that the copy's own
    // scroll bar is not duplicated.
    copy->CopyMemoFrom(this);
    copy->CopyMemoChildren(this);
    return copy;
}

void nqUIMemo::CopyMemoFrom(nqUIMemo* source)
{
    if (!source || source == this) return;
    CopyPanelFrom(source);
    // The scroll bar copies only its axis settings; the copy's bar stays the one wired to this box
    // in the constructor.
    if (m_scroll && source->m_scroll) m_scroll->CopyAxisScrollFrom(source->m_scroll);
    m_memoFlags = source->m_memoFlags;
    // The visible list points at the lines about to be deleted, so it is emptied before them.
    m_visible.m_count = 0;
    m_lines.DeleteAll();
    m_rowTotal = 0;
    for (int i = 0; i < source->m_lines.Num(); i++)
    {
        UILine* line = new UILine;
        line->text.CopyFrom(source->m_lines[i]->text);
        line->height = source->m_lines[i]->height;
        m_lines.Add(line);
        CountRows(line, +1);
    }
    // Copied heights came from the source's area, so every line is wrapped again in this box's
    // area.
    LayoutAllLines();
    UpdateScrollRange();
}

void nqUIMemo::CopyMemoChildren(nqUIMemo* source)
{
    nqUIObject* own[1] = {m_scroll};
    nqUIObject* theirs[1] = {source ? source->m_scroll : nullptr};
    CopyChildrenKeeping(source, own, theirs, 1);
}

void nqUIMemo::LoadFile(const char* file)
{
    if (!file) return;
    nqFile* f = nqOpenFile(file, "rb");
    if (!f) return; // the file layer has logged it
    // The name is recorded once the file opens, even if the read stops early at a limit.
    m_fileName.Set(file);
    const char* p = f->Text();
    const char* end = p + f->m_size;
    // A file larger than kMaxFileBytes is read only up to that size, with a log line.
    if (f->m_size > (int64_t)kMaxFileBytes)
    {
        nqLog(NQ_LOG_ERROR, "%s: %lld bytes, more than a text box reads: the first %zu shown", file,
              (long long)f->m_size, kMaxFileBytes);
        end = p + kMaxFileBytes;
    }
    std::string text;
    for (int lines = 0; p < end; lines++)
    {
        if (lines == kMaxFileLines)
        {
            nqLog(NQ_LOG_ERROR, "%s: more than %d lines: the first %d shown", file, kMaxFileLines,
                  kMaxFileLines);
            break;
        }
        const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
        const char* stop = eol ? eol : end;
        text.assign(p, (size_t)(stop - p));
        // Carriage returns are dropped, so CRLF files give the same lines as LF files.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        UILine* line = new UILine;
        // An empty line is passed as null text; LayoutLine then gives it the font's line height.
        SetLineText(line, text.empty() ? nullptr : text.c_str(), m_font);
        line->text.SetColors(m_textColors);
        m_lines.Add(line);
        // Rows counted here come from the unlaid text and are corrected when LayoutAllLines lays
        // out each line.
        CountRows(line, +1);
        // When the last line has no newline, stop is end, so p goes past end and the loop ends.
        p = stop + 1;
    }
    delete f;
    // Lays out every line, not only the new ones, once for the whole file instead of once per
    // line.
    LayoutAllLines();
    UpdateScrollRange();
}

int nqUIMemo::AddLine(const uint32_t* colours4, const char* text)
{
    UILine* line = new UILine;
    SetLineText(line, text, m_font);
    line->text.SetColors(colours4 ? colours4 : m_textColors);
    // The box's icons are copied into each new line, so icon markers added before this line are
    // drawn in it too.
    for (int i = 0; i < m_text.m_icons.Num(); i++)
    {
        const defTextIcon* icon = m_text.m_icons[i];
        if (icon->hasRect) line->text.AddIconRect(icon->marker.m_text, icon->texture, icon->width, icon->height, icon->uv);
        else line->text.AddIcon(icon->marker.m_text, icon->texture, icon->width, icon->height);
    }
    m_lines.Add(line);
    CountRows(line, +1);
    LayoutLine(line);
    UpdateScrollRange();
    // With AutoScroll the view follows the newest line; SetValue to the maximum shows the last
    // rows.
    if ((m_memoFlags & MF_AUTOSCROLL) && m_scroll) m_scroll->SetValue(m_scroll->m_max);
    return m_lines.Num() - 1;
}

int nqUIMemo::AddLineColor(uint32_t colour, const char* text)
{
    const uint32_t four[4] = {colour, colour, colour, colour};
    return AddLine(four, text);
}

void nqUIMemo::RemoveLine(int index)
{
    if (index < 0 || index >= m_lines.Num()) return;
    UILine* line = m_lines[index];
    m_lines.RemoveAt(index);
    // The line leaves the visible list before it is deleted, so no drawn entry points at freed
    // memory.
    m_visible.Remove(line);
    CountRows(line, -1);
    delete line;
    UpdateScrollRange();
}

void nqUIMemo::ClearLines()
{
    m_visible.m_count = 0;
    m_lines.DeleteAll();
    m_rowTotal = 0;
    UpdateScrollRange();
}

void nqUIMemo::SetLineColors(int index, const uint32_t* colours4)
{
    // Colours of an out-of-range index are ignored without a log line.
    if (index >= 0 && index < m_lines.Num()) m_lines[index]->text.SetColors(colours4);
}

void nqUIMemo::SetLineColor(int index, uint32_t colour)
{
    const uint32_t four[4] = {colour, colour, colour, colour};
    SetLineColors(index, four);
}

void nqUIMemo::ReplaceIconTexture(const char* key, int texture, float w, float h, const NQRECTF& uv)
{
    if (!key) return;
    // Stored on the box's text as well, so later lines get the icon through AddLine.
    m_text.AddIconRect(key, texture, w, h, uv);
    for (int i = 0; i < m_lines.Num(); i++)
    {
        m_lines[i]->text.AddIconRect(key, texture, w, h, uv);
        // An icon's size can change how a line wraps, so each line is laid out again and its rows
        // recounted.
        LayoutLine(m_lines[i]);
    }
    Refresh();
}

void nqUIMemo::AddIconTexture(const char* key, int texture, float w, float h)
{
    if (!key) return;
    m_text.AddIcon(key, texture, w, h);
    for (int i = 0; i < m_lines.Num(); i++)
    {
        m_lines[i]->text.AddIcon(key, texture, w, h);
        LayoutLine(m_lines[i]);
    }
    Refresh();
}

void nqUIMemo::ReplaceIcon(const char* key, const char* image, int w, int h)
{
    // The image is loaded only when a manager is set; the texture and its UV rectangle then go to
    // ReplaceIconTexture.
    if (!key || !image || !m_mgr) return;
    NQRECTF uv;
    int texture = LoadIconImage(image, &uv);
    ReplaceIconTexture(key, texture, (float)w, (float)h, uv);
}

const char* nqUIMemo::GetLineText(int index) const
{
    // Index 0 is the oldest line; out of range gives null.
    return (index >= 0 && index < m_lines.Num()) ? m_lines[index]->text.m_text.m_text : nullptr;
}

// ---- [SECTION] console ----------------------------------------------------------------------

nqUIConsole::nqUIConsole(nqUIMgr* mgr) : nqUILineBox(mgr)
{
    m_edit = new nqUIEdit(mgr);
    m_edit->m_align = ALIGN_BOTTOM;
    m_edit->m_height = 20;
    m_edit->SetTextAlignW(ALIGN_LEFT);
    // Commands are limited to 80 characters by the edit.
    m_edit->SetMaxLength(80);
    m_edit->m_onEnter.Set(this, &ExecuteThunk);
    // The edit docks first: the scroll bar takes the height above it.
    AddChild(m_edit);
    // The scroll bar is brought to the front after the edit is added, so it is laid out after it.
    if (m_scroll) m_scroll->BringToFront();
    Refresh();
    // The ring starts with DEFAULT_LINES empty lines; AddLine reuses them and never allocates.
    for (int i = 0; i < DEFAULT_LINES; i++)
        m_pool.Add(new UILine);
}

nqUIConsole::~nqUIConsole()
{
    m_visible.Free();
    // m_lines only orders lines that the pool owns, so it frees its storage and the pool deletes
    // the lines.
    m_lines.Free();
    m_pool.DeleteAll();
}

void nqUIConsole::ForgetReferences(nqUIObject* gone)
{
    if (gone == m_edit) m_edit = nullptr;
    nqUILineBox::ForgetReferences(gone);
}

void nqUIConsole::ComputeArea()
{
    nqUILineBox::ComputeArea();
    if (m_edit && m_edit->IsVisible())
    {
        // The command edit's height comes off the side it docks to, on top of the scroll bar's
        // width.
        if (m_edit->GetAlign() == ALIGN_TOP) m_area.top += m_edit->GetHeight();
        else if (m_edit->GetAlign() == ALIGN_BOTTOM) m_area.bottom -= m_edit->GetHeight();
    }
}

int nqUIConsole::ParseProperty(const char* word, nqReader& reader)
{
    int code = WordCode(k_consoleWords, word);
    switch (code)
    {
    case 0:
        // Unknown words go to the panel directly; the line box adds no properties of its own.
        return nqUIPanel::ParseProperty(word, reader);
    case 1: // MaxLine <n>
        SetMaxLine(ParseInt(reader.NextWord()));
        break;
    default:
        break;
    }
    return code;
}

void nqUIConsole::ParamBlock(const char* name, nqReader& reader)
{
    // Param ScrollH | Command { properties of the scroll bar or the edit }
    if (name && m_scroll && strcasecmp(name, "ScrollH") == 0) m_scroll->ReadBlock(reader);
    else if (name && m_edit && strcasecmp(name, "Command") == 0) m_edit->ReadBlock(reader);
    else nqUIPanel::ParamBlock(name, reader);
}

void nqUIConsole::Save(FILE* file)
{
    SaveWithParts(file, m_edit);
}

nqUIObject* nqUIConsole::Clone()
{
    nqUIConsole* copy = new nqUIConsole(m_mgr);
    copy->CopyConsoleFrom(this);
    copy->CopyConsoleChildren(this);
    return copy;
}

void nqUIConsole::CopyConsoleFrom(nqUIConsole* source)
{
    if (!source || source == this) return;
    CopyPanelFrom(source);
    if (m_scroll && source->m_scroll) m_scroll->CopyAxisScrollFrom(source->m_scroll);
    if (m_edit && source->m_edit) m_edit->CopyEditFrom(source->m_edit);
    // Sizing the ring empties it, so a clone starts with the source's ring size but none of its
    // lines.
    SetMaxLine(source->GetMaxLine());
}

void nqUIConsole::CopyConsoleChildren(nqUIConsole* source)
{
    nqUIObject* own[2] = {m_edit, m_scroll};
    nqUIObject* theirs[2] = {source ? source->m_edit : nullptr, source ? source->m_scroll : nullptr};
    CopyChildrenKeeping(source, own, theirs, 2);
}

void nqUIConsole::SetMaxLine(int n)
{
    // An out-of-range size leaves the ring and its lines as they were.
    if (n < 1 || n > MAX_LINES)
    {
        nqLog(NQ_LOG_ERROR, "Console MaxLine %d out of 1..%d", n, (int)MAX_LINES);
        return;
    }
    // The visible list points into the pool: empty both before it changes.
    m_visible.m_count = 0;
    m_lines.m_count = 0;
    m_rowTotal = 0;
    // Surplus lines are deleted from the end of the pool; a larger size appends new empty lines.
    while (m_pool.Num() > n)
    {
        delete m_pool[m_pool.Num() - 1];
        m_pool.RemoveAt(m_pool.Num() - 1);
    }
    while (m_pool.Num() < n)
        m_pool.Add(new UILine);
    UpdateScrollRange();
}

UILine* nqUIConsole::AddLine(const char* text, const uint32_t* colours4, int font)
{
    UILine* line;
    if (m_lines.Num() < m_pool.Num())
        line = m_pool[m_lines.Num()];
    else
    {
        // When full, the oldest line is taken off the front, its rows are removed from the total,
        // and it is reused as the newest. Example: with a ring of 3 holding A, B, C, a fourth line
        // rewrites A's object and the order becomes B, C, A.
        line = m_lines[0];
        m_lines.RemoveAt(0);
        CountRows(line, -1);
    }
    m_lines.Add(line);
    SetLineText(line, text, font);
    line->text.SetColors(colours4 ? colours4 : m_textColors);
    CountRows(line, +1);
    LayoutLine(line);
    UpdateScrollRange();
    // The console always scrolls to the bottom; unlike the memo it has no AutoScroll setting.
    if (m_scroll) m_scroll->SetValue(m_scroll->m_max);
    return line;
}

void nqUIConsole::ClearLines()
{
    m_visible.m_count = 0;
    // Only the counts are reset; the pool keeps its lines for reuse.
    m_lines.m_count = 0;
    m_rowTotal = 0;
    UpdateScrollRange();
    if (m_scroll) m_scroll->SetValue(m_scroll->m_max);
}

void nqUIConsole::ExecuteCommand()
{
    if (!m_edit || !m_edit->GetText()) return;
    // The command text is copied into a local string, and that copy is what AddLine stores as the
    // new line.
    std::string command(m_edit->GetText());
    AddLine(command.c_str(), nullptr, 0);
    // The command record may delete the console; the watch tells whether it survived, and only
    // then is the edit emptied.
    nqUIWatch self(this);
    m_onCommand.Invoke(this);
    if (self.Alive() && m_edit) m_edit->SetText(nullptr);
}

const char* nqUIConsole::GetLineText(int index) const
{
    // Index 0 is the oldest line still in the ring.
    return (index >= 0 && index < m_lines.Num()) ? m_lines[index]->text.m_text.m_text : nullptr;
}
