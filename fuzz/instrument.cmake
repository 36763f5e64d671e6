# Included by the top CMakeLists.txt when ORBIT_FUZZ is on, before any library is declared: every
# library the fuzz targets link is built with coverage feedback and the address and undefined-behaviour
# checks, so that a fault anywhere in a parser's call tree stops the run.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ORBIT_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()
set(ORBIT_FUZZ_SANITIZERS "address,undefined")
add_compile_options(-fsanitize=fuzzer-no-link,${ORBIT_FUZZ_SANITIZERS} -fno-sanitize-recover=undefined
  -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=${ORBIT_FUZZ_SANITIZERS})
add_compile_definitions(ORBIT_SANITIZED=1)
