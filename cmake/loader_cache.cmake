# Run by cmake --install after the REXX package is in place: when its folder
# is one the loader's configuration names (and it is installed for real, not
# staged under DESTDIR), the loader's cache is rebuilt so that Regina's dlopen
# finds the new file with no setting. mmpm_libdir is the install's LIBDIR.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(mmpm_ldconfig ldconfig PATHS /sbin /usr/sbin)
if(NOT mmpm_ldconfig)
  return()
endif()
set(folder "${CMAKE_INSTALL_PREFIX}/${mmpm_libdir}")
# -v -N: the folders it would read, without touching the cache.
execute_process(COMMAND ${mmpm_ldconfig} -v -N OUTPUT_VARIABLE listed ERROR_QUIET)
string(FIND "\n${listed}" "\n${folder}:" at)
if(at GREATER_EQUAL 0)
  execute_process(COMMAND ${mmpm_ldconfig} RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(STATUS "Run ldconfig as root so that Regina finds ${folder}/libmciapi.so")
  else()
    message(STATUS "Loader cache updated for ${folder}/libmciapi.so")
  endif()
endif()
