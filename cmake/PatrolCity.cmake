# Helpers shared by every folder: one library target per folder, our own code
# built with the same warnings everywhere, third-party headers included as system
# headers. Warnings become errors only where PC_WERROR is on (our CI and
# scripts/test.sh); someone building the game with a newer compiler is not
# stopped by a warning that compiler adds.

option(PC_WERROR "Treat compiler warnings in our own code as errors" OFF)

set(PC_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Only a local that hides another local; members and parameters may share names.
  list(APPEND PC_WARNINGS -Wshadow=local)
  # GCC 12 at -O3 (Release) reports false positives deep inside libstdc++
  # once it inlines the library's own code: -Wrestrict on the memcpy of
  # std::string's assign/replace (char_traits.h) and -Wstringop-overflow on the
  # memmove of std::vector<unsigned char>::insert into a freshly grown buffer
  # (stl_algobase.h). Both point into the standard library, never at our
  # code, and neither shows at -O2, at -O0 or under clang.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND PC_WARNINGS -Wno-restrict -Wno-stringop-overflow)
  endif()
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang has no -Wshadow=local; its -Wshadow is the nearest (it also covers
  # fields and globals, which our m and k prefixes keep apart anyway).
  list(APPEND PC_WARNINGS -Wshadow)
endif()
if(PC_WERROR)
  list(APPEND PC_WARNINGS -Werror)
endif()

if(PC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# A source or test file that is listed but missing stops the configure step,
# naming every missing file, instead of leaving a target short of code.
function(pc_existing_sources out)
  set(missing "")
  foreach(src ${ARGN})
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    else()
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${path})
      list(APPEND missing ${src})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missingText)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: listed but missing: ${missingText}")
  endif()
  set(${out} ${ARGN} PARENT_SCOPE)
endfunction()

# pc_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(pc_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  pc_existing_sources(ARG_SOURCES ${ARG_SOURCES})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "${target}: no sources")
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${PC_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# pc_test(<target> SOURCES ... DEPS ... [LABELS ...] [TIMEOUT <seconds>]): one GoogleTest
# executable, its cases registered with CTest. LABELS tag every case (`ctest -L soak`,
# `-LE soak`); TIMEOUT replaces ctest's own limit for each case.
function(pc_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  pc_existing_sources(ARG_SOURCES ${ARG_SOURCES})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "${target}: no sources")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE ${PC_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} pc_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  set(properties ENVIRONMENT "PC_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_TIMEOUT)
    list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_TESTS PROPERTIES ${properties})
  if(ARG_LABELS)
    # Labels go on after discovery: a list does not survive gtest_discover_tests' PROPERTIES.
    set(labelsFile ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
    file(WRITE ${labelsFile}
      "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labelsFile})
  endif()
endfunction()

# pc_bench(<target> SOURCES ... DEPS ...)
function(pc_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  pc_existing_sources(ARG_SOURCES ${ARG_SOURCES})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
  target_compile_options(${target} PRIVATE ${PC_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Adds every listed sub-folder that has a CMakeLists.txt, so folders can land one at a time.
function(pc_add_folders)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Writes <build>/pc-targets.json: every target of ours with its folder, sources and
# the libraries it declares (all, and the PUBLIC/INTERFACE ones), for
# scripts/check-includes.py. Called once at the end of the top CMakeLists.txt.
function(pc_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    pc_collect_targets(${sub} subTargets)
    list(APPEND targets ${subTargets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(pc_json_list out)
  set(items "")
  foreach(item ${ARGN})
    string(REPLACE "\\" "\\\\" item "${item}")
    string(REPLACE "\"" "\\\"" item "${item}")
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

function(pc_write_target_manifest)
  pc_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(entries "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    set(sources "")
    set(links "")
    set(includes "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(sources ${target} SOURCES)
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(includes ${target} INCLUDE_DIRECTORIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    get_target_property(interfaceIncludes ${target} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(var sources links interface includes interfaceIncludes)
      if(NOT ${var})
        set(${var} "")
      endif()
    endforeach()
    pc_json_list(sourcesJson ${sources})
    pc_json_list(linksJson ${links})
    pc_json_list(interfaceJson ${interface})
    pc_json_list(includesJson ${includes} ${interfaceIncludes})
    list(APPEND entries
      "{\"name\": \"${target}\", \"type\": \"${type}\", \"dir\": \"${dir}\", \"sources\": ${sourcesJson}, \"links\": ${linksJson}, \"interface\": ${interfaceJson}, \"include_dirs\": ${includesJson}}")
  endforeach()
  list(JOIN entries ",\n  " body)
  file(WRITE ${CMAKE_BINARY_DIR}/pc-targets.json "{\"source_dir\": \"${PROJECT_SOURCE_DIR}\", \"targets\": [\n  ${body}\n]}\n")
endfunction()
