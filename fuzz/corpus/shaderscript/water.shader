Shader water
{
    NoLight
    {
        Mipmap true
        Map water.png
        Blend SrcAlpha InvSrcAlpha
        tcMod Scroll 0.1 0
        RGBGen Wave Sin 0.5 0.5 0 0.25
    }
    {
        Animap 10 a.png b.png
        Alpha Greater 0.5
        RGBGen Wave Program 1 0 1 0
        tcMod Turb 0 1 0 1 0.1
        Cull Front
        PolyMode Line
    }
}
