# The include check, run at every build (cmake -P): each quoted #include
# in a layer's folder must name a file of the same layer or of one below
# it.  The layers, lowest first:
#
#   platform < base < json < client < gui < app
#
# An include is resolved as the compiler resolves a quoted include here:
# beside the including file first, then from the top of the source tree
# (every library's include folder).  An include that names a file of a
# higher layer fails the build with the file, the line and both layers.
#
# Called with -DROOT=<source tree> -DSTAMP=<file written on success>.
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

set(bad "")
foreach(layer IN LISTS LAYERS)
  file(GLOB_RECURSE sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp" "${ROOT}/${layer}/*.c")
  list(FIND LAYERS ${layer} rank)
  foreach(src IN LISTS sources)
    get_filename_component(dir "${src}" DIRECTORY)
    file(STRINGS "${src}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" name "${line}")
      if(EXISTS "${dir}/${name}")
        get_filename_component(target "${dir}/${name}" ABSOLUTE)
      else()
        get_filename_component(target "${ROOT}/${name}" ABSOLUTE)
      endif()
      layer_of("${target}" target_rank)
      if(target_rank GREATER rank)
        list(GET LAYERS ${target_rank} target_layer)
        file(RELATIVE_PATH rel "${ROOT}" "${src}")
        string(APPEND bad "  ${rel}: #include \"${name}\" (${layer} may not include ${target_layer})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(bad)
  message(FATAL_ERROR "An include points to a higher layer "
          "(platform < base < json < client < gui < app):\n${bad}")
endif()
file(WRITE "${STAMP}" "includes checked\n")
