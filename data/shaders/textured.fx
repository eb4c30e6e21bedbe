// The shaded effect with the texture on unit 0 times the vertex colour.
Name textured
GLSL shaded.glsl
Vertex Pos Normal Diffuse UV
Alias wvp WorldViewProjection
Alias world World
Alias time Time
SetVec4 ambient 0.22 0.22 0.26 1
Set turn 0.5
Set textured 1
