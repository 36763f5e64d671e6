# imgdump FILE [--raw OUT]: the size and channels of a picture as the engine's readers load it.
add_executable(imgdump ${CMAKE_CURRENT_SOURCE_DIR}/imgdump.cpp)
target_link_libraries(imgdump PRIVATE engine)

# Smoke test on a hand-written 2 x 1 RGB picture, and on a file that does not exist.
add_test(NAME engine.ImgdumpTool COMMAND sh -c
  "d=$(mktemp -d) && printf '\\211PNG\\015\\012\\032\\012\\000\\000\\000\\015IHDR\\000\\000\\000\\002\\000\\000\\000\\001\\010\\002\\000\\000\\000\\173\\100\\350\\335\\000\\000\\000\\017IDAT\\170\\234\\143\\340\\022\\221\\323\\060\\262\\001\\000\\002\\067\\000\\323\\133\\126\\121\\330\\000\\000\\000\\000IEND\\256\\102\\140\\202' > $d/a.png && \
   test \"$($<TARGET_FILE:imgdump> $d/a.png --raw $d/a.raw)\" = '2 1 4' && \
   test \"$(od -An -tu1 $d/a.raw | tr -s ' ')\" = ' 10 20 30 255 40 50 60 255' && \
   ! $<TARGET_FILE:imgdump> $d/none.png 2>/dev/null; r=$?; rm -rf $d; exit $r")
# An option where --raw's file goes gets the usage, never the pixels written under its name.
add_test(NAME engine.ImgdumpRefusesAnOptionForRaw COMMAND sh -c
  "d=$(mktemp -d) && cd $d && $<TARGET_FILE:imgdump> ${ORBIT_RUNTIME_DIR}/data/gfx/clock.png --raw --help 2>/dev/null; r=$?; \
   ls -A | grep -q . && r=9; rm -rf $d; test $r -eq 1")
set_tests_properties(engine.ImgdumpTool engine.ImgdumpRefusesAnOptionForRaw PROPERTIES LABELS engine)
