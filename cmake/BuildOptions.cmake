# One place for the compiler settings of every target in the tree.
#
# zantoro_build_options: warnings and defines. Linked into every target
# through link_libraries() in the top-level CMakeLists.txt, so a target added
# later cannot miss them.
# zantoro_strict: warnings become errors. Linked privately by the libraries
# under src/ (zantoro_library and the app), which are warning-free and stay so;
# tests and benchmarks report warnings without failing.
option(ZANTORO_WERROR "Treat warnings in src/ as errors" ON)
option(ZANTORO_ASSERTIONS "Checked standard-library containers (_GLIBCXX_ASSERTIONS)" OFF)

add_library(zantoro_build_options INTERFACE)
target_compile_options(zantoro_build_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wshadow -Wformat=2)
if(ZANTORO_ASSERTIONS)
  target_compile_definitions(zantoro_build_options INTERFACE _GLIBCXX_ASSERTIONS)
endif()

add_library(zantoro_strict INTERFACE)
if(ZANTORO_WERROR)
  target_compile_options(zantoro_strict INTERFACE -Werror)
endif()
