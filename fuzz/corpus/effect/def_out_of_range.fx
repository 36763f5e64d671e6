technique T0
{
pass P0
{
PixelShader = asm { ps.1.4
def c100000, 1, 1, 1, 1 };
}
}
