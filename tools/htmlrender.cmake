# htmlrender [--width W] [--height H] [--blur] [--crop] PAGE OUT.png: a help page rendered by the viewer.
add_executable(htmlrender ${CMAKE_CURRENT_SOURCE_DIR}/htmlrender.cpp)
target_link_libraries(htmlrender PRIVATE helpviewer_page flat_png_writer)
# Run once a page by scripts and timed against other tools: the C++ library linked in leaves the loader
# far fewer symbols to bind at every start.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Sanitize")
  target_link_options(htmlrender PRIVATE -static-libstdc++ -static-libgcc)
  # So are the font and picture libraries, from their archives where the system has them: linked ahead of
  # the rest, they leave the loader only the C library to map (their shared copies are then not needed).
  set(htmlrender_archives)
  foreach(library freetype openjp2 png16 brotlidec brotlicommon z)
    find_library(HTMLRENDER_ARCHIVE_${library} NAMES lib${library}.a)
    if(HTMLRENDER_ARCHIVE_${library})
      list(APPEND htmlrender_archives ${HTMLRENDER_ARCHIVE_${library}})
    endif()
  endforeach()
  list(LENGTH htmlrender_archives found)
  if(found EQUAL 6)
    # FreeType and OpenJPEG whole, as the objects that call them come later on the line; the libraries
    # they call after them.
    list(POP_FRONT htmlrender_archives freetype openjp2)
    list(JOIN htmlrender_archives " " called)
    target_link_options(htmlrender PRIVATE
                        "SHELL:-Wl,--whole-archive ${freetype} ${openjp2} -Wl,--no-whole-archive ${called}")
  endif()
endif()

# The quick PNG writer of large flat pictures (zlib's crc32 takes the bytes its own folding CRC leaves),
# tested against the engine's reader and libpng.
find_package(ZLIB REQUIRED)
add_library(flat_png_writer STATIC ${CMAKE_CURRENT_SOURCE_DIR}/flat_png_writer.cpp)
target_link_libraries(flat_png_writer PRIVATE ZLIB::ZLIB)
target_sources(test-helpviewer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/flat_png_writer_test.cpp)
target_link_libraries(test-helpviewer PRIVATE flat_png_writer)

# An option it does not know, or a size that is not a whole number, gets the usage, never a picture written
# under the option's name or at a size it was not given.
add_test(NAME htmlrender-refuses-an-option COMMAND sh -c
  "d=$(mktemp -d) && cd $d && $<TARGET_FILE:htmlrender> ${ORBIT_RUNTIME_DIR}/html/index.html --help 2>/dev/null; r=$?; \
   $<TARGET_FILE:htmlrender> --width 100x ${ORBIT_RUNTIME_DIR}/html/index.html o.png 2>/dev/null; s=$?; \
   ls -A | grep -q . && r=9; rm -rf $d; test $r -eq 1 && test $s -eq 1")
set_tests_properties(htmlrender-refuses-an-option PROPERTIES LABELS tools)
