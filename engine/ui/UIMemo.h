// Scrolling multi-line text on the panel, with a vertical scroll bar that
// moves by display rows (a wrapped line scrolls row by row):
//   nqUIMemo ("Memo"): a growing list of coloured lines from the script,
//     a text file or code; the view can follow the last line.
//   nqUIConsole ("Console"): a fixed ring of lines (the oldest is reused
//     when it is full) above a command edit box; Enter there appends the
//     command as a line and hands it to the command record.
// nqUILineBox holds what both share: the text area, the line lists, the
// row counting and the placement of the visible lines.
#pragma once

#include "engine/ui/UIEdit.h"
#include "engine/ui/UIScroll.h"

// One line: its text object and its height.
struct UILine
{
    nqText text;
    float height = 0;
};

class nqUILineBox : public nqUIPanel
{
  public:
    NQUIRECT m_area;                 // the text area (absolute)
    float m_areaWidth = 0, m_areaHeight = 0;
    nqUIScrollH* m_scroll = nullptr; // child
    nq::List<UILine*> m_lines;       // oldest first
    nq::List<UILine*> m_visible;     // not owned: the lines being drawn
    int m_rowTotal = 0;              // rows of every line, an empty line as one
    // What one line, and a text file read into the box, may take: a line
    // is laid out and drawn whole, so a longer one is cut (a damaged or
    // hostile file would take minutes and gigabytes), with a log line.
    static const size_t kMaxLineBytes = 4096;
    static const size_t kMaxFileBytes = 1 << 20;
    static const int kMaxFileLines = 20000;

    explicit nqUILineBox(nqUIMgr* mgr);

    void Refresh() override;
    void DrawText() override;
    void ForgetReferences(nqUIObject* gone) override;

    // Wraps the line in the text area and measures its height.
    virtual void LayoutLine(UILine* line);
    virtual void LayoutAllLines();
    // The scroll bar's maximum: rows that do not fit below the first one,
    // counted from the last line up; every empty line counts.
    virtual void UpdateScrollRange();
    // The line holding the first visible row (the scroll bar's value), and
    // that row within it; the line count when there is none.
    virtual int FirstVisibleLine(int* row);
    // Places the lines from the first visible row down to the area's bottom.
    virtual void LayoutVisible();

  protected:
    static int RowsOf(UILine* line);
    // The text area: the client rectangle less the scroll bar and, for the
    // console, its command edit.
    virtual void ComputeArea();
    // Adds a line's rows to the running total, or removes them.
    void CountRows(UILine* line, int sign) { m_rowTotal += sign * RowsOf(line); }
    // Gives a line its text in the area with the panel's font and wrapping.
    void SetLineText(UILine* line, const char* text, int font);
    // "Object", the panel's properties, the parts as "Param" blocks, "}".
    void SaveWithParts(FILE* file, nqUIObject* command);
};

class nqUIMemo : public nqUILineBox
{
  public:
    enum : uint8_t { MF_AUTOSCROLL = 0x01 };

    uint8_t m_memoFlags = 0;
    NQSTR m_fileName;

    explicit nqUIMemo(nqUIMgr* mgr) : nqUILineBox(mgr) {}
    ~nqUIMemo() override;

    const char* GetTypeName() override { return "Memo"; }
    int ParseProperty(const char* word, nqReader& reader) override;
    void ParamBlock(const char* name, nqReader& reader) override;
    nqUIObject* Clone() override;
    void Save(FILE* file) override;
    void ReplaceIcon(const char* key, const char* image, int w, int h) override;

    virtual void CopyMemoFrom(nqUIMemo* source);
    virtual void CopyMemoChildren(nqUIMemo* source);
    // Appends the lines of a text file; nothing changes when it cannot be
    // opened.
    virtual void LoadFile(const char* file);
    // Appends a line; returns its index.
    virtual int AddLine(const uint32_t* colours4, const char* text);
    virtual int AddLineColor(uint32_t colour, const char* text);
    virtual int AddLineText(const char* text) { return AddLine(m_textColors, text); }
    virtual void RemoveLine(int index);
    virtual void ClearLines();
    virtual void SetLineColors(int index, const uint32_t* colours4);
    virtual void SetLineColor(int index, uint32_t colour);
    virtual void ReplaceIconTexture(const char* key, int texture, float w, float h, const NQRECTF& uv);
    virtual void AddIconTexture(const char* key, int texture, float w, float h);

    int GetLineCount() const { return m_lines.Num(); }
    const char* GetLineText(int index) const;
};

class nqUIConsole : public nqUILineBox
{
  public:
    // Ring sizes a script may ask for.
    enum : int { DEFAULT_LINES = 24, MAX_LINES = 4096 };

    nq::List<UILine*> m_pool;      // owned; its count is the ring size
    nqUICall m_onCommand;          // invoked with the console after a command
    nqUIEdit* m_edit = nullptr;    // the command line, a child

    explicit nqUIConsole(nqUIMgr* mgr);
    ~nqUIConsole() override;

    const char* GetTypeName() override { return "Console"; }
    int ParseProperty(const char* word, nqReader& reader) override;
    void ParamBlock(const char* name, nqReader& reader) override;
    nqUIObject* Clone() override;
    void Save(FILE* file) override;
    void ForgetReferences(nqUIObject* gone) override;

    virtual void CopyConsoleFrom(nqUIConsole* source);
    virtual void CopyConsoleChildren(nqUIConsole* source);
    // Resizes the ring and empties it; sizes outside 1 .. MAX_LINES are
    // refused with a log line.
    virtual void SetMaxLine(int n);
    // Appends a line (reusing the oldest when the ring is full) in the
    // given colours or the panel's text colours, and scrolls to the bottom.
    virtual UILine* AddLine(const char* text, const uint32_t* colours4, int font);
    virtual void ClearLines();
    // Enter in the command edit: a non-empty command becomes a line, the
    // command record runs, the edit is emptied.
    virtual void ExecuteCommand();

    int GetMaxLine() const { return m_pool.Num(); }
    const char* GetLineText(int index) const;

  protected:
    void ComputeArea() override;
};
