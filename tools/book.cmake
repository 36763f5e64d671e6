# The opening book: our own opening lines, each replayed by the game's engine, packed into
# build/runtime/data/db/chess.db. zlib packs it here; the game unpacks it with its own decoder.
find_package(ZLIB REQUIRED)
add_executable(bookgen ${CMAKE_CURRENT_SOURCE_DIR}/bookgen.cpp)
target_link_libraries(bookgen PRIVATE chess ZLIB::ZLIB)

set(ORBIT_BOOK_LINES ${CMAKE_CURRENT_SOURCE_DIR}/data/book_lines.txt)
set(ORBIT_BOOK ${ORBIT_RUNTIME_DIR}/data/db/chess.db)
add_custom_command(
  OUTPUT ${ORBIT_BOOK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORBIT_RUNTIME_DIR}/data/db
  COMMAND bookgen ${ORBIT_BOOK_LINES} ${ORBIT_BOOK}
  DEPENDS bookgen ${ORBIT_BOOK_LINES}
  COMMENT "Building the opening book")
add_custom_target(chess_book ALL DEPENDS ${ORBIT_BOOK})
# The chess tests read the book back with the game's reader.
add_dependencies(test-chess chess_book)

add_test(NAME bookgen-rejects-illegal-line COMMAND sh -c
  "f=$(mktemp) && echo 'e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3 e8e1' > $f && \
   $<TARGET_FILE:bookgen> $f $f.db 2>/dev/null; r=$?; rm -f $f $f.db; test $r -eq 2")
add_test(NAME bookgen-rejects-short-line COMMAND sh -c
  "f=$(mktemp) && echo 'e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6' > $f && \
   $<TARGET_FILE:bookgen> $f $f.db 2>/dev/null; r=$?; rm -f $f $f.db; test $r -eq 2")
add_test(NAME bookgen-refuses-an-option COMMAND sh -c
  "d=$(mktemp -d) && cd $d && $<TARGET_FILE:bookgen> ${ORBIT_BOOK_LINES} --help 2>/dev/null; r=$?; ls -A | grep -q . && r=9; \
   rm -rf $d; test $r -eq 2")
set_tests_properties(bookgen-rejects-illegal-line bookgen-rejects-short-line bookgen-refuses-an-option PROPERTIES LABELS tools)

# think --book: the book's answer after a list of moves.
add_test(NAME think-book-answers COMMAND think --book ${ORBIT_BOOK} e2e4 e7e5 g1f3)
set_tests_properties(think-book-answers PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "^bookmove (b8c6|d7d6|g8f6)\n$")
add_test(NAME think-book-out-of-book COMMAND think --book ${ORBIT_BOOK} e2e4 h7h5 a2a3)
set_tests_properties(think-book-out-of-book PROPERTIES LABELS tools PASS_REGULAR_EXPRESSION "^bookmove none\n$")
add_test(NAME think-book-rejects-illegal-move COMMAND sh -c
  "$<TARGET_FILE:think> --book ${ORBIT_BOOK} e2e4 e2e4 2>/dev/null; test $? -eq 2")
add_test(NAME think-book-rejects-missing-book COMMAND sh -c
  "$<TARGET_FILE:think> --book ${ORBIT_BOOK}.missing e2e4 2>/dev/null; test $? -eq 2")
set_tests_properties(think-book-rejects-illegal-move think-book-rejects-missing-book PROPERTIES LABELS tools)
