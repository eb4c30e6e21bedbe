Name water
GLSL water.glsl
Vertex Pos Normal UV Tangent
Alias mvp WorldViewProjection
Alias time Time
SetVec4 waveScale 0.5 0.5 1 1
Texture baseMap water.png NoCompress
Texture sky sky.dds Cube
TextureID r reflect
