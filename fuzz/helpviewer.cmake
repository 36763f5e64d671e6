orbit_fuzz(help_page LIBS helpviewer)
