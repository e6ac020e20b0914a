# One place for the compiler settings of every target in the tree.
#
# zantoro_build_options: warnings and defines. Linked into every target
# through link_libraries() in the top-level CMakeLists.txt, so a target added
# later cannot miss them.
# zantoro_strict: warnings become errors when ZANTORO_WERROR is on (the
# project's own checks: the dev, ci and tsan presets), so a compiler with a new
# warning never breaks a packager's build. Linked privately by the libraries
# under src/ (zantoro_library and the app), which are warning-free and stay so;
# tests and benchmarks report warnings without failing.
option(ZANTORO_WERROR "Treat warnings in src/ as errors (the dev, ci and tsan presets turn it on)" OFF)
option(ZANTORO_ASSERTIONS "Checked standard-library containers (_GLIBCXX_ASSERTIONS)" OFF)

add_library(zantoro_build_options INTERFACE)
target_compile_options(zantoro_build_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wshadow -Wformat=2)
# GCC 12 warns -Wrestrict on std::string concatenation when it inlines at -O2
# and above (GCC bug 105329): a false positive in the standard library's own
# code, so it says nothing about ours. Debug builds never inline that far and
# keep the warning (clang-tidy reads their compile commands, and clang knows
# no such option).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(zantoro_build_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()
if(ZANTORO_ASSERTIONS)
  target_compile_definitions(zantoro_build_options INTERFACE _GLIBCXX_ASSERTIONS)
endif()

add_library(zantoro_strict INTERFACE)
if(ZANTORO_WERROR)
  target_compile_options(zantoro_strict INTERFACE -Werror)
endif()
