# netpeer: one end of a game link driven from standard input (see tools/netpeer.cpp).
add_executable(netpeer ${CMAKE_CURRENT_SOURCE_DIR}/netpeer.cpp)
target_link_libraries(netpeer PRIVATE net winsock_test_peer)

# A host and a joiner on loopback: the joiner takes Black's colour and time control 3 from the host,
# and a move and a chat line reach the other side.
add_test(NAME net.NetpeerHostAndJoin COMMAND sh -c
  "d=$(mktemp -d); mkfifo $d/in; exec 3<>$d/in; \
   timeout 40 $<TARGET_FILE:netpeer> host --port free --name WHITE --side 0 --time 3 < $d/in > $d/host.txt & host=$!; \
   i=0; until grep -q 'state players=1' $d/host.txt 2>/dev/null || [ $i -gt 100 ]; do sleep 0.05; i=$((i+1)); done; \
   p=$(sed -n 's/^port //p' $d/host.txt); \
   printf 'move 1 12 0 4 4 30\\nchat 1 hello there\\n' > $d/cmds; \
   ( i=0; until grep -q peerinfo $d/join.txt 2>/dev/null || [ $i -gt 200 ]; do sleep 0.05; i=$((i+1)); done; cat $d/cmds; \
     i=0; until grep -q 'chat hello there' $d/host.txt 2>/dev/null || [ $i -gt 200 ]; do sleep 0.05; i=$((i+1)); done; echo quit ) \
     | timeout 30 $<TARGET_FILE:netpeer> join 127.0.0.1 --port $p --name BLACK > $d/join.txt; \
   echo quit >&3; wait $host; cat $d/host.txt $d/join.txt; \
   grep -q 'peerinfo side=0 time=3 kinds=-1,0' $d/join.txt && \
   grep -q 'move side=1 piece=12 promo=0 to=4,4 clock=30' $d/host.txt && \
   grep -q 'chat hello there' $d/host.txt; r=$?; rm -rf $d; exit $r")
set_tests_properties(net.NetpeerHostAndJoin PROPERTIES LABELS net TIMEOUT 60)
add_test(NAME net.NetpeerUsage COMMAND sh -c "$<TARGET_FILE:netpeer> bogus 2>/dev/null; test $? -eq 2")
set_tests_properties(net.NetpeerUsage PROPERTIES LABELS net)

# Both ends type chat lines and send moves as fast as they can while the other does the same; the joiner
# leaves in the middle and the host, still typing, is left alone. Both must end cleanly (under the
# sanitizers as well) with the other's lines received.
add_test(NAME net.NetpeerChatBothWaysWhileTheJoinerLeaves COMMAND sh -c
  "d=$(mktemp -d); mkfifo $d/in; exec 3<>$d/in; \
   timeout 60 $<TARGET_FILE:netpeer> host --port free --name WHITE --side 0 < $d/in > $d/host.txt & host=$!; \
   i=0; until grep -q 'state players=1' $d/host.txt 2>/dev/null || [ $i -gt 100 ]; do sleep 0.05; i=$((i+1)); done; \
   p=$(sed -n 's/^port //p' $d/host.txt); \
   ( i=0; until grep -q peerinfo $d/join.txt 2>/dev/null || [ $i -gt 200 ]; do sleep 0.05; i=$((i+1)); done; \
     n=0; while [ $n -lt 150 ]; do echo \"chat 1 joiner line $n with some words to fill it up to the end\"; \
       echo \"move 1 12 0 4 4 $n\"; n=$((n+1)); done; echo disconnect; echo quit ) \
     | timeout 40 $<TARGET_FILE:netpeer> join 127.0.0.1 --port $p --name BLACK > $d/join.txt & join=$!; \
   i=0; until grep -q 'state players=2' $d/host.txt 2>/dev/null || [ $i -gt 200 ]; do sleep 0.05; i=$((i+1)); done; \
   n=0; while [ $n -lt 300 ]; do echo \"chat 0 host line $n\" >&3; echo \"move 0 12 0 4 4 $n\" >&3; n=$((n+1)); done; \
   wait $join; jr=$?; \
   i=0; until [ \"$(grep '^state' $d/host.txt | tail -n 1)\" = 'state players=1 all=1 host=1 id=0' ] || [ $i -gt 200 ]; do \
     echo 'chat 0 still here' >&3; sleep 0.05; i=$((i+1)); done; \
   echo quit >&3; wait $host; hr=$?; \
   grep '^state' $d/host.txt | tail -n 1 | grep -q 'players=1' && grep -q 'chat joiner line' $d/host.txt && \
   grep -q 'chat host line' $d/join.txt && [ $jr -eq 0 ] && [ $hr -eq 0 ]; r=$?; \
   [ $r -eq 0 ] || { tail -n 20 $d/host.txt $d/join.txt; echo jr=$jr hr=$hr; }; rm -rf $d; exit $r")
set_tests_properties(net.NetpeerChatBothWaysWhileTheJoinerLeaves PROPERTIES LABELS net TIMEOUT 90)
