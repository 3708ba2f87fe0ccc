# Writes calligo.pc at install time, when the prefix is known (`cmake
# --install --prefix` may name another than the configured one). Included by
# lib/'s install step with CALLIGO_PC_TEMPLATE, CALLIGO_PC_WORK,
# CALLIGO_PC_LIBDIR, CALLIGO_PC_INCLUDEDIR, CALLIGO_PC_VERSION,
# CALLIGO_PC_PRIVATE_LIBS and CALLIGO_PC_SYSTEM_DIRS set.
#
# The prefix is found from the .pc file's own place (${pcfiledir}), so the
# installed tree can move. Libs carries -Wl,-rpath,${libdir} unless the
# library lands in a folder the linker searches by itself: a program built
# with `pkg-config --libs calligo` then starts without LD_LIBRARY_PATH.

set(_libdir "${CALLIGO_PC_LIBDIR}")
if(NOT IS_ABSOLUTE "${_libdir}")
  set(_libdir "${CMAKE_INSTALL_PREFIX}/${_libdir}")
endif()
cmake_path(NORMAL_PATH _libdir)
string(REGEX REPLACE "/$" "" _libdir "${_libdir}")
set(CALLIGO_PC_RPATH " -Wl,-rpath,\${libdir}")
foreach(dir IN LISTS CALLIGO_PC_SYSTEM_DIRS)
  cmake_path(NORMAL_PATH dir)
  string(REGEX REPLACE "/$" "" dir "${dir}")
  if(dir STREQUAL _libdir)
    set(CALLIGO_PC_RPATH "")
  endif()
endforeach()

file(RELATIVE_PATH CALLIGO_PC_TO_PREFIX "${_libdir}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" CALLIGO_PC_TO_PREFIX "${CALLIGO_PC_TO_PREFIX}")
file(RELATIVE_PATH CALLIGO_PC_PREFIX_TO_LIBDIR "${CMAKE_INSTALL_PREFIX}" "${_libdir}")
set(CMAKE_INSTALL_INCLUDEDIR "${CALLIGO_PC_INCLUDEDIR}")
set(CALLIGO_VERSION "${CALLIGO_PC_VERSION}")
# One work folder per prefix: installs into two prefixes at once do not meet.
string(MD5 _key "$ENV{DESTDIR}${_libdir}")
configure_file("${CALLIGO_PC_TEMPLATE}" "${CALLIGO_PC_WORK}/${_key}/calligo.pc" @ONLY)
file(INSTALL DESTINATION "${_libdir}/pkgconfig" TYPE FILE FILES "${CALLIGO_PC_WORK}/${_key}/calligo.pc")
