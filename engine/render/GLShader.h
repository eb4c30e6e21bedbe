// GLShader: one GLSL program made from a single source file holding the
// vertex and the fragment shader, each after a marker line ("[Vertex]" or
// "<Vertex>", "[Fragment]" or "<Fragment>"). The device keeps these in its
// program table and hands out the table index as the program id; effects
// and shader passes set uniforms by name through the setters below.
// Main thread only, with the device's context current.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Str.h"

// A hardware program as the device's users see it.
class nqHWShader
{
  public:
    virtual void Use() = 0;
    virtual void Stop() = 0;
    virtual void SetFloat(const char* name, float value) = 0;
    virtual void SetInt(const char* name, int value) = 0;
    virtual void SetVec4(const char* name, const float* value) = 0;
    virtual void SetMatrix(const char* name, const float* matrix) = 0;
    virtual void SetFloatArray(const char* name, const float* values, int count) = 0;
    virtual void SetVec4Array(const char* name, const float* values, int count) = 0;
    virtual void SetMatrixArray(const char* name, const float* matrices, int count) = 0;
    virtual void SetIntArray(const char* name, const int* values, int count) = 0;
    virtual ~nqHWShader() = default;
    virtual void SetSampler(const char* name, int unit) = 0;
};

// Splits a GLSL source text in place: the marker characters become zero
// bytes, so *vertex runs from after its marker to the fragment marker (or
// the end) and *fragment from after its marker. A missing section gives
// null. `text` holds `size` bytes followed by a zero byte.
void nqSplitGLSL(char* text, int size, const char** vertex, const char** fragment);

class GLShader : public nqHWShader
{
  public:
    nq::List<unsigned> m_shaders; // compiled shader objects, failed ones included
    unsigned m_program = 0;       // 0 until linked
    int m_unit = 0;               // next texture unit for a sampler while in use
    nq::List<NQSTR*> m_uniforms;  // the linked program's own uniforms by name (no "gl_", no samplers)

    GLShader() = default;
    GLShader(const GLShader&) = delete;
    GLShader& operator=(const GLShader&) = delete;

    void Use() override;
    void Stop() override; // also resets the texture-unit counter
    void SetFloat(const char* name, float value) override;
    void SetInt(const char* name, int value) override;
    void SetVec4(const char* name, const float* value) override;
    void SetMatrix(const char* name, const float* matrix) override; // not transposed
    void SetFloatArray(const char* name, const float* values, int count) override;
    void SetVec4Array(const char* name, const float* values, int count) override;
    void SetMatrixArray(const char* name, const float* matrices, int count) override;
    void SetIntArray(const char* name, const int* values, int count) override;
    ~GLShader() override;
    void SetSampler(const char* name, int unit) override;

    // Compiles both sections of the file and links them. A compile or link
    // failure logs the file name and the driver's text in red, as does a
    // missing section; false when the file cannot be opened or the program
    // does not link (nothing is kept then).
    bool Load(const char* fileName);
    // Detaches and deletes every shader object and the program.
    void ReleaseObjects();

  private:
    int Location(const char* name);
    void ListUniforms();
};
