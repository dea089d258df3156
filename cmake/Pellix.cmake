# Shared build rules: warnings, sanitizers and the helpers every folder uses.

add_compile_options(-Wall -Wextra)
# g++ 12 at -O2 reports copies inside std::string's own + and append as out of bounds
# (-Warray-bounds, -Wstringop-overflow, -Wstringop-overread): a fault of that
# compiler's analysis, mended in later releases. The clang builds keep the warnings,
# and AddressSanitizer checks the real bounds when the tests run.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()
# Clang checks the locking that platform/base/thread_annotations.h describes.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wthread-safety)
endif()
if(PELLIX_WERROR)
  add_compile_options(-Werror)
endif()

if(PELLIX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(PELLIX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT PELLIX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PELLIX_SANITIZE must be empty, address or thread")
endif()

find_package(Threads REQUIRED)

# Sources are compiled in batches (a unity build): each batch parses the standard
# library and the shared headers, and instantiates their templates, once for all its
# files. A whole build takes a quarter of the time it took file by file with
# precompiled headers (which, beside the batches, cost more than they save). File-local
# names must therefore differ between a folder's files; each test file keeps its code
# in a namespace named after the file, and APART names the few sources that are
# compiled on their own, each for a reason given where it is listed.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
# In a batch every source is an included file, and g++ then takes a member whose type
# is file-local for a header's fault.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()

# pellix_library(<name> SOURCES <files...> [DEPS <targets...>] [APART <files...>])
# A library whose headers are included by their path from the project root.
function(pellix_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;APART" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_source_files_properties(${ARG_APART} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# pellix_test(<name> [THREADS] SOURCES <files...> [DEPS <targets...>] [ALONE <suites...>]
#             [UNTHREADED <suites...>] [APART <files...>])
# One GoogleTest program per source folder; each suite becomes one CTest test. THREADS
# marks a program whose tests run threads: its tests carry the label "threads", and
# the target thread_tests builds it (the ThreadSanitizer run takes those); UNTHREADED
# names the suites of such a program that run no thread, left out of that run. ALONE names
# the suites that run while no other test does: those that work a window manager as a
# person would, whose focus and stacking (openbox's focus-stealing rules go by time)
# were decided otherwise on a machine loaded with other tests.
function(pellix_test name)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;DEPS;ALONE;UNTHREADED;APART" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  set_source_files_properties(${ARG_APART} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} pellix_testsupport GTest::gtest GTest::gmock)
  # The test cases themselves are compiled without optimisation in every configuration:
  # what they test is the product's code, built with the configuration's own flags,
  # and optimising the cases' own code took most of an optimised build.
  target_compile_options(${name} PRIVATE -O0)
  set(labels "")
  if(ARG_THREADS)
    set(labels threads)
  endif()
  # One CTest test per test suite (cmake/TestSuites.cmake), listed when CTest runs. The
  # leak checker of a test, and of the programs it starts, knows the libraries' own
  # caches.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  file(CONFIGURE OUTPUT "${include_file}.in" CONTENT [=[
set(PROGRAM "$<TARGET_FILE:@name@>")
set(LABELS "@labels@")
set(ALONE "@ARG_ALONE@")
set(UNTHREADED "@ARG_UNTHREADED@")
set(FIXTURES "@PROJECT_SOURCE_DIR@/tests/fixtures")
set(LSAN_SUPPRESSIONS "@PROJECT_SOURCE_DIR@/tools/lsan.supp")
include("@PROJECT_SOURCE_DIR@/cmake/TestSuites.cmake")
]=] @ONLY)
  file(GENERATE OUTPUT "${include_file}" INPUT "${include_file}.in")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  if(ARG_THREADS)
    add_dependencies(thread_tests ${name})
  endif()
endfunction()

# pellix_bench(<name> SOURCES <files...> [DEPS <targets...>])
function(pellix_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  # A brief run as a test, so that no benchmark stops working unnoticed; its figures
  # mean nothing (an instrumented build, and short single runs).
  if(PELLIX_BENCH_SMOKE AND PELLIX_BUILD_TESTS)
    add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.01 --benchmark_repetitions=1)
    set_tests_properties(${name}.smoke PROPERTIES LABELS bench
      ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp")
  endif()
endfunction()

# pellix_fuzzer(<name> SOURCES <files...> [DEPS <targets...>])
# With clang and PELLIX_LIBFUZZER the target is a libFuzzer program; otherwise it is
# built with a small driver. Either way a test replays the kept inputs of
# fuzz/corpus/<name>.
function(pellix_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND PELLIX_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(replay ${name} -runs=0 ${corpus})  # runs every kept input, then stops
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    set(replay ${name} ${corpus})
  endif()
  if(PELLIX_BUILD_TESTS)
    add_test(NAME fuzz_replay.${name} COMMAND ${replay})
  endif()
endfunction()

# The libFuzzer build instruments every library for coverage, the project's own code
# only (see the ignore list).
# The list is named relative to the build folder and its digest is a definition, so
# that a compiler cache serves another checkout's build and still misses when the
# list changes (the cache does not read the files an option names).
if(PELLIX_LIBFUZZER)
  set(coverage_ignore ${PROJECT_SOURCE_DIR}/cmake/fuzz_coverage_ignore.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${coverage_ignore})
  file(RELATIVE_PATH coverage_ignore_relative ${CMAKE_BINARY_DIR} ${coverage_ignore})
  file(MD5 ${coverage_ignore} coverage_ignore_digest)
  add_compile_options(-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=${coverage_ignore_relative})
  add_compile_definitions(PELLIX_COVERAGE_IGNORE_DIGEST=${coverage_ignore_digest})
endif()

# pellix_resources(<name> ENTRIES <type> <name> <file> [<type> <name> <file> ...])
# An object library that compiles the files into the program as resources of the
# given type and name (types RCDATA, BITMAP, ICON, HTML by their numbers, other types
# by their text), registered before main runs. Link it into the program or test.
function(pellix_resources target)
  cmake_parse_arguments(ARG "" "" "ENTRIES" ${ARGN})
  set(numbers_BITMAP 2)
  set(numbers_ICON 3)
  set(numbers_RCDATA 10)
  set(numbers_HTML 23)
  set(entries "")
  set(files "")
  list(LENGTH ARG_ENTRIES count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR n "${i} + 1")
    math(EXPR f "${i} + 2")
    list(GET ARG_ENTRIES ${i} type)
    list(GET ARG_ENTRIES ${n} resource)
    list(GET ARG_ENTRIES ${f} file)
    if(DEFINED numbers_${type})
      set(type "#${numbers_${type}}")
    endif()
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND entries "${type}|${resource}|${file}")
    list(APPEND files "${file}")
  endforeach()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_data.cpp)
  # The list goes through a file: names such as "#7" must not meet a shell.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_entries.txt)
  string(REPLACE ";" "\n" list_text "${entries}")
  file(GENERATE OUTPUT ${list_file} CONTENT "${list_text}\n")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DLIST=${list_file} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${files} ${list_file} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding resources of ${target}")
  add_library(${target} OBJECT ${output})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC platform_kernel)
endfunction()

# pellix_embed_text(<target> <file> <header> <symbol>)
# Builds a text file into Target: the header (made in Target's build folder, included
# by its name) holds the file's bytes as the array Symbol, ended by a zero byte. Made
# again whenever the file changes; nothing is read from the source tree at run time.
function(pellix_embed_text target file header symbol)
  get_filename_component(file "${file}" ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${header})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${output})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/embedded)
endfunction()
