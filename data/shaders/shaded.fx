// Vertex colours lit by one light that turns slowly round the model.
Name shaded
GLSL shaded.glsl
Vertex Pos Normal Diffuse
Alias wvp WorldViewProjection
Alias world World
Alias time Time
SetVec4 ambient 0.22 0.22 0.26 1
Set turn 0.5
Set textured 0
