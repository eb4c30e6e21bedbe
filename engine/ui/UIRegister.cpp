// The one UI-class register and the factories of the engine's widgets.
// Scroll bars, edit boxes, console, memo, list and form register here when
// they arrive; until then scripts naming them fail to create.
#include "engine/ui/UIRegister.h"

#include "engine/ui/UIButton.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIPanel.h"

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
}
