// The one UI-class register and the factories of the engine's widgets.
#include "engine/ui/UIRegister.h"

#include "engine/ui/UIButton.h"
#include "engine/ui/UIEdit.h"
#include "engine/ui/UIForm.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIList.h"
#include "engine/ui/UIMemo.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIScroll.h"

namespace
{
template <typename T> nqUIObject* Make(nqUIMgr* mgr)
{
    return new T(mgr);
}
} // namespace

nqUIRegister g_uiRegister;

void nqUIRegister::AddDefaults()
{
    Add("Panel", &Make<nqUIPanel>);
    Add("Image", &Make<nqUIImage>);
    Add("Ani", &Make<nqUIAni>);
    Add("Button", &Make<nqUIButton>);
    Add("Check", &Make<nqUICheck>);
    Add("ScrollW", &Make<nqUIScrollW>);
    Add("ScrollH", &Make<nqUIScrollH>);
    Add("Edit", &Make<nqUIEdit>);
    Add("Memo", &Make<nqUIMemo>);
    Add("Console", &Make<nqUIConsole>);
    Add("List", &Make<nqUIList>);
    Add("Form", &Make<nqUIForm>);
}
