# The folders of the project's own build, for the functions that walk its targets.
include_guard(GLOBAL)

# onu_project_dirs(<out>): every folder of the project's own build (not GoogleTest's, nor
# that of a library built here from its own source: ONU_THIRD_PARTY_DIRS), from the top
# down.
function(onu_project_dirs out)
  set(pending ${PROJECT_SOURCE_DIR})
  set(all)
  while(pending)
    list(POP_FRONT pending dir)
    list(APPEND all ${dir})
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    get_property(third_party GLOBAL PROPERTY ONU_THIRD_PARTY_DIRS)
    foreach(sub IN LISTS subdirs)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${sub}" NORMALIZE inside)
      if(inside AND NOT sub IN_LIST third_party)
        list(APPEND pending ${sub})
      endif()
    endforeach()
  endwhile()
  set(${out} ${all} PARENT_SCOPE)
endfunction()
