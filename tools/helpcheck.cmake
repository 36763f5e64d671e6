# helpcheck HTMLFOLDER: lints help pages with the viewer's parser and layout; CTest runs it on our pages
# and on a broken page that it must refuse.
add_executable(helpcheck ${CMAKE_CURRENT_SOURCE_DIR}/helpcheck.cpp)
target_link_libraries(helpcheck PRIVATE helpviewer_page)

add_test(NAME helpviewer.HelpcheckOurPages COMMAND helpcheck ${ORBIT_RUNTIME_DIR}/html)
add_test(NAME helpviewer.HelpcheckRefusesBrokenPage COMMAND sh -c
  "d=$(mktemp -d) && printf '<html><body><p>Hi<img src=\"none.png\"></p><span>x</span><a href=\"gone.html\">Gone</a> &amp;<p>Pick <b>Shadows</b>, then</p></body></html>' > $d/index.html && \
   out=$($<TARGET_FILE:helpcheck> $d); r=$?; rm -rf $d; echo \"$out\"; \
   [ $r -eq 1 ] && echo \"$out\" | grep -q 'unknown tag <span>' && echo \"$out\" | grep -q 'text directly before a picture' && \
   echo \"$out\" | grep -q 'link to a missing page: gone.html' && echo \"$out\" | grep -q 'unknown entity &amp;' && \
   echo \"$out\" | grep -q 'picture(s) do not load' && \
   echo \"$out\" | grep -q 'blank before <b>' && echo \"$out\" | grep -q 'punctuation after styled words: ., then'")
set_tests_properties(helpviewer.HelpcheckOurPages helpviewer.HelpcheckRefusesBrokenPage PROPERTIES LABELS helpviewer)
