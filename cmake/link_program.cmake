# Puts the executable (EXECUTABLE) into a game's program folder as LINK: a hard link, so that the
# program takes the folder it is started from as its own (a symbolic link would lead it back to the
# build tree's assets), or a copy where the file system has no hard links. Made again after every
# link of the executable, which writes a new file.
file(REMOVE "${LINK}")
file(CREATE_LINK "${EXECUTABLE}" "${LINK}" COPY_ON_ERROR)
