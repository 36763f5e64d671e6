# The development lobby server (a library the lobby tests start in process, and the lobby-server tool)
# and lobby-probe, which drives the game's lobby client against it.
find_package(Threads REQUIRED)
add_library(lobby_server STATIC ${CMAKE_CURRENT_SOURCE_DIR}/lobby_server.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_link_libraries(lobby_server PUBLIC Threads::Threads PRIVATE PkgConfig::SODIUM)

add_executable(lobby-server ${CMAKE_CURRENT_SOURCE_DIR}/lobby_server_main.cpp)
target_link_libraries(lobby-server PRIVATE lobby_server)

add_executable(lobby-probe ${CMAKE_CURRENT_SOURCE_DIR}/lobby_probe.cpp)
target_link_libraries(lobby-probe PRIVATE net)

# Two probes meet through lobby-server: one opens a party as White, the other creates an account, joins
# the party and is handed the creator's address and game port; the server's log masks the passwords.
add_test(NAME net.LobbyServerAndProbes COMMAND sh -c
  "d=$(mktemp -d); mkfifo $d/in; exec 3<>$d/in; printf 'ann secret1\\n' > $d/accounts; \
   timeout 40 $<TARGET_FILE:lobby-server> --port 0 --accounts $d/accounts --rooms echecs,lobby --log < $d/in 3>&- > $d/server.txt & srv=$!; \
   i=0; until grep -q '^listening' $d/server.txt 2>/dev/null || [ $i -gt 100 ]; do sleep 0.05; i=$((i+1)); done; \
   port=$(sed -n 's/^listening .*:\\([0-9]*\\)$/\\1/p' $d/server.txt); \
   timeout 30 $<TARGET_FILE:lobby-probe> --server 127.0.0.1:$port ann secret1 --game-port 4321 --party-new 0 > $d/ann.txt & ann=$!; \
   i=0; until grep -q 'partynew' $d/server.txt 2>/dev/null || [ $i -gt 100 ]; do sleep 0.05; i=$((i+1)); done; \
   timeout 30 $<TARGET_FILE:lobby-probe> --server 127.0.0.1:$port bob hunter2 --create --say 'hello PLA echecs mallory' --party-join > $d/bob.txt; b=$?; \
   wait $ann; a=$?; exec 3>&-; wait $srv; cat $d/server.txt $d/ann.txt $d/bob.txt; \
   test $a -eq 0 && test $b -eq 0 && grep -q 'reply partybegin 0' $d/ann.txt && \
   grep -q '^party 127.0.0.1 4321$' $d/bob.txt && \
   grep -q '^chat echecs bob [0-9,]*  hello PLA echecs mallory$' $d/bob.txt && \
   ! grep '^room' $d/bob.txt | grep -q mallory && \
   grep -q 'login\\\\tann\\\\t\\*\\*\\*' $d/server.txt && ! grep -q 'secret1\\|hunter2' $d/server.txt; \
   r=$?; rm -rf $d; exit $r")
set_tests_properties(net.LobbyServerAndProbes PROPERTIES LABELS net TIMEOUT 60)
add_test(NAME net.LobbyToolUsage COMMAND sh -c
  "$<TARGET_FILE:lobby-server> --port x 2>/dev/null; s=$?; $<TARGET_FILE:lobby-probe> nick 2>/dev/null; p=$?; \
   $<TARGET_FILE:lobby-server> --login-timeout 0 2>/dev/null; t=$?; $<TARGET_FILE:lobby-server> --login-delay 2>/dev/null; d=$?; \
   $<TARGET_FILE:lobby-server> --port 0 --rooms 'echecs,big room' < /dev/null 2>/dev/null; r=$?; \
   test $s -eq 2 && test $p -eq 2 && test $t -eq 2 && test $d -eq 2 && test $r -eq 2")
set_tests_properties(net.LobbyToolUsage PROPERTIES LABELS net)

# Hostile clients against the lobby-server program (each case prints the figure it measures).
add_executable(test-lobby-server ${CMAKE_CURRENT_SOURCE_DIR}/tests/lobby_server_test.cpp)
target_link_libraries(test-lobby-server PRIVATE GTest::gtest_main)
set_target_properties(test-lobby-server PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_compile_definitions(test-lobby-server PRIVATE LOBBY_SERVER="$<TARGET_FILE:lobby-server>")
add_dependencies(test-lobby-server lobby-server)
gtest_discover_tests(test-lobby-server DISCOVERY_TIMEOUT 120 PROPERTIES LABELS net)
