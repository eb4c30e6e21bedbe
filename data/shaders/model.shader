// The viewer's shaded model: one pass through a GLSL effect, depth-tested.
// The model loader mirrors the file's x axis, which turns the file's
// clockwise outside faces counter-clockwise: back faces are culled.
Shader ShadedModel
{
	{
		Depth LEqual
		Cull Back
		NQHL shaded.fx
	}
}
