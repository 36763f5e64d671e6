orbit_fuzz(wav LIBS audio)
orbit_fuzz(module LIBS audio)
