vs.1.1
dcl_position v0
dcl_normal v3
dcl_texcoord0 v7
m4x4 r0,v0,c0
m3x3 r1,v3,c0
mov r1.w,c14.x
m4x4 oPos,r0,c4
mul oD0,c11,c12
mov oD0.w,c9.x
mov a0.x,c10.x
mov oT0,c[a0.x+20]
rcp r2.x,r1.w
expp r3,r2.x
lit r4,r1
