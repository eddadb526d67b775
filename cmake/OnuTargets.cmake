# Build conventions shared by every subsystem: one static library per subsystem folder
# (sources: src/*.cpp, public headers: include/), GoogleTest executables labelled per
# subsystem, and one libFuzzer executable per fuzz/*.cpp.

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

file(WRITE ${PROJECT_BINARY_DIR}/fuzz-targets.txt "")

# onu_library(<name> [DEPS <targets>...])
# A static library from src/*.cpp of the current folder, exporting include/.
function(onu_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(NOT srcs)
    # A subsystem whose sources are still to come builds as an empty library.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# onu_test(<name> LABEL <label> GLOB <patterns>... [DEPS <targets>...])
# One GoogleTest executable from the files matching the patterns (relative to the
# current folder); each test case becomes a CTest test carrying the label.
function(onu_test name)
  if(NOT ONU_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL" "GLOB;DEPS" ${ARGN})
  set(srcs)
  foreach(pattern IN LISTS A_GLOB)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} onu_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ONU_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             ONU_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${A_LABEL})
endfunction()

# onu_fuzzers(<prefix> DEPS <targets>...)
# One libFuzzer executable <prefix>_<file> per fuzz/*.cpp of the current folder.
function(onu_fuzzers prefix)
  if(NOT ONU_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src IN LISTS srcs)
    get_filename_component(stem ${src} NAME_WE)
    set(target fuzz_${prefix}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${A_DEPS})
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
