# The CMake package mmpm2 in LIBDIR/cmake/mmpm2: find_package(mmpm2) gives the
# imported targets mmpm2::mdm and mmpm2::mmio. Its files find the libraries
# and headers relative to themselves, so an installed prefix can move.
if(TARGET mdm OR TARGET mmio)
  include(CMakePackageConfigHelpers)
  set(mmpm_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mmpm2)
  install(EXPORT mmpm2Targets NAMESPACE mmpm2:: DESTINATION ${mmpm_package_dir}
          COMPONENT development)
  # The ABI is fixed within a soname, which follows the major version.
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/mmpm2ConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/mmpm2Config.cmake
                ${CMAKE_BINARY_DIR}/cmake/mmpm2ConfigVersion.cmake
          DESTINATION ${mmpm_package_dir} COMPONENT development)
endif()
