# Test folders are named one by one in the top-level CMakeLists.txt. Two
# checks keep a test from being dropped without notice:
# zantoro_require_test_folders(<dir>...): each named folder exists with its
#   CMakeLists.txt;
# zantoro_check_test_sources(<dir>...): after the folders are added, every
#   .cpp under tests/ is a source of some target they define, so a new
#   folder that nobody named, or a file its CMakeLists.txt leaves out, fails
#   the configure step.
function(zantoro_require_test_folders)
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "test folder ${dir} has no CMakeLists.txt (or is missing)")
    endif()
  endforeach()
endfunction()

function(zantoro_check_test_sources)
  set(built)
  foreach(dir IN LISTS ARGN)
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      if(NOT sources)
        continue()
      endif()
      foreach(source IN LISTS sources)
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
        list(APPEND built ${source})
      endforeach()
    endforeach()
  endforeach()
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*.cpp)
  foreach(source IN LISTS test_sources)
    if(NOT source IN_LIST built)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source})
      message(FATAL_ERROR
        "${rel} is built by no test target: give its folder a CMakeLists.txt, "
        "name the folder in ZANTORO_TEST_DIRS, and make the file a source of a target there")
    endif()
  endforeach()
endfunction()
