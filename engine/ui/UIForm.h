// nqUIForm ("Form"): a movable, resizable panel with a caption bar (a
// gradient panel with centred text), an optional icon at the caption's
// left and a close button at its right. The close button closes the form
// through the manager's deferred close: it is deleted once the message that
// clicked it has been handled.
#pragma once

#include "engine/ui/UIButton.h"
#include "engine/ui/UIImage.h"

class nqUIForm : public nqUIPanel
{
  public:
    nqUIPanel* m_caption = nullptr; // child; holds the icon and the close button
    nqUIImage* m_icon = nullptr;    // null until "Icon"
    nqUIButton* m_close = nullptr;

    explicit nqUIForm(nqUIMgr* mgr);

    const char* GetTypeName() override { return "Form"; }
    int ParseProperty(const char* word, nqReader& reader) override;
    void ParamBlock(const char* name, nqReader& reader) override;
    nqUIObject* Clone() override;
    void Save(FILE* file) override;
    void ForgetReferences(nqUIObject* gone) override;
    void OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;

    virtual void CopyFormFrom(nqUIForm* source);
    virtual void CopyFormChildren(nqUIForm* source);
    // Only the first call makes the icon.
    virtual void SetIcon(const char* image);
    virtual void SetCaption(const char* text);
    virtual void Close();
};
