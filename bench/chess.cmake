# Chess benchmarks: perft speed on one core (and, with the search, Think times).
orbit_bench(chess ${CMAKE_CURRENT_SOURCE_DIR}/chess_bench.cpp LIBS chess)
