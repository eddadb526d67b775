# The configure-time checks of cmake/OnuLinkGraph.cmake against a tiny tree made here, in
# the project's own folder names (so the project's floor list applies), with one link
# added per case: a link to a higher floor, to another stack, from the ground, and a
# circle on one floor each fail the configuration naming the library and the link; allowed links pass
# and the floors are listed.
#   cmake -DONU_SOURCE_DIR=<source tree> -DWORK=<scratch folder> -P floor_check_test.cmake

set(tree ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})

# "<folder> <library>": one interface library per folder (no compiler needed).
set(folders
  "common onu_common"
  "platform/voice voiceapi"
  "voip/sipcore sipcore"
  "voip/services callmgr"
  "voip/services/util phonecore_util"
  "voip/sipua sipua"
  "ipdr/model ipdr_model")
set(subdirs)
foreach(entry IN LISTS folders)
  string(REPLACE " " ";" fields "${entry}")
  list(GET fields 0 folder)
  list(GET fields 1 library)
  file(WRITE ${tree}/${folder}/CMakeLists.txt "add_library(${library} INTERFACE)\n")
  string(APPEND subdirs "add_subdirectory(${folder})\n")
endforeach()
file(WRITE ${tree}/CMakeLists.txt
     "cmake_minimum_required(VERSION 3.20)\n"
     "project(floor_fixture NONE)\n"
     "include(${ONU_SOURCE_DIR}/cmake/OnuLinkGraph.cmake)\n"
     "${subdirs}"
     "target_link_libraries(sipcore INTERFACE onu_common)\n"
     "target_link_libraries(callmgr INTERFACE sipcore voiceapi)\n"
     "target_link_libraries(sipua INTERFACE callmgr sipcore)\n"
     "foreach(link IN LISTS ONU_EXTRA_LINKS)\n"
     "  string(REPLACE \">\" \";\" ends \"\${link}\")\n"
     "  list(GET ends 0 from)\n"
     "  list(GET ends 1 to)\n"
     "  target_link_libraries(\${from} INTERFACE \${to})\n"
     "endforeach()\n"
     "onu_check_floors(\${PROJECT_BINARY_DIR}/floors.txt)\n"
     "onu_check_link_cycles()\n")

# "<name>|<extra links, from>to, comma-separated>|<what the output must hold>"
set(cases
  "allowed|ipdr_model>onu_common|  sipua: voip 3"
  "higher floor|sipcore>callmgr|Library sipcore \\(voip/sipcore, voip floor 1\\) links callmgr \\(voip/services, voip floor 2\\)"
  "two floors up|sipcore>sipua|Library sipcore \\(voip/sipcore, voip floor 1\\) links sipua"
  "another stack|ipdr_model>sipcore|Library ipdr_model \\(ipdr/model, ipdr floor 1\\) links sipcore \\(voip/sipcore, voip floor 1\\)"
  "from the ground|onu_common>callmgr|Library onu_common \\(common, ground floor 0\\) links callmgr"
  "circle on one floor|callmgr>phonecore_util,phonecore_util>callmgr|Libraries link in a circle: [a-z_ >-]*callmgr -> phonecore_util")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 links)
  list(GET fields 2 expected)
  string(REPLACE "," ";" links "${links}")
  string(MAKE_C_IDENTIFIER "${name}" build)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${WORK}/${build}
                          "-DONU_EXTRA_LINKS=${links}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  string(REGEX REPLACE "\n *" " " flat "${all}")  # messages wrap their lines
  if(name STREQUAL "allowed")
    set(wanted_status 0)
  else()
    set(wanted_status 1)
  endif()
  if(NOT status EQUAL wanted_status OR NOT (all MATCHES "${expected}" OR flat MATCHES "${expected}"))
    message(SEND_ERROR "case '${name}': status ${status} (wanted ${wanted_status}), "
                       "output without '${expected}':\n${all}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
file(REMOVE_RECURSE ${WORK})
