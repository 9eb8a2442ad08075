# add_mdm_driver(NAME SOURCES source... [LIBS library...])
#
# A device type of libmdm in two forms: the static library mdm_NAME (its
# sources over mdm_common, linking LIBS), which tests and tools link to run it
# in-process, and the driver lib/mmpm2/NAME.so that libmdm loads the first time
# a device of the type is opened. The sources define mdm::NAMEDeviceType();
# the driver exports it as mdmDeviceType. Every driver is installed with the
# runtime files and built with libmdm.
function(add_mdm_driver name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  add_library(mdm_${name} STATIC ${arg_SOURCES})
  target_link_libraries(mdm_${name} PUBLIC mdm_common PRIVATE ${arg_LIBS})

  set(MDM_DRIVER ${name})
  configure_file(${PROJECT_SOURCE_DIR}/platform/mdm/drivers/driver_entry.cpp.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${name}_driver_entry.cpp @ONLY)
  add_library(mdm_driver_${name} MODULE ${CMAKE_CURRENT_BINARY_DIR}/${name}_driver_entry.cpp)
  target_link_libraries(mdm_driver_${name} PRIVATE mdm_${name})
  # Self-contained: everything it uses is linked in or comes from a system
  # library, so it never binds to libmdm's own copies of the helpers. (Under
  # clang's sanitizers the runtime lives in the program, so there the check
  # cannot be made.)
  target_link_options(mdm_driver_${name} PRIVATE LINKER:--as-needed LINKER:--exclude-libs,ALL)
  if(NOT MMPM_SANITIZE AND NOT MMPM_FUZZ)
    target_link_options(mdm_driver_${name} PRIVATE LINKER:--no-undefined)
  endif()
  set_target_properties(mdm_driver_${name} PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/mmpm2
    INSTALL_RPATH "")
  set_property(GLOBAL APPEND PROPERTY MDM_DRIVERS ${name})
endfunction()
