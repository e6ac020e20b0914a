# zantoro_library(<target> [DEPS <libs>...])
# A static library from every .cpp under the calling folder; includes are rooted at src/.
function(zantoro_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    message(FATAL_ERROR "${target}: no sources under ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${target} STATIC ${sources} ${headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE zantoro_strict)
endfunction()

# zantoro_test(<target> [SOURCES <files>...] [DEPS <libs>...])
# A GoogleTest program; without SOURCES it takes every .cpp of the calling folder.
function(zantoro_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(NOT "test_main_core" IN_LIST ARG_DEPS AND NOT "test_main_gui" IN_LIST ARG_DEPS)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZANTORO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# zantoro_place_help(<target>)
# Keeps the help folder beside the target's program, where the program looks
# for its pages; rebuilt whenever a page changes.
function(zantoro_place_help target)
  file(GLOB_RECURSE pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/help/*)
  set(placed)
  foreach(page IN LISTS pages)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/help ${page})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/help/${rel})
    add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page} ${out}
                       DEPENDS ${page} VERBATIM)
    list(APPEND placed ${out})
  endforeach()
  add_custom_target(${target}_help DEPENDS ${placed})
  add_dependencies(${target} ${target}_help)
endfunction()
