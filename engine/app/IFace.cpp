// The engine core object: start-up, the 2D state, progress texts and the
// shut-down order.
#include "engine/app/IFace.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/app/Input.h"
#include "engine/core/Log.h"
#include "engine/app/MsgMgr.h"
#include "engine/core/File.h"
#include "engine/core/Register.h"
#include "engine/media/SoundDriver.h"
#include "engine/render/RDevBase.h"

nqRDevBase* g_device = nullptr;
int g_depthBits = 24;
int g_stencilBits = 8;

// The default face, written in the engine's code page ("新細明體").
static const char kDefaultFace[] = "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9";

// Constructed before main: nothing here may touch the window system.
nqIFace g_iface;

nqIFace::nqIFace()
{
    srand((unsigned)time(nullptr));
    g_openFileHook = OpenFile;
    nqSetSearchPaths(&m_paths, &m_pathLock);
    g_inputState = nqInputState();
    for (int i = 0; i < 360; i++)
    {
        double a = i * 2.0 * M_PI / 359.0;
        m_sin[i] = (float)sin(a);
        m_cos[i] = (float)cos(a);
    }
    g_frameTimer.Start();
}

nqIFace::~nqIFace()
{
    nqSetSearchPaths(nullptr, nullptr);
}

bool nqIFace::Init(const char* title, int width, int height, int colorBits, bool fullScreen,
                   int depthBits, int stencilBits)
{
    // A shut-down emptied the registers; a new start-up fills them again.
    nqRegister::RestoreAll();
    if (depthBits == 16) g_depthBits = 16;
    g_stencilBits = stencilBits;
    bool ok = m_app.Create(title, width, height, colorBits, fullScreen, g_depthBits, g_stencilBits);
    // A program that ends without Shutdown (a benchmark, a test that stops
    // early) still closes its device and window while the window system is
    // up: this object is destroyed only after the platform's own globals.
    static bool s_closeAtExit = false;
    if (ok && this == &g_iface && !s_closeAtExit)
    {
        s_closeAtExit = true;
        std::atexit([] {
            if (g_iface.m_app.m_hwnd) g_iface.Shutdown();
        });
    }
    // Sounds play through the mixer; without a sound device they stay silent.
    if (ok) m_sound.SetDriver(new nqPlatSoundDriver);
    return ok;
}

nqVideo* nqIFace::PlayVideo(const char* file, int mode, int index)
{
    return nqPlayVideo(m_videos, &m_paths, &m_pathLock, file, mode, index, m_videoVolume, m_app.m_hwnd);
}

bool nqIFace::SetDevice(nqRDevBase* device)
{
    g_device = device;
    if (!device || !device->Init(m_app.m_hwnd))
    {
        nqLog(NQ_LOG_ERROR, "Init Render Driver failed!");
        return false;
    }
    nqFontBase* font = device->CreateFont(12, kDefaultFace, 0);
    if (font) device->AddFont(font);
    return true;
}

void nqIFace::ScanPaths()
{
    m_paths.ScanCurrent();
}

void nqIFace::Set2D()
{
    if (!g_device) return;
    g_device->SetOrtho2D((float)(m_app.m_width - 1), (float)(m_app.m_height - 1), 0.0f, 1.0f);
    g_device->EnableDepthTest(false);
    g_device->SetBlendFunc(5, 6);
    g_device->EnableLighting(false);
    g_device->SetCullMode(1);
}

void nqIFace::Shutdown()
{
    g_msgMgr.m_all.Remove(nqVideoMsgProc);
    nqSetVideoList(nullptr);
    m_videos.DeleteAll();
    m_sound.Release();
    if (g_device)
    {
        g_device->Release();
        delete g_device;
        g_device = nullptr;
    }
    m_paths.Clear();
    g_msgMgr.ClearAll();
    if (m_app.m_hwnd) m_app.Close();
    nqRegister::ClearAll();
}

void nqShowMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_textBuffer, sizeof(g_textBuffer), format, args);
    va_end(args);
    if (g_device)
    {
        g_device->Clear(3);
        g_device->BeginScene();
        g_iface.Set2D();
        g_device->SetFillMode(3);
        if (g_device->GetFont(0)) g_device->DrawText(0, 0, 0, g_textBuffer);
        g_device->EndScene();
        g_device->Present();
    }
    // Without a window there is no message to handle (and no event queue
    // worth starting).
    nqMessage msg;
    if (g_iface.m_app.m_hwnd && plat::PeekMessage(&msg)) g_iface.m_app.HandleMessage(msg);
}

void nqDrawText(int x, int y, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_textBuffer, sizeof(g_textBuffer), format, args);
    va_end(args);
    if (g_device && g_device->GetFont(0)) g_device->DrawText(0, x, y, g_textBuffer);
}
