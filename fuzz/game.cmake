orbit_fuzz(script LIBS game_front)
orbit_fuzz(glyph_strip LIBS game_front)
