// nqUIEdit ("Edit"): a text entry on the panel. Blinking caret, keyboard
// editing, mouse and word selection, clipboard copy, cut and paste through
// the platform layer, a password character, a maximum length, automatic
// height, and the input method's composition placed at the caret.
// Positions count bytes of code page 950 text: a character whose first
// byte has its high bit set takes two, and the caret and the selection
// never stop between them. Shift is not interpreted: selections come from
// the mouse and Ctrl+A.
#pragma once

#include "engine/ui/UIPanel.h"

class nqUIEdit : public nqUIPanel
{
  public:
    enum : uint8_t
    {
        EF_CARET = 0x01,      // caret shown (blink phase)
        EF_AUTOHEIGHT = 0x02,
        EF_ISTAB = 0x04,      // Tab raises the tab record instead of typing
        EF_COMPOSITION = 0x08, // place the input method's window at the caret
    };

    nqUICall m_onEnter, m_onEscape, m_onTab;
    nqUICall m_onChar;          // after every inserted character
    nqUICall m_onChange;        // after every SetText
    nqText m_masked;            // shown instead of the text with a password character
    int m_anchor = 0;           // caret when the mouse went down
    int m_selEnd = 0;           // position reached by the last drag
    int m_pendingLead = 0;      // first byte of a two-byte character, waiting
    uint8_t m_passwordChar = 0;
    uint8_t m_editFlags = EF_COMPOSITION;
    int m_maxLength = 20;       // 0 or less: unlimited
    int m_caret = 0;
    int m_selStart = 0, m_selLength = 0;
    uint32_t m_selColor = 0x64646464u; // grey 100, 100, 100, alpha 100

    explicit nqUIEdit(nqUIMgr* mgr);

    const char* GetTypeName() override { return "Edit"; }
    int ParseProperty(const char* word, nqReader& reader) override;
    nqUIObject* Clone() override;
    void SaveProperties(FILE* file) override;
    void OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void Refresh() override;
    void LayoutText() override;
    void DrawText() override;
    void SetText(const char* text) override;
    bool TakesText() override { return true; }
    void SetFocused(bool on) override;

    virtual void CopyEditFrom(nqUIEdit* source);
    virtual void OnKey(uint32_t key);
    virtual void OnChar(uint32_t code);
    virtual void SetMaxLength(int n) { m_maxLength = n; }
    virtual void SetPasswordChar(uint8_t ch);
    virtual void SetAutoHeight(bool on);
    virtual void SetCaret(int position);
    virtual void PlaceComposition();
    virtual void MouseDown(float x, float y);
    virtual void MouseDrag(float x, float y);
    virtual void DeleteSelection();
    virtual void SelectWord(float x, float y);
    virtual void Copy();
    virtual void Paste();
    virtual uint16_t GetLastCode() { return m_text.GetLastCode(); }
    virtual void Backspace();

    int GetLength() { return m_text.GetLength(); }
    bool IsCaretShown() const { return (m_editFlags & EF_CARET) != 0; }
    // The caret as drawn: left edge x, top and height (absolute pixels).
    void GetCaretRect(float* x, float* top, float* height);

  protected:
    // Byte size of the character at / before a position of the real text.
    int CharSizeAt(int position);
    int CharSizeBefore(int position);
    // Characters before a position (the masked text's position of it) and
    // the real position of the n-th character.
    int CharIndexOf(int position);
    int PositionOfChar(int index);
    nqText& Displayed() { return m_passwordChar ? m_masked : m_text; }
    // The caret position for a point, walking the displayed characters;
    // -1 when the point is on no line of the text.
    int CaretAt(float x, float y);
    // Replaces bytes of the text and lays it out again (SetText).
    void Splice(int position, int removed, const char* inserted, int added);
};
