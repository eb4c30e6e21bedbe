// The shaded model's triangles that carry a texture from their file: the
// shaded pass, with the texture (bound on unit 0 by the viewer) times the
// corner colour in place of the colour alone.
Shader TexturedModel
{
	{
		Depth LEqual
		Cull Back
		NQHL textured.fx
	}
}
