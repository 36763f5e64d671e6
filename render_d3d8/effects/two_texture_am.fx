// Two textures over the vertex colour, add then modulate: tex1 on stage 0 and tex2 on stage 1 in one
// pass, or tex2 blended over the first pass in T1.

TEXTURE tex1;
TEXTURE tex2;
DWORD coord0;
DWORD coord1;

technique T0
{
    pass P0
    {
        Texture[0] = <tex1>;
        TexCoordIndex[0] = <coord0>;
        ColorOp[0] = Add;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Add;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        Texture[1] = <tex2>;
        TexCoordIndex[1] = <coord1>;
        ColorOp[1] = Modulate;
        ColorArg1[1] = Texture;
        ColorArg2[1] = Current;
        AlphaOp[1] = Modulate;
        AlphaArg1[1] = Texture;
        AlphaArg2[1] = Current;
        AddressU[1] = Wrap;
        AddressV[1] = Wrap;
        MinFilter[1] = Linear;
        MagFilter[1] = Linear;
    }
}

technique T1
{
    pass P0
    {
        Texture[0] = <tex1>;
        TexCoordIndex[0] = <coord0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
    }

    pass P1
    {
        Texture[0] = <tex2>;
        TexCoordIndex[0] = <coord1>;
        ColorOp[0] = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0] = SelectArg1;
        AlphaArg1[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        AlphaBlendEnable = True;
        SrcBlend = DestColor;
        DestBlend = Zero;
    }
}
