// A light streak scrolling and pulsing across the button bar, added on top
// of the buttons.
Shader BarBand
{
	{
		Compress off
		Map ui/band.png
		Repeat true
		Blend SrcAlpha One
		tcMod Scroll -0.18 0
		RGBGen Wave Sin 0.7 0.3 0 0.6
	}
}
