// GLShader: source split, compile, link and uniform setters.
#include "engine/render/GLShader.h"

#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/File.h"
#include "engine/render/GLExt.h"

namespace
{
// First of two spellings of a marker, or null.
char* FindMarker(char* text, const char* square, const char* angle)
{
    char* at = strstr(text, square);
    // The square spelling wins whenever it appears anywhere in the text, even when it comes after
    // an angle marker.
    return at ? at : strstr(text, angle);
}

// The driver's info log of a shader or program, in red.
void LogInfo(GLuint object, bool program)
{
    GLint length = 0;
    if (program) g_glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else g_glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // A length of 0 or 1 means there is no text beyond the terminator, so only the short failure
    // line is logged.
    if (length <= 1)
    {
        nqLog(NQ_LOG_ERROR, program ? "GLSL link failed" : "GLSL compile failed");
        return;
    }
    nq::List<char> text;
    // One byte more than the driver asked for, so a terminator can always be written.
    text.Resize(length + 1);
    GLsizei written = 0;
    if (program) g_glGetProgramInfoLog(object, length, &written, text.Data());
    else g_glGetShaderInfoLog(object, length, &written, text.Data());
    // The end is clamped to length even if the driver reports more bytes written.
    text[written < length ? written : length] = 0;
    nqLog(NQ_LOG_ERROR, "%s", text.Data());
}

GLuint Compile(GLenum kind, const char* source, const char* fileName)
{
    // The shader object is returned even when it fails to compile. Load attaches it anyway, and a
    // failed link then releases everything.
    GLuint shader = g_glCreateShader(kind);
    g_glShaderSource(shader, 1, &source, nullptr);
    g_glCompileShader(shader);
    GLint ok = 0;
    g_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        nqLog(NQ_LOG_ERROR, "%s: GLSL %s compile failed", fileName,
              kind == GL_VERTEX_SHADER ? "[Vertex]" : "[Fragment]");
        LogInfo(shader, false);
    }
    return shader;
}
} // namespace

void nqSplitGLSL(char* text, int size, const char** vertex, const char** fragment)
{
    *vertex = *fragment = nullptr;
    if (!text || size <= 0) return;
    text[size] = 0;
    char* v = FindMarker(text, "[Vertex]", "<Vertex>");
    char* f = FindMarker(text, "[Fragment]", "<Fragment>");
    // Both markers are found before either is cut out of the text.
    if (v) memset(v, 0, 8);
    if (f) memset(f, 0, 10);
    if (v) *vertex = v + 8;
    if (f) *fragment = f + 10;
}

GLShader::~GLShader()
{
    ReleaseObjects();
}

void GLShader::Use()
{
    // Without the entry point, Use and Stop do nothing.
    if (g_glUseProgram) g_glUseProgram(m_program);
}

void GLShader::Stop()
{
    if (g_glUseProgram) g_glUseProgram(0);
    m_unit = 0;
}

int GLShader::Location(const char* name)
{
    // Returns -1 when there is no linked program, no name or no entry point. Every setter treats a
    // negative location as nothing to set.
    if (!m_program || !name || !g_glGetUniformLocation) return -1;
    return g_glGetUniformLocation(m_program, name);
}

void GLShader::SetFloat(const char* name, float value)
{
    int at = Location(name);
    // The uniform goes to whichever program is current, so Use must come first.
    if (at >= 0) g_glUniform1f(at, value);
}

void GLShader::SetInt(const char* name, int value)
{
    int at = Location(name);
    if (at >= 0) g_glUniform1i(at, value);
}

void GLShader::SetSampler(const char* name, int unit)
{
    // A sampler is set as a plain integer naming the texture unit, and m_unit is neither read nor
    // advanced here.
    SetInt(name, unit);
}

void GLShader::SetVec4(const char* name, const float* value)
{
    // Single values go through the array setters with a count of 1.
    SetVec4Array(name, value, 1);
}

void GLShader::SetMatrix(const char* name, const float* matrix)
{
    SetMatrixArray(name, matrix, 1);
}

void GLShader::SetFloatArray(const char* name, const float* values, int count)
{
    int at = Location(name);
    // A null pointer or a count of 0 or less sets nothing.
    if (at >= 0 && values && count > 0) g_glUniform1fv(at, count, values);
}

void GLShader::SetVec4Array(const char* name, const float* values, int count)
{
    int at = Location(name);
    if (at >= 0 && values && count > 0) g_glUniform4fv(at, count, values);
}

void GLShader::SetMatrixArray(const char* name, const float* matrices, int count)
{
    int at = Location(name);
    if (at >= 0 && matrices && count > 0) g_glUniformMatrix4fv(at, count, GL_FALSE, matrices);
}

void GLShader::SetIntArray(const char* name, const int* values, int count)
{
    int at = Location(name);
    if (at >= 0 && values && count > 0) g_glUniform1iv(at, count, values);
}

bool GLShader::Load(const char* fileName)
{
    // Without the 2.0 capability no entry point is tried at all, and false is returned before the
    // file is opened.
    if (!(g_glCaps & NQ_GLCAP_2_0)) return false;
    nqFile* file = fileName ? nqOpenFile(fileName, "rb") : nullptr;
    if (!file) return false;
    const char *vertex = nullptr, *fragment = nullptr;
    nqSplitGLSL((char*)file->m_data, file->m_size, &vertex, &fragment);
    // A missing half is linked with the fixed pipeline in its place; that
    // is allowed, but seldom meant (a file cut short loses its fragment
    // half), so it is said.
    if (!vertex || !fragment)
        nqLog(NQ_LOG_ERROR, "%s: GLSL has no %s section", fileName, !vertex ? "[Vertex]" : "[Fragment]");
    if (vertex) m_shaders.Add(Compile(GL_VERTEX_SHADER, vertex, fileName));
    if (fragment) m_shaders.Add(Compile(GL_FRAGMENT_SHADER, fragment, fileName));
    if (!m_program) m_program = g_glCreateProgram();
    for (int i = 0; i < m_shaders.Num(); i++)
        g_glAttachShader(m_program, m_shaders[i]);
    g_glLinkProgram(m_program);
    // The file is deleted only after linking, because vertex and fragment point into its data.
    delete file;

    // A program that does not link would reject every use: refuse it.
    GLint linked = 0;
    g_glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (linked)
    {
        // The uniform list is filled only for a program that linked.
        ListUniforms();
        return true;
    }
    nqLog(NQ_LOG_ERROR, "%s: GLSL link failed", fileName);
    LogInfo(m_program, true);
    // After a failed link, every shader object and the program are deleted, so a later Load starts
    // from an empty shader list.
    ReleaseObjects();
    return false;
}

void GLShader::ListUniforms()
{
    // The list is rebuilt from scratch on each link.
    m_uniforms.DeleteAll();
    GLint count = 0;
    g_glGetProgramiv(m_program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; i++)
    {
        // The driver cuts names longer than 255 characters short.
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        g_glGetActiveUniform(m_program, (GLuint)i, sizeof(name), &length, &size, &type, name);
        if (length <= 0 || strncmp(name, "gl_", 3) == 0) continue; // the fixed pipeline's own state
        if (type >= GL_SAMPLER_1D && type <= GL_SAMPLER_2D_SHADOW) continue; // unit 0 unless told
        if (char* bracket = strchr(name, '[')) *bracket = 0;      // an array answers by its first element
        m_uniforms.Add(new NQSTR(name));
    }
}

void GLShader::ReleaseObjects()
{
    m_uniforms.DeleteAll();
    for (int i = 0; i < m_shaders.Num(); i++)
    {
        // Shaders are detached while the program still exists, then deleted. The program is
        // deleted last.
        if (m_program && g_glDetachShader) g_glDetachShader(m_program, m_shaders[i]);
        if (g_glDeleteShader) g_glDeleteShader(m_shaders[i]);
    }
    m_shaders.Free();
    if (m_program && g_glDeleteProgram) g_glDeleteProgram(m_program);
    m_program = 0;
    // m_unit is reset along with the objects, so a later program starts from unit 0.
    m_unit = 0;
}
