# Chess developer tools: perft counts the legal-move tree of a position, think searches it.
add_executable(perft ${CMAKE_CURRENT_SOURCE_DIR}/perft.cpp)
target_link_libraries(perft PRIVATE chess)
add_executable(think ${CMAKE_CURRENT_SOURCE_DIR}/think.cpp)
target_link_libraries(think PRIVATE chess)

# chess_tool_rejects(NAME TOOL ARGS...): the tool must exit with status 2 on these arguments.
function(chess_tool_rejects name tool)
  add_test(NAME ${name} COMMAND sh -c "\"$0\" \"$@\" 2>/dev/null; test $? -eq 2" $<TARGET_FILE:${tool}> ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS tools)
endfunction()

add_test(NAME perft-start COMMAND perft "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 3)
set_tests_properties(perft-start PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "(^|\n)8902\n$")
add_test(NAME perft-divide COMMAND perft --divide "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1" 2)
set_tests_properties(perft-divide PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "e2e4: 16\n.*\nb4b3: 15\n.*\n191\n$")
chess_tool_rejects(perft-rejects-bad-fen perft "nonsense" 2)
chess_tool_rejects(perft-rejects-missing-king perft "8/8/8/8/8/8/8/8 w - - 0 1" 2)
chess_tool_rejects(perft-rejects-bad-depth perft "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" x)
chess_tool_rejects(perft-rejects-no-arguments perft)

add_test(NAME think-mate-in-one COMMAND think "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1" 3)
set_tests_properties(think-mate-in-one PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "^bestmove a1a8 score [0-9.]+ nodes [0-9]+\n$")
add_test(NAME think-no-move COMMAND think "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1" 3)
set_tests_properties(think-no-move PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "^bestmove none\n$")
chess_tool_rejects(think-rejects-bad-fen think "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0" 3)
chess_tool_rejects(think-rejects-bad-depth think "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" 9)
