# Debian packages: `cpack -G DEB` in the build tree (or `cmake --build build
# --target package`). One package per install component (install.cmake):
# mmpm2 holds the component runtime, mmpm2-dev the component development and
# depends on exactly the same version of mmpm2. Their other dependencies come
# from dpkg-shlibdeps, which reads the libraries that the packaged programs,
# libraries and drivers need (libcdio, libsndfile, inih, the C and C++
# runtimes) and names the packages that provide them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mmpm2)
set(CPACK_PACKAGE_VENDOR "mmpm2 developers")
set(CPACK_PACKAGE_CONTACT "mmpm2 developers <mmpm2@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs and drivers need libmdm.so.1 and libmmio.so.1, which mmpm2 ships.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A component's dependencies on other components become "(= version)" ones.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME mmpm2)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION sound)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "media control command line: script runner, CD table of contents, formats, system values")
set(CPACK_PACKAGE_DESCRIPTION
    "Four console programs and the two platform libraries they bind to.\n\
lurvo runs scripts of media control command strings, trakkel prints the table\n\
of contents of an audio disc or disc image, fendrik lists the multimedia file\n\
formats this host can read, and quillop prints the multimedia system values.\n\
libmdm.so.1 interprets the command strings and loads a driver for each device\n\
type when it is first opened (lib/mmpm2/cdaudio.so: CD audio over drives\n\
through libcdio and over disc images); libmmio.so.1 lists the formats that\n\
libsndfile can read.")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME mmpm2-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "media control libraries: development files\n\
The headers <mediactl/mdm.h> and <mmio/mmio.h>, the links libmdm.so and\n\
libmmio.so, the pkg-config files mdm.pc and mmio.pc, and the CMake package\n\
mmpm2 (find_package(mmpm2), targets mmpm2::mdm and mmpm2::mmio), to build\n\
programs against libmdm.so.1 and libmmio.so.1.")

# The packages' own files and the build tree stay out of a source package.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
cpack_add_component(runtime)
cpack_add_component(development DEPENDS runtime)
