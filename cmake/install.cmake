# Install layout: programs in bin/, the host libraries with their dev symlinks
# in LIBDIR (lib/, or lib/x86_64-linux-gnu/ in /usr), libmdm's drivers in
# LIBDIR/mmpm2/, the interface headers in include/, man pages and examples in
# share/.
# Targets are installed only where they exist, so each program and library
# joins the install as soon as its folder defines it.

foreach(program IN ITEMS lurvo trakkel fendrik quillop mdmctl)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()

# Three components (cmake --install --component NAME): runtime, the libraries,
# programs, pages, examples and every shared object they load (a device-type
# driver goes to ${CMAKE_INSTALL_LIBDIR}/mmpm2 with COMPONENT runtime);
# development, the headers, the unversioned .so links, the pkg-config files
# and the CMake package; rexx, the REXX package and its page. debian/*.install splits them into packages.
# The libraries and their interface targets join the export set of the CMake
# package (config_package.cmake).
foreach(library IN ITEMS mdm mmio)
  if(TARGET ${library})
    install(TARGETS ${library} EXPORT mmpm2Targets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                    NAMELINK_COMPONENT development)
  endif()
endforeach()
# Headers only: for another implementation of the same ABI.
set_target_properties(mediactl PROPERTIES EXPORT_NAME mdm_headers)
set_target_properties(mmio_interface PROPERTIES EXPORT_NAME mmio_headers)
install(TARGETS mediactl mmio_interface EXPORT mmpm2Targets)

# The REXX package beside libmdm, where Regina's dlopen of libmciapi.so
# looks: the loader's search path. Its default folders (/usr/lib/MULTIARCH)
# are searched as they are, the folders of its configuration (/usr/local/lib)
# through its cache, which the install then brings up to date.
if(TARGET mciapi)
  install(TARGETS mciapi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT rexx)
  install(CODE "set(mmpm_libdir \"${CMAKE_INSTALL_LIBDIR}\")" COMPONENT rexx)
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/loader_cache.cmake COMPONENT rexx)
endif()

# libmdm's drivers, one per device type, in lib/mmpm2 where libmdm looks.
get_property(mmpm_drivers GLOBAL PROPERTY MDM_DRIVERS)
foreach(driver IN LISTS mmpm_drivers)
  install(TARGETS mdm_driver_${driver}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/mmpm2 COMPONENT runtime)
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/mediactl/mdm.h ${PROJECT_SOURCE_DIR}/mediactl/mdmnotify.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mediactl COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/mmio/mmio.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mmio COMPONENT development)

# Man pages: every doc/NAME.SECTION, into man/manSECTION.
file(GLOB mmpm_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.[1-8])
foreach(page IN LISTS mmpm_man_pages)
  string(REGEX MATCH "[1-8]$" section ${page})
  # The REXX package's page goes with it.
  set(component runtime)
  if(page MATCHES "/mciapi\\.3$")
    set(component rexx)
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()

# Example scripts, configuration and the scripts that make their disc images.
# Only these kinds: a disc image made in the source tree, or the doubles'
# scenario files (the doubles are not installed), stay behind.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT runtime
        USE_SOURCE_PERMISSIONS
        FILES_MATCHING PATTERN "*.mci" PATTERN "*.rexx" PATTERN "*.ini" PATTERN "*.sh"
                       PATTERN "README*")
