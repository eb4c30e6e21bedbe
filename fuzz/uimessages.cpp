// Window messages from arbitrary bytes into a tree holding every widget:
// keys, characters (lone lead bytes and 0 included), mouse moves, presses,
// releases and double clicks at any coordinates, timer ticks, focus changes
// and texts set from the input. After each message every edit box must
// have its caret and its selection inside its text and on character
// boundaries; anything else aborts. Headless: no window, no clipboard.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Reader.h"
#include "engine/ui/UIEdit.h"
#include "engine/ui/UIForm.h"
#include "engine/ui/UIList.h"
#include "engine/ui/UIMemo.h"
#include "engine/ui/UIMgr.h"
#include "fuzz/SmallQuarantine.h"

namespace
{
const char k_tree[] = "DefaultBorderWidth 1\n"
                      "Object Edit\n{\nName E\nRectWH 0 0 120 20\nMaxLength 12\nTextAlignW Left\n}\n"
                      "Object Edit\n{\nName P\nRectWH 0 24 120 20\nPWChar *\nMaxLength 0\n}\n"
                      "Object Edit\n{\nName T\nRectWH 0 48 120 40\nIsTab true\nAutoHeight true\n}\n"
                      "Object Memo\n{\nName M\nRectWH 130 0 100 60\nLine RGB(1,2,3) one\nLine RGB(1,2,3) two\n}\n"
                      "Object Console\n{\nName C\nRectWH 130 70 100 80\nMaxLine 4\n}\n"
                      "Object List\n{\nName L\nRectWH 0 100 100 60\n}\n"
                      "Object Form\n{\nName F\nRectWH 10 160 120 80\nCaption \"form\"\n}\n"
                      "Object ScrollW\n{\nName W\nRectWH 0 250 100 16\nMax 3\n}\n"
                      "Object ScrollH\n{\nName H\nRectWH 110 250 16 60\nMin 2\nMax 2\n}\n";

nqFile* NoFiles(const char*, const char*)
{
    return nullptr;
}

void Quiet(const nqLogRecord&)
{
}

int SizeAt(const char* t, int n, int p)
{
    return ((uint8_t)t[p] & 0x80) && p + 1 < n ? 2 : 1;
}

bool OnBoundary(const char* t, int n, int position)
{
    if (position < 0 || position > n) return false;
    int p = 0;
    while (p < position)
        p += SizeAt(t, n, p);
    return p == position;
}

void Check(nqUIEdit* e)
{
    const char* t = e->GetText() ? e->GetText() : "";
    int n = e->GetLength();
    if ((int)strlen(t) != n) abort();
    if (!OnBoundary(t, n, e->m_caret)) abort();
    if (e->m_selLength < 0 || !OnBoundary(t, n, e->m_selStart) || !OnBoundary(t, n, e->m_selStart + e->m_selLength))
        abort();
    if (e->m_maxLength > 0 && n > e->m_maxLength) abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    g_openFileHook = NoFiles;
    g_fallbackHook = nullptr;
    g_logHook = Quiet;
    nqUIMgr mgr;
    mgr.SetPackImageSize(64); // the scroll bars' arrows fit; a 1024 x 1024 atlas per input would not be quick
    std::vector<char> script(k_tree, k_tree + sizeof(k_tree));
    nqReader reader(script.data(), (int)sizeof(k_tree) - 1, "tree.ui");
    mgr.Load(reader);
    nqUIList* list = dynamic_cast<nqUIList*>(mgr.FindObject("L"));
    for (int i = 0; list && i < 5; i++)
    {
        nqUIPanel* item = new nqUIPanel(&mgr);
        item->SetRectWH(0, 0, 10, 16);
        list->AddItem(item);
    }
    nqUIConsole* console = dynamic_cast<nqUIConsole*>(mgr.FindObject("C"));
    nqUIEdit* edits[4] = {dynamic_cast<nqUIEdit*>(mgr.FindObject("E")), dynamic_cast<nqUIEdit*>(mgr.FindObject("P")),
                          dynamic_cast<nqUIEdit*>(mgr.FindObject("T")), console ? console->m_edit : nullptr};
    static const uint32_t k_keys[] = {VK_END, VK_HOME, VK_LEFT, VK_RIGHT, VK_DELETE};
    size_t i = 0;
    while (i + 3 <= size)
    {
        uint8_t op = data[i], a = data[i + 1], b = data[i + 2];
        i += 3;
        LPARAM at = MAKELPARAM(a * 2, b * 2);
        switch (op % 9)
        {
        case 0: mgr.OnMessage(nullptr, WM_KEYDOWN, k_keys[a % 5], 1); break;
        case 1: mgr.OnMessage(nullptr, WM_CHAR, a, 1); break;
        case 2: mgr.OnMessage(nullptr, WM_MOUSEMOVE, b & 1, at); break;
        case 3: mgr.OnMessage(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at); break;
        case 4: mgr.OnMessage(nullptr, WM_LBUTTONUP, 0, at); break;
        case 5: mgr.OnMessage(nullptr, WM_LBUTTONDBLCLK, MK_LBUTTON, at); break;
        case 6: mgr.OnMessage(nullptr, WM_TIMER, NQ_UI_TIMER_ID, 0); break;
        case 7:
            if (edits[a % 4]) mgr.SetFocus(edits[a % 4]);
            break;
        default:
        {
            // A text of the next b % 16 input bytes for the focused box.
            size_t n = b % 16;
            if (i + n > size) n = size - i;
            std::string text((const char*)data + i, n);
            text = text.c_str(); // up to a zero byte
            i += n;
            if (nqUIEdit* e = edits[a % 4]) e->SetText(text.c_str());
            break;
        }
        }
        for (nqUIEdit* e : edits)
            if (e) Check(e);
    }
    mgr.Update(0.05f);
    mgr.Draw();
    g_logHook = nullptr;
    return 0;
}
