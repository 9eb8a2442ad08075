// The file the system loader would map for a library it is asked for, found
// ahead of it, so that a cut copy (a package half unpacked, a full disk) is
// refused with a text instead of killing the process with SIGBUS when the
// loader touches its missing pages.
//
// The search is the loader's: the asking object's RPATH (unless it has a
// RUNPATH) and those of the objects that loaded it, then the main program's;
// LD_LIBRARY_PATH (not in a setuid program); the asking object's RUNPATH;
// /etc/ld.so.cache; the system folders. $ORIGIN is expanded; a folder with
// another of the loader's tokens ($LIB, $PLATFORM) and the glibc-hwcaps
// subfolders are not looked in. A library the search does not find is left
// to the loader, whose own text says so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mdm {

// Why the library `soname`, as a dlopen from libmdm would find it, or a
// library it needs that is not loaded yet, cannot be mapped safely: "SONAME:
// REASON (FILE)", or "SONAME needs NEEDED: REASON (FILE)"; empty text when
// nothing is wrong that the loader would not report itself, or when `soname`
// is loaded already. A long FILE loses its middle.
std::string libraryFault(const std::string& soname);

// The paths /etc/ld.so.cache, whose bytes are `cache`, gives for the library
// `name`, in its order; none for a cache in another format. The file is read
// as it may be: an entry whose texts lie outside it is passed over.
std::vector<std::string> cachedPaths(std::string_view cache, const std::string& name);

// Likewise for the libraries the shared object at `path`, open on `fd`,
// needs, before it is opened by its path: "NEEDED: REASON".
std::string neededLibrariesFault(int fd, const std::string& path);

}  // namespace mdm
