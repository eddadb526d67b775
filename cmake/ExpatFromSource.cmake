# expat built in the tree from its source, for a target that has no expat package (the
# unit's MIPS: scripts/deps.sh mips fetches Debian's source package): a static library
# linked into the programs, as the target EXPAT::EXPAT. Built with expat's own build files
# and flags, before the project's warning flags are set: they are for the project's code.
set(ONU_EXPAT_SOURCE_DIR "" CACHE PATH
    "expat's source, a folder holding expat/CMakeLists.txt (empty: the installed package)")

if(ONU_WITH_EXPAT AND ONU_EXPAT_SOURCE_DIR)
  set(expat_dir ${ONU_EXPAT_SOURCE_DIR}/expat)
  if(NOT EXISTS ${expat_dir}/CMakeLists.txt)
    message(FATAL_ERROR "expat: no sources in ${expat_dir} (scripts/deps.sh mips fetches them)")
  endif()
  # The library alone, static, and nothing of it installed.
  set(EXPAT_SHARED_LIBS OFF)
  set(EXPAT_BUILD_TOOLS OFF)
  set(EXPAT_BUILD_EXAMPLES OFF)
  set(EXPAT_BUILD_TESTS OFF)
  set(EXPAT_BUILD_DOCS OFF)
  set(EXPAT_BUILD_FUZZERS OFF)
  set(EXPAT_BUILD_PKGCONFIG OFF)
  set(EXPAT_ENABLE_INSTALL OFF)
  add_subdirectory(${expat_dir} ${PROJECT_BINARY_DIR}/expat EXCLUDE_FROM_ALL)
  add_library(EXPAT::EXPAT ALIAS expat)
  # Debian's security patches test "#if XML_DTD == 1", as Debian's own (autotools) build
  # defines it; expat's CMake header defines it empty, which does not compile. Defined 1.
  set(expat_config ${PROJECT_BINARY_DIR}/expat/expat_config.h)
  file(READ ${expat_config} config_text)
  string(REPLACE "\n#define XML_DTD\n" "\n#define XML_DTD 1\n" fixed_text "${config_text}")
  if(NOT fixed_text STREQUAL config_text)
    file(WRITE ${expat_config} "${fixed_text}")
  endif()
  # Not one of the project's own deliverables (onu_write_deliverables).
  set_property(GLOBAL APPEND PROPERTY ONU_THIRD_PARTY_DIRS ${expat_dir})
  if(EXISTS ${ONU_EXPAT_SOURCE_DIR}/debian-version)
    file(STRINGS ${ONU_EXPAT_SOURCE_DIR}/debian-version expat_version LIMIT_COUNT 1)
    message(STATUS "expat ${expat_version}: built from source, linked statically")
  endif()
endif()
