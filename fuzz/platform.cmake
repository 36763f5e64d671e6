orbit_fuzz(effect LIBS platform_d3dx)
orbit_fuzz(shader_asm LIBS platform_d3dx)
orbit_fuzz(ini LIBS platform_win32)
