# Chess benchmarks: perft speed on one core beside Stockfish's (Debian's package, a reference only), and
# Think times.
orbit_bench(chess ${CMAKE_CURRENT_SOURCE_DIR}/chess_bench.cpp LIBS chess)
