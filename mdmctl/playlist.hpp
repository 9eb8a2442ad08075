// The files to play: those named, with each .m3u, .m3u8 or .pls list among
// them read in its place, its relative paths taken from the list's folder.
#ifndef MDMCTL_PLAYLIST_HPP
#define MDMCTL_PLAYLIST_HPP

#include <string>
#include <vector>

namespace mdmctl {

struct PlaylistEntry {
  std::string path;
};

// A list that cannot be read, or an entry that is no local file, is named
// on standard error and `status` set to failed; the rest are kept.
std::vector<PlaylistEntry> expandPlaylists(const std::vector<std::string>& named, int& status);

// The entries of a list's text: M3U (one path a line, # lines skipped) or
// PLS (FileN= lines, in N's order).
std::vector<std::string> playlistLines(const std::string& text, bool pls);

}  // namespace mdmctl

#endif
