# pkg-config files for the libraries: LIBDIR/pkgconfig/mdm.pc and mmio.pc. Each
# names the prefix installed into, which is known only when the install runs
# (`cmake --install --prefix P`, or /usr under DESTDIR when a package
# is staged), so write_pc.cmake writes them then, from cmake/NAME.pc.in.
# Only shared libraries are installed, so no Requires.private or Libs.private
# is needed.
foreach(library IN ITEMS mdm mmio)
  if(TARGET ${library})
    install(CODE "
      set(mmpm_pc_template [[${PROJECT_SOURCE_DIR}/cmake/${library}.pc.in]])
      set(mmpm_pc_version [[${PROJECT_VERSION}]])
      set(mmpm_pc_libdir [[${CMAKE_INSTALL_LIBDIR}]])
      set(mmpm_pc_includedir [[${CMAKE_INSTALL_INCLUDEDIR}]])
      include([[${PROJECT_SOURCE_DIR}/cmake/write_pc.cmake]])"
            COMPONENT development)
  endif()
endforeach()
