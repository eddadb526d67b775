# Checks of how the project's libraries stack. No library links, directly or through
# others, back to itself (a static library cycle would link anyway, CMake repeating the
# archives, and hide a layer that reaches upward instead of through a hook); and no library
# links one of a higher floor or of another stack (the floors below, one list in one
# place).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/OnuProjectDirs.cmake)

# The floors, from the ground up: "<folder> <stack> <floor>". A library stands on the floor
# of the deepest listed folder that holds it; targets of folders not listed (the OMCI
# plug-ins, the ring test tool) are not checked. The ground (floor 0 of every stack) is
# common/ and platform/: the project's own helpers and the stand-ins for the unit's
# platform, which every floor may link and which link nothing above them. A library may
# link the ground and the libraries of its own stack on its own floor or below.
set(ONU_FLOORS
  "common ground 0"
  "platform ground 0"
  # The configuration server stand-in writes the segment in the call manager services'
  # own layout (callmgr/flash_config_layout.h): it stands on their floor.
  "platform/cfgserver voip 2"
  "voip/sipcore voip 1"
  "voip/services voip 2"
  "voip/sipua voip 3"
  "voip/phonecore voip 4"
  "voip/callmgr voip 5"
  "ipdr/model ipdr 1"
  "ipdr/codec ipdr 2"
  "ipdr/export ipdr 3")

# _onu_project_targets(<out>): every target defined in a folder of the project.
function(_onu_project_targets out)
  onu_project_dirs(dirs)
  set(all)
  foreach(dir IN LISTS dirs)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# _onu_link_edges(<out> <target> <project targets>): the project libraries <target> names
# in its link interface or its own link line (generator expressions are skipped: none
# names a project library).
function(_onu_link_edges out target known)
  set(edges)
  get_target_property(type ${target} TYPE)
  set(properties INTERFACE_LINK_LIBRARIES)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND properties LINK_LIBRARIES)
  endif()
  foreach(property IN LISTS properties)
    get_target_property(libs ${target} ${property})
    if(NOT libs)
      continue()
    endif()
    foreach(lib IN LISTS libs)
      if(lib IN_LIST known AND NOT lib IN_LIST edges)
        list(APPEND edges ${lib})
      endif()
    endforeach()
  endforeach()
  set(${out} ${edges} PARENT_SCOPE)
endfunction()

# _onu_project_libraries(<out>): every library target of the project.
function(_onu_project_libraries out)
  _onu_project_targets(targets)
  set(libraries)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "LIBRARY$")
      list(APPEND libraries ${target})
    endif()
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# _onu_floor_of(<folder-out> <stack-out> <floor-out> <target>): the listed folder that holds
# the target, its stack and floor; all three empty when no listed folder holds it.
function(_onu_floor_of folder_out stack_out floor_out target)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(best_folder)
  set(best_stack)
  set(best_floor)
  foreach(entry IN LISTS ONU_FLOORS)
    string(REPLACE " " ";" fields "${entry}")
    list(GET fields 0 folder)
    if(rel STREQUAL folder OR rel MATCHES "^${folder}/")
      string(LENGTH "${folder}" length)
      string(LENGTH "${best_folder}" best_length)
      if(length GREATER best_length)
        set(best_folder ${folder})
        list(GET fields 1 best_stack)
        list(GET fields 2 best_floor)
      endif()
    endif()
  endforeach()
  set(${folder_out} "${best_folder}" PARENT_SCOPE)
  set(${stack_out} "${best_stack}" PARENT_SCOPE)
  set(${floor_out} "${best_floor}" PARENT_SCOPE)
endfunction()

# onu_check_floors(<file>): fails the configuration, naming the library and the link, when
# a library links one of a higher floor, of another stack, or (from the ground) of any
# floor; prints each library's floor ("library: stack floor") and writes the same lines to
# <file> (the libraries of tests/, fuzz/ and bench/ folders are checked, not listed).
function(onu_check_floors file)
  _onu_project_libraries(libraries)
  set(lines)
  foreach(lib IN LISTS libraries)
    _onu_floor_of(folder stack floor ${lib})
    if(NOT folder)
      continue()
    endif()
    _onu_link_edges(edges ${lib} "${libraries}")
    foreach(dep IN LISTS edges)
      _onu_floor_of(dep_folder dep_stack dep_floor ${dep})
      if(NOT dep_folder OR dep_stack STREQUAL "ground")
        continue()
      endif()
      if(stack STREQUAL "ground" OR NOT stack STREQUAL dep_stack OR dep_floor GREATER floor)
        message(FATAL_ERROR "Library ${lib} (${folder}, ${stack} floor ${floor}) links ${dep} "
                            "(${dep_folder}, ${dep_stack} floor ${dep_floor}): a library links "
                            "only the ground and its own stack's libraries on its floor or "
                            "below (ONU_FLOORS, cmake/OnuLinkGraph.cmake)")
      endif()
    endforeach()
    get_target_property(dir ${lib} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    if(NOT rel MATCHES "(^|/)(tests|fuzz|bench)(/|$)")
      list(APPEND lines "${lib}: ${stack} ${floor}")
    endif()
  endforeach()
  list(SORT lines)
  message(STATUS "Floors (library: stack floor):")
  foreach(line IN LISTS lines)
    message(STATUS "  ${line}")
  endforeach()
  list(JOIN lines "\n" content)
  file(WRITE ${file} "${content}\n")
endfunction()

# onu_check_link_cycles(): fails the configuration, naming the loop, when a project library
# reaches itself through what it links.
function(onu_check_link_cycles)
  _onu_project_libraries(libraries)
  foreach(lib IN LISTS libraries)
    _onu_link_edges(edges_${lib} ${lib} "${libraries}")
  endforeach()
  # Depth-first walk from every library with an explicit stack of "target:path" frames; a
  # library met again on its own path closes a loop. Libraries fully walked are done.
  set(done)
  foreach(start IN LISTS libraries)
    if(start IN_LIST done)
      continue()
    endif()
    set(stack "${start}")
    while(stack)
      list(POP_BACK stack frame)
      string(REPLACE ">" ";" path "${frame}")
      list(GET path -1 node)
      if(node STREQUAL "__done__")
        list(GET path -2 finished)
        list(APPEND done ${finished})
        continue()
      endif()
      if(node IN_LIST done)
        continue()
      endif()
      list(APPEND stack "${frame}>__done__")
      foreach(next IN LISTS edges_${node})
        if(next IN_LIST path)
          list(APPEND path ${next})
          list(JOIN path " -> " shown)
          message(FATAL_ERROR "Libraries link in a circle: ${shown}")
        endif()
        if(NOT next IN_LIST done)
          list(APPEND stack "${frame}>${next}")
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()
