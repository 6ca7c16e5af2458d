# Makes the build tree's assets folder (ASSETS_BUILD): a real folder holding a link to every file and
# folder of the source tree's hand-written assets folder (ASSETS_SOURCE), beside the pictures and sounds
# generated into it. A link whose file the source tree no longer has goes.
if(IS_SYMLINK "${ASSETS_BUILD}")
  # Earlier trees linked the whole folder: the link goes (never what it points to).
  file(REMOVE "${ASSETS_BUILD}")
endif()
file(MAKE_DIRECTORY "${ASSETS_BUILD}")
file(GLOB source_names RELATIVE "${ASSETS_SOURCE}" "${ASSETS_SOURCE}/*")
foreach(name ${source_names})
  file(CREATE_LINK "${ASSETS_SOURCE}/${name}" "${ASSETS_BUILD}/${name}" SYMBOLIC)
endforeach()
file(GLOB built_names RELATIVE "${ASSETS_BUILD}" "${ASSETS_BUILD}/*")
foreach(name ${built_names})
  if(IS_SYMLINK "${ASSETS_BUILD}/${name}" AND NOT EXISTS "${ASSETS_SOURCE}/${name}")
    file(REMOVE "${ASSETS_BUILD}/${name}")
  endif()
endforeach()
