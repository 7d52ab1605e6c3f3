# The include check, run at every build (cmake -P): each #include in a
# layer's folder, quoted or in angle brackets, must name a file of the same
# layer or of one below it.  The layers, lowest first:
#
#   platform < base < json < client < gui < app
#
# An include is resolved everywhere the compiler could find it: a quoted
# one beside the including file, both forms through the include folders
# (VIEWS/<layer>, each a folder of links to its layer and those below;
# here the top one, which shows every layer, so that a name which only a
# higher layer's folder would find is caught too) and from the top of the
# source tree.  Each place is followed through its links to the real
# file, and a name that is found nowhere is judged by its path under the
# top of the tree.  An include that reaches a higher layer anywhere fails
# the build with the file, the line and both layers.
#
# Called with -DROOT=<source tree> -DSTAMP=<file written on success>
# [-DVIEWS=<the layers' include folders>].
set(LAYERS platform base json client gui app)

function(layer_of path out)
  file(RELATIVE_PATH rel "${ROOT}" "${path}")
  set(found -1)
  foreach(layer IN LISTS LAYERS)
    if(rel MATCHES "^${layer}/")
      list(FIND LAYERS ${layer} found)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The highest layer that <name>, included from a file in <dir>, reaches.
function(highest_reached dir name form out)
  set(places "")
  if(IS_ABSOLUTE "${name}")
    list(APPEND places "${name}")
  else()
    if(form STREQUAL "quoted")
      list(APPEND places "${dir}/${name}")
    endif()
    if(VIEWS)
      list(APPEND places "${VIEWS}/app/${name}")
    endif()
    list(APPEND places "${ROOT}/${name}")
  endif()
  set(highest -1)
  set(found_any FALSE)
  foreach(place IN LISTS places)
    if(EXISTS "${place}")
      set(found_any TRUE)
      file(REAL_PATH "${place}" real)
      layer_of("${real}" rank)
      if(rank GREATER highest)
        set(highest ${rank})
      endif()
    endif()
  endforeach()
  if(NOT found_any)
    get_filename_component(lexical "${ROOT}/${name}" ABSOLUTE)
    layer_of("${lexical}" highest)
  endif()
  set(${out} ${highest} PARENT_SCOPE)
endfunction()

file(REAL_PATH "${ROOT}" ROOT)
set(bad "")
foreach(layer IN LISTS LAYERS)
  file(GLOB_RECURSE sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp" "${ROOT}/${layer}/*.c")
  list(FIND LAYERS ${layer} rank)
  foreach(src IN LISTS sources)
    get_filename_component(dir "${src}" DIRECTORY)
    file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(form quoted)
        set(shown "\"${CMAKE_MATCH_1}\"")
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        set(form angle)
        set(shown "<${CMAKE_MATCH_1}>")
      else()
        continue()
      endif()
      set(name "${CMAKE_MATCH_1}")
      highest_reached("${dir}" "${name}" ${form} target_rank)
      if(target_rank GREATER rank)
        list(GET LAYERS ${target_rank} target_layer)
        file(RELATIVE_PATH rel "${ROOT}" "${src}")
        string(APPEND bad "  ${rel}: #include ${shown} (${layer} may not include ${target_layer})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(bad)
  message(FATAL_ERROR "An include points to a higher layer "
          "(platform < base < json < client < gui < app):\n${bad}")
endif()
file(WRITE "${STAMP}" "includes checked\n")
