# Removes what the install rules of a build tree put under a prefix:
#
#   DESTDIR=... cmake -DBUILD_DIR=<build tree> -DPREFIX=<prefix> -P uninstall.cmake
#
# The files are those that the rules install now, found by installing the
# tree into a scratch directory first; each is removed from
# $DESTDIR<prefix>, and a file that is not there is passed over. Then the
# suite's own documentation directory goes when it is empty; the shared
# directories (bin, share/man/man1) stay. The same PREFIX and DESTDIR as
# for the install undo it.

if(NOT BUILD_DIR OR NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=<build tree> -DPREFIX=<prefix> -P uninstall.cmake")
endif()
get_filename_component(BUILD_DIR "${BUILD_DIR}" ABSOLUTE)
string(RANDOM LENGTH 10 tag)
set(stage "${BUILD_DIR}/uninstall-stage-${tag}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
                        ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${stage}")
  message(FATAL_ERROR "cannot list the installed files of ${BUILD_DIR}")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
file(REMOVE_RECURSE "${stage}")

set(root "$ENV{DESTDIR}")
foreach(file IN LISTS installed)
  set(path "${root}/${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()

string(REGEX REPLACE "/+$" "" prefix "${PREFIX}")
foreach(dir share/doc/tarnwick-ftn/examples share/doc/tarnwick-ftn)
  set(path "${root}${prefix}/${dir}")
  if(IS_DIRECTORY "${path}")
    file(GLOB left "${path}/*" "${path}/.*")
    if(NOT left)
      message(STATUS "Removing: ${path}/")
      file(REMOVE_RECURSE "${path}")
    endif()
  endif()
endforeach()
