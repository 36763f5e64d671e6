orbit_fuzz(script LIBS game_front)
