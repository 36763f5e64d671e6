orbit_fuzz(shader_script LIBS shaderscript)
