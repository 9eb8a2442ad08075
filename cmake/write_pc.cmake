# Runs at install time (see pkgconfig.cmake): writes one pkg-config file from
# mmpm_pc_template for the prefix being installed into. A relative prefix is
# taken from the working folder, as the install takes it.
get_filename_component(mmpm_pc_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
foreach(kind IN ITEMS libdir includedir)
  set(mmpm_pc_full_${kind} "${mmpm_pc_${kind}}")
  if(NOT IS_ABSOLUTE "${mmpm_pc_${kind}}")
    set(mmpm_pc_full_${kind} "${mmpm_pc_prefix}/${mmpm_pc_${kind}}")
    set(mmpm_pc_${kind} "\${prefix}/${mmpm_pc_${kind}}")
  endif()
endforeach()
get_filename_component(mmpm_pc_name "${mmpm_pc_template}" NAME_WLE)
set(mmpm_pc_file "$ENV{DESTDIR}${mmpm_pc_full_libdir}/pkgconfig/${mmpm_pc_name}")
message(STATUS "Installing: ${mmpm_pc_file}")
configure_file("${mmpm_pc_template}" "${mmpm_pc_file}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${mmpm_pc_file}")
