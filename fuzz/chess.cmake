orbit_fuzz(book LIBS chess)
orbit_fuzz(savegame LIBS chess)
orbit_fuzz(profile LIBS chess)
orbit_fuzz(fen LIBS chess)
