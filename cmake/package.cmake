# Debian package: `cpack -G DEB` in the build tree (or `cmake --build build
# --target package`). Every component goes into the one package. Its runtime
# dependencies come from dpkg-shlibdeps, which reads the libraries that the
# installed programs, host libraries and drivers need (libcdio, libsndfile,
# inih, the C and C++ runtimes) and names the packages that provide them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mmpm2)
set(CPACK_PACKAGE_VENDOR "mmpm2 developers")
set(CPACK_PACKAGE_CONTACT "mmpm2 developers <mmpm2@example.org>")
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
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs need libmdm.so.1 and libmmio.so.1, which this package ships.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

# The packages' own files and the build tree stay out of a source package.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
