orbit_fuzz(net_frames LIBS net)
orbit_fuzz(lobby_lines LIBS net)
