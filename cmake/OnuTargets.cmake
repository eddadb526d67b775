# Build conventions shared by every subsystem: one static library per subsystem folder
# (sources: src/*.cpp, public headers: include/), GoogleTest executables labelled per
# subsystem, libFuzzer executables, programs and benchmarks.
#
# Optional dependencies. Each has an option (today one: ONU_WITH_EXPAT, in the top
# CMakeLists.txt). With one off, its target (EXPAT::EXPAT) is "absent", and:
#   - a library, test, program, benchmark or fuzz target whose DEPS name an absent target
#     is left out, and is then absent itself, so whatever builds on it is left out too;
#   - sources that need the dependency inside a library, test or fuzz folder that otherwise
#     does not, live in a subfolder with_<dep>/ (with_expat) and are
#     built, linked with the dependency, only when it is on; a without_<dep>/ subfolder
#     holds what is built instead when it is off (a library's small stand-ins, the tests
#     of how the library behaves without the dependency).
# A status line names everything left out.

add_compile_options(-Wall -Wextra)
if(ONU_WERROR)
  add_compile_options(-Werror)
  # g++ 12 at -O3 reports false -Wrestrict / -Wstringop-* findings inside inlined
  # std::string concatenation; they stay warnings there instead of failing the build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-error=restrict -Wno-error=stringop-overflow
                        -Wno-error=stringop-overread)
  endif()
endif()

if(ONU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(ONU_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(ONU_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ONU_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# On a 32-bit processor (the unit's MIPS32) 64-bit atomics are calls into libatomic.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <atomic>
#include <cstdint>
std::atomic<std::int64_t> value{0};
int main() { return static_cast<int>(value.fetch_add(1) + value.load()); }
]] ONU_ATOMICS_INLINE)
if(NOT ONU_ATOMICS_INLINE)
  link_libraries(atomic)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/OnuProjectDirs.cmake)

file(WRITE ${PROJECT_BINARY_DIR}/fuzz-targets.txt "")

# The optional dependencies by folder suffix: with_<dep>/ sources need <target>.
set(ONU_OPTIONAL_DEPS expat)
set(ONU_DEP_TARGET_expat EXPAT::EXPAT)

# onu_mark_absent(<targets>...): these targets are not built; whatever needs them is left out.
function(onu_mark_absent)
  set_property(GLOBAL APPEND PROPERTY ONU_ABSENT ${ARGN})
endfunction()

# _onu_leave_out_if_absent(<name> <deps>...): when one of the deps is absent, records and
# reports <name> as left out and returns from the calling function (a macro, so that its
# return() is the caller's).
macro(_onu_leave_out_if_absent name)
  get_property(_onu_absent GLOBAL PROPERTY ONU_ABSENT)
  set(_onu_missing)
  foreach(_onu_dep IN ITEMS ${ARGN})
    if(_onu_dep IN_LIST _onu_absent)
      list(APPEND _onu_missing ${_onu_dep})
    endif()
  endforeach()
  if(_onu_missing)
    onu_mark_absent(${name})
    list(JOIN _onu_missing ", " _onu_missing)
    message(STATUS "Left out ${name} (needs ${_onu_missing})")
    return()
  endif()
endmacro()

# _onu_glob(<out> <folder> <patterns>...): the files of <folder> matching the patterns.
function(_onu_glob out folder)
  set(files)
  foreach(pattern IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${folder}/${pattern})
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# _onu_optional_sources(<srcs-out> <links-out> <folder> <patterns>...): the files matching
# the patterns in <folder>/with_<dep>/ of every dependency that is on (and the targets to
# link for them), and with <folder>/without_<dep>/ of every dependency that is off.
function(_onu_optional_sources srcs_out links_out folder)
  get_property(absent GLOBAL PROPERTY ONU_ABSENT)
  set(srcs)
  set(links)
  foreach(dep IN LISTS ONU_OPTIONAL_DEPS)
    set(target ${ONU_DEP_TARGET_${dep}})
    if(target IN_LIST absent)
      set(sub without_${dep})
    else()
      set(sub with_${dep})
    endif()
    _onu_glob(found ${folder}/${sub} ${ARGN})
    if(found)
      list(APPEND srcs ${found})
      if(sub STREQUAL "with_${dep}")
        list(APPEND links ${target})
      endif()
    endif()
  endforeach()
  set(${srcs_out} ${srcs} PARENT_SCOPE)
  set(${links_out} ${links} PARENT_SCOPE)
endfunction()

# onu_library(<name> [DEPS <targets>...])
# A static library from src/*.cpp of the current folder (plus src/with_<dep>/*.cpp or
# src/without_<dep>/*.cpp), exporting include/.
function(onu_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  _onu_leave_out_if_absent(${name} ${A_DEPS})
  _onu_glob(srcs ${CMAKE_CURRENT_SOURCE_DIR}/src *.cpp)
  _onu_optional_sources(optional links ${CMAKE_CURRENT_SOURCE_DIR}/src *.cpp)
  list(APPEND srcs ${optional})
  if(NOT srcs)
    # A subsystem whose sources are still to come builds as an empty library.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${links})
endfunction()

# onu_program(<name> SOURCES <files>... [DEPS <targets>...])
# One of the system's programs (a thin main over its libraries).
function(onu_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _onu_leave_out_if_absent(${name} ${A_DEPS})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

# _onu_test_pch(<name>): the test <name> reuses one precompiled GoogleTest/GoogleMock header,
# made once per tree by an object library compiled with the tests' own flags: parsing
# those headers is a good part of every test file's compile time. ONU_TEST_PCH=OFF (or
# CMake's CMAKE_DISABLE_PRECOMPILE_HEADERS) turns it off.
function(_onu_test_pch name)
  if(NOT ONU_TEST_PCH)
    return()
  endif()
  if(NOT TARGET onu_gtest_pch)
    set(src ${PROJECT_BINARY_DIR}/onu_gtest_pch.cpp)
    file(WRITE ${src} "")
    add_library(onu_gtest_pch OBJECT ${src})
    target_link_libraries(onu_gtest_pch PRIVATE GTest::gtest GTest::gmock)
    _onu_test_flags(onu_gtest_pch)
    target_precompile_headers(onu_gtest_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${name} REUSE_FROM onu_gtest_pch)
endfunction()

# _onu_test_unity(<name>): the test's files are compiled ONU_TEST_UNITY_BATCH at a time, as
# one unit each: the project's headers, the inline code and the templates the files share
# (GoogleTest's among them) are then parsed, instantiated and generated once per batch
# instead of once per file, which is most of a test file's compile time. Names at a test
# file's scope (anonymous namespaces included) must therefore differ among the files of one
# executable.
function(_onu_test_unity name)
  if(ONU_TEST_UNITY_BATCH GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                                             UNITY_BUILD_BATCH_SIZE ${ONU_TEST_UNITY_BATCH})
    # g++ takes an included file for a header and warns of every test class built on a
    # fixture of the file's anonymous namespace; in a unit of whole files that is no fault.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# _onu_test_flags(<target>): what every test executable is compiled with (and the shared
# precompiled header, which must match it).
function(_onu_test_flags target)
  target_compile_definitions(${target} PRIVATE ONU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               ONU_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Light optimisation for the test code itself, whatever the tree's level: it compiles in
  # about a third less time, and the code under test, which is what a test spends its time
  # in, keeps the tree's own level (the sanitizer tree builds everything unoptimised).
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  if(ONU_FUZZ)
    # Coverage counters are for the fuzz targets' code under test, not for the tests.
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  # g++ 12 does not keep the standard library's headers quiet when they come from a
  # precompiled header: it reports false -Warray-bounds, -Wstringop-* and -Wrestrict
  # findings inside inlined std::string code (seen when a text fits a short string). Tests
  # only, that compiler only; the libraries keep the warnings.
  if(ONU_TEST_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                                             -Wno-stringop-overread -Wno-restrict)
  endif()
endfunction()

# What a test that starts programs of the build machine (label host_only: sipp, tshark,
# Kamailio, baresip, namespaces, the daemon under test) holds while it runs, in processors
# (CTest's PROCESSORS), so that `ctest -j N` starts no more of them at once than N
# processors can serve. Such a test mostly waits: it holds one processor where the code
# under test runs at full speed, two where sanitizers or an emulator make that code several
# times slower. CTest runs a test that asks for more processors than -j gives alone.
if(ONU_SANITIZE OR ONU_TSAN OR CMAKE_CROSSCOMPILING)
  set(ONU_PEER_TEST_PROCESSORS 2)
else()
  set(ONU_PEER_TEST_PROCESSORS 1)
endif()

# onu_weigh_peer_tests(): the tests of the current folder labelled host_only that do not
# say what they hold hold ONU_PEER_TEST_PROCESSORS; for a folder that makes such tests with
# add_test (onu_test's own cases get it from their label file). Called at the folder's end.
function(onu_weigh_peer_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    get_test_property(${test} PROCESSORS processors)
    if(labels AND NOT processors AND "host_only" IN_LIST labels)
      set_tests_properties(${test} PROPERTIES PROCESSORS ${ONU_PEER_TEST_PROCESSORS})
    endif()
  endforeach()
endfunction()

# onu_test(<name> LABEL <labels>... [HOST_ONLY] [NO_CTEST] [TEST_PREFIX <prefix>]
#          GLOB <patterns>... [DEPS <targets>...])
# One GoogleTest executable from the files matching the patterns (relative to the current
# folder; files matching them in with_<dep>/ join when the dependency is on); each test
# case becomes a CTest test carrying the labels, its name led by TEST_PREFIX if given.
# HOST_ONLY adds the label host_only: the tests need something of the build machine (sipp,
# tshark, network namespaces), so a cross-built tree neither builds nor runs them; each
# case holds ONU_PEER_TEST_PROCESSORS. In a cross-built tree the tests run under the
# emulator, and ONU_TEST_EMULATOR tells them how to start the project's own programs
# (onu/testing/child_process.h). NO_CTEST builds the
# executable without making its cases tests of this tree: another tree runs them (the
# cross-built tree runs the host's end-to-end cases against its own programs).
function(onu_test name)
  if(NOT ONU_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "HOST_ONLY;NO_CTEST" "TEST_PREFIX" "LABEL;GLOB;DEPS" ${ARGN})
  # A cross-built tree never runs them: building them there is time for nothing.
  if(A_HOST_ONLY AND NOT ONU_HOST_TESTS)
    onu_mark_absent(${name})
    return()
  endif()
  _onu_leave_out_if_absent(${name} ${A_DEPS})
  _onu_glob(srcs ${CMAKE_CURRENT_SOURCE_DIR} ${A_GLOB})
  _onu_optional_sources(optional links ${CMAKE_CURRENT_SOURCE_DIR} ${A_GLOB})
  list(APPEND srcs ${optional})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} ${links} onu_testsupport GTest::gtest
                                        GTest::gmock GTest::gtest_main)
  _onu_test_flags(${name})
  _onu_test_pch(${name})
  _onu_test_unity(${name})
  if(A_NO_CTEST)
    return()
  endif()
  set(properties)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
    set(properties PROPERTIES ENVIRONMENT "ONU_TEST_EMULATOR=${emulator}")
  endif()
  set(prefix)
  if(A_TEST_PREFIX)
    set(prefix TEST_PREFIX ${A_TEST_PREFIX})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${prefix} ${properties})
  # The labels go on the discovered cases from a CTest file read after the discovery's own:
  # gtest_discover_tests would split a list of labels into separate property arguments.
  set(labels ${A_LABEL})
  set(weight)
  if(A_HOST_ONLY)
    list(APPEND labels host_only)
    set(weight " PROCESSORS ${ONU_PEER_TEST_PROCESSORS}")
  endif()
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_file}
       "foreach(test IN LISTS ${name}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\"${weight})\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()

# onu_benchmark(<name> GLOB <patterns>... DEPS <targets>...)
# A Google Benchmark executable (built with ONU_BENCH when the library is present; never
# run by ctest).
function(onu_benchmark name)
  if(NOT ONU_BENCH OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(A "" "" "GLOB;DEPS" ${ARGN})
  _onu_leave_out_if_absent(${name} ${A_DEPS})
  _onu_glob(srcs ${CMAKE_CURRENT_SOURCE_DIR} ${A_GLOB})
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark_main)
endfunction()

# onu_fuzzers(<prefix> DEPS <targets>...)
# One libFuzzer executable <prefix>_<file> per fuzz/*.cpp (and fuzz/with_<dep>/*.cpp) of
# the current folder.
function(onu_fuzzers prefix)
  if(NOT ONU_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  _onu_leave_out_if_absent(fuzz_${prefix} ${A_DEPS})
  _onu_glob(srcs ${CMAKE_CURRENT_SOURCE_DIR}/fuzz *.cpp)
  _onu_optional_sources(optional links ${CMAKE_CURRENT_SOURCE_DIR}/fuzz *.cpp)
  foreach(src IN LISTS srcs optional)
    get_filename_component(stem ${src} NAME_WE)
    set(target fuzz_${prefix}_${stem})
    add_executable(${target} ${src})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
    target_link_libraries(${target} PRIVATE ${A_DEPS})
    if(src IN_LIST optional)
      target_link_libraries(${target} PRIVATE ${links})
    endif()
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    # The manifest tells the fuzz runner each executable and its seed corpus folder.
    file(APPEND ${PROJECT_BINARY_DIR}/fuzz-targets.txt
         "${CMAKE_CURRENT_BINARY_DIR}/${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${stem}\n")
  endforeach()
endfunction()

# onu_omci_plugin(<name> [SOURCES <files>...] [DEPS <targets>...])
# One OMCI managed-entity plug-in: the shared object <name>.so (no "lib" prefix) from
# <name>.cpp of the current folder (or SOURCES), loaded by the MIB framework with dlopen.
# It is built with hidden visibility and linked with the plug-ins' version script, so only
# what the plug-in marks MIB_PLUGIN_EXPORT (and the script lets through) leaves it, and
# linked against the plug-ins' support code and the framework. The name is added to the
# global property ONU_OMCI_PLUGINS, which the plug-in tests read.
function(onu_omci_plugin name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _onu_leave_out_if_absent(${name} ${A_DEPS})
  if(NOT A_SOURCES)
    set(A_SOURCES ${name}.cpp)
  endif()
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE omci_plugin_support mibframe ${A_DEPS})
  # Hidden visibility does not reach the C++ library's template code, which unoptimised
  # builds leave out of line: the version script keeps the exports to the plug-in's own.
  set(exports ${PROJECT_SOURCE_DIR}/MIB/src/tables/plugin_exports.map)
  target_link_options(${name} PRIVATE -Wl,--version-script=${exports})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports})
  # Every symbol a plug-in uses must come from the framework. Sanitizer builds leave their
  # runtime's symbols to the host program, so the check is made in the other builds.
  if(NOT ONU_SANITIZE AND NOT ONU_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY ONU_OMCI_PLUGINS ${name})
endfunction()

# onu_write_deliverables(<file>): lists the built file of every library, program and
# plug-in of the project, for the size report: not the targets made in a tests/, fuzz/ or
# bench/ folder (tests, fuzz targets, benchmarks, test helpers), nor the stand-ins of the
# platform's own libraries under platform/.
function(onu_write_deliverables file)
  onu_project_dirs(dirs)
  set(lines)
  foreach(dir IN LISTS dirs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    if(rel MATCHES "(^|/)(tests|fuzz|bench|platform)(/|$)")
      continue()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
        list(APPEND lines "$<TARGET_FILE:${target}>")
      endif()
    endforeach()
  endforeach()
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${file} CONTENT "${content}\n")
endfunction()
