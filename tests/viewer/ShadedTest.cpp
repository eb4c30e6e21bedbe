// The shaded model's material chain (model.shader, shaded.fx, shaded.glsl)
// with a real device: damage anywhere in it is logged with the file's name,
// and shaded mode falls back to the wireframe with the reason on the status
// line, instead of drawing something wrong under "Shaded".
#include "tests/render/GLTestUtil.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/viewer/Viewer.h"

using namespace gltest;

namespace
{
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ShadedTest : public DeviceTest
{
  protected:
    // The status line and the first error logged, for the chain written
    // into the test folder with `file` replaced by `text` (none: intact).
    void Run(const char* file, const std::string& text, std::string& status, std::string& error)
    {
        for (const char* name : {"model.shader", "shaded.fx", "shaded.glsl"})
            Write(name, Read(std::string(NQ_SOURCE_DIR "/data/shaders/") + name));
        if (file) Write(file, text);
        char old[4096];
        ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
        Records().clear();
        {
            gMain viewer;
            viewer.m_shaded = true;
            viewer.SetRenderMode(gMain::MODE_HARDWARE);
            status = viewer.m_status[6].m_text ? viewer.m_status[6].m_text : "";
            if (viewer.m_status[1].m_text) status += viewer.m_status[1].m_text;
            viewer.Shutdown();
        }
        error.clear();
        for (const nqLogRecord& r : Records())
            if (r.colour == NQ_LOG_ERROR && error.empty()) error = r.text;
        ASSERT_EQ(chdir(old), 0);
    }
};

TEST_F(ShadedTest, DamageIsLoggedAndFallsBack)
{
    std::string status, error;
    Run(nullptr, "", status, error);
    EXPECT_EQ(status, "Shaded");
    EXPECT_EQ(error, "");

    std::string fx = Read(NQ_SOURCE_DIR "/data/shaders/shaded.fx");
    std::string glsl = Read(NQ_SOURCE_DIR "/data/shaders/shaded.glsl");
    std::string script = Read(NQ_SOURCE_DIR "/data/shaders/model.shader");
    auto replace = [](std::string text, const char* from, const char* to) {
        size_t at = text.find(from);
        return at == std::string::npos ? text : text.replace(at, strlen(from), to);
    };
    const struct
    {
        const char* what;
        const char* file;
        std::string text;
    } cases[] = {
        {"effect cut in half", "shaded.fx", fx.substr(0, fx.size() / 2)},
        {"a value out of range", "shaded.fx", replace(fx, "Set turn 0.5", "Set turn 1e999")},
        {"a vector of one value", "shaded.fx", replace(fx, "0.22 0.22 0.26 1", "0.22")},
        {"GLSL without fragment section", "shaded.glsl", glsl.substr(0, glsl.find("[Fragment]"))},
        {"shader script cut", "model.shader", script.substr(0, script.find("NQHL"))},
        {"shader script damaged", "model.shader", replace(script, "ShadedModel", "ShadedMode")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.text, Read(std::string(NQ_SOURCE_DIR "/data/shaders/") + c.file));
        Run(c.file, c.text, status, error);
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_EQ(status.rfind("Shaded mode fell back to wireframe: ", 0), 0u) << status;
        EXPECT_NE(status.find(error), std::string::npos) << status;
    }
}
} // namespace
