# Copies SOURCE to TARGET when TARGET does not exist; an existing TARGET is
# left exactly as it is:
#   cmake -DSOURCE=<file> -DTARGET=<file> -P CopyIfMissing.cmake
if(NOT SOURCE OR NOT TARGET)
  message(FATAL_ERROR "CopyIfMissing.cmake needs SOURCE and TARGET")
endif()
if(NOT EXISTS "${TARGET}")
  get_filename_component(folder "${TARGET}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
endif()
