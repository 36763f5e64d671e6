# htmldump [--css] PAGE: the node list of a help page as the viewer parses it, with --css its style tree.
add_executable(htmldump ${CMAKE_CURRENT_SOURCE_DIR}/htmldump.cpp)
target_link_libraries(htmldump PRIVATE helpviewer_dump)

add_test(NAME helpviewer.HtmldumpTool COMMAND sh -c
  "d=$(mktemp -d) && printf 'p { color: #ff0000; }\\n' > $d/s.css && \
   printf '<html><link rel=\"stylesheet\" href=\"s.css\"><p>Hi <a href=\"x.html\">there</a></p></html>' > $d/a.html && \
   out=$($<TARGET_FILE:htmldump> --css $d/a.html) && \
   echo \"$out\" | grep -qx '#1 TEXT \"Hi \"' && echo \"$out\" | grep -qx '#2 LINK target \"x.html\" label \"there\" image 0' && \
   echo \"$out\" | grep -qx '  P mask 0x1 color ff0000' && \
   ! $<TARGET_FILE:htmldump> $d/none.html 2>/dev/null; r=$?; rm -rf $d; exit $r")
# A folder is no page: the viewer says it cannot read it, as it does for a page that is not there.
add_test(NAME helpviewer.HtmldumpRefusesFolder COMMAND sh -c
  "d=$(mktemp -d) && mkdir $d/a.html && $<TARGET_FILE:htmldump> $d/a.html 2>&1; r=$?; rm -rf $d; test $r -eq 1")
set_tests_properties(helpviewer.HtmldumpRefusesFolder PROPERTIES LABELS helpviewer PASS_REGULAR_EXPRESSION "cannot read")
set_tests_properties(helpviewer.HtmldumpTool PROPERTIES LABELS helpviewer)
