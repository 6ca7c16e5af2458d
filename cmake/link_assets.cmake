# Makes the build tree's assets folder (ASSETS_BUILD): a real folder holding links to the hand-written
# files of the source tree's (ASSETS_SOURCE) beside the pictures and sounds generated into it. A file
# or folder the source tree does not have (yet) gets no link.
if(IS_SYMLINK "${ASSETS_BUILD}")
  # Earlier trees linked the whole folder: the link goes (never what it points to).
  file(REMOVE "${ASSETS_BUILD}")
endif()
file(MAKE_DIRECTORY "${ASSETS_BUILD}")
foreach(name settings.xml strings.xml scripts layouts fx)
  if(EXISTS "${ASSETS_SOURCE}/${name}")
    file(CREATE_LINK "${ASSETS_SOURCE}/${name}" "${ASSETS_BUILD}/${name}" SYMBOLIC)
  elseif(IS_SYMLINK "${ASSETS_BUILD}/${name}")
    file(REMOVE "${ASSETS_BUILD}/${name}")
  endif()
endforeach()
