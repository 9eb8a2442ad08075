/*
 * Turns the text of a cue sheet into a Disc in two stages. First each line is split into a keyword
 * and its rest, and the keyword's handler checks it and adds to the lists of files and tracks,
 * whose last entries are the open ones. When the text has ended, the files are walked in sheet
 * order, cut at their INDEX marks and appended to one layout, while a running sample count gives
 * each track its start. The first failure stops the work and leaves one message. The caller's Disc
 * is written only after the last check has passed.
 */
#include "disc/cue_sheet.h"

#include <algorithm>
#include <array>
#include <vector>

#include "disc/audio_file.h"
#include "disc/image_text.h"
#include "language/text.h"

namespace mdm {
namespace {

constexpr uint32_t kMaxTrack = 99;
constexpr uint32_t kMaxIndex = 99;
// More files than any disc needs; it bounds the work a hostile sheet causes.
constexpr size_t kMaxFiles = 999;

// Name, bytes per sector in the file, and whether the track is data. AUDIO must stay first:
// piece() and layOutFile() take kModes[0] for frames that come before any track's first mark.
constexpr std::array kModes{
    TrackMode{"AUDIO", 2352, false},     TrackMode{"CDG", 2448, false},
    TrackMode{"MODE1/2048", 2048, true}, TrackMode{"MODE1/2352", 2352, true},
    TrackMode{"MODE2/2048", 2048, true}, TrackMode{"MODE2/2324", 2324, true},
    TrackMode{"MODE2/2336", 2336, true}, TrackMode{"MODE2/2352", 2352, true},
    TrackMode{"CDI/2336", 2336, true},   TrackMode{"CDI/2352", 2352, true},
};

struct Flag {
  std::string_view name;
  uint8_t control;
};

// SCMS (serial copy management) and DATA have no control bit of their own.
constexpr std::array kFlags{Flag{"DCP", kControlCopyPermitted}, Flag{"4CH", kControlFourChannel},
                            Flag{"PRE", kControlPreEmphasis}, Flag{"SCMS", 0}, Flag{"DATA", 0}};

struct CueFile {
  std::string written;  // as the sheet names it
  std::string path;
  FileProbe probe;
  bool bigEndian = false;
};

// One INDEX line. Its time counts from the start of its own file, so two marks can be compared
// only when `file` is the same; the line is kept for refusals made after parsing.
struct CueIndex {
  uint32_t number = 0;
  uint64_t at = 0;  // CD frames from the start of its file
  size_t file = 0;
  unsigned line = 0;
};

struct CueTrack {
  uint32_t number = 0;
  unsigned line = 0;
  const TrackMode* mode = nullptr;
  uint8_t control = 0;
  std::string isrc;
  uint64_t pregap = 0;   // frames of silence before the track's first INDEX
  uint64_t postgap = 0;  // frames of silence after its last data
  std::vector<CueIndex> indexes;
  uint64_t start = 0;  // samples from LSN 0, once laid out
  // Null until an INDEX 01 has been read. onIndex() keeps the numbers strictly rising, so there is
  // at most one match.
  const CueIndex* index1() const {
    for (const auto& i : indexes) {
      if (i.number == 1) return &i;
    }
    return nullptr;
  }
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits a line's arguments into words; a quoted word is one word without
// its quotes. False for a quote that is not closed.
bool words(std::string_view s, std::vector<std::string_view>& out) {
  out.clear();
  // Trimming again in the loop's step drops the blanks between words. A quote opens a quoted word
  // only at the start of a word; inside an unquoted one it is kept as a plain character.
  for (s = trim(s); !s.empty(); s = trim(s)) {
    if (s.front() == '"') {
      const size_t close = s.find('"', 1);
      if (close == std::string_view::npos) return false;
      out.push_back(s.substr(1, close - 1));
      s.remove_prefix(close + 1);
      continue;
    }
    size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
    out.push_back(s.substr(0, end));
    s.remove_prefix(end);
  }
  return true;
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return u;
}

std::string two(uint32_t n) {
  std::string text = std::to_string(n);
  if (n < 10) text.insert(text.begin(), '0');
  return text;
}

// Reads one sheet and is then spent: finish() moves the layout, the texts and the open files out
// of it.
class CueReader {
 public:
  explicit CueReader(const std::string& path) : path_(path) {}
  bool read(std::string_view text, Disc& disc, std::string& detail);

 private:
  using Handler = bool (CueReader::*)(std::string_view rest);
  struct Keyword {
    std::string_view name;
    Handler handle;
  };
  // Matched without regard to case. Keywords bound to onSkip are accepted whatever follows them,
  // while one that is not in the table refuses the sheet.
  static const std::array<Keyword, 23> kKeywords;

  bool onFile(std::string_view rest);
  bool onTrack(std::string_view rest);
  bool onIndex(std::string_view rest);
  bool onPregap(std::string_view rest);
  bool onPostgap(std::string_view rest);
  bool onFlags(std::string_view rest);
  bool onIsrc(std::string_view rest);
  bool onCatalog(std::string_view rest);
  bool onText(TextField field, std::string_view rest);
  bool onTitle(std::string_view rest) { return onText(TextField::Title, rest); }
  bool onPerformer(std::string_view rest) { return onText(TextField::Performer, rest); }
  bool onSongwriter(std::string_view rest) { return onText(TextField::Songwriter, rest); }
  bool onSkip(std::string_view) { return true; }

  bool fail(DetailText problem, unsigned line);
  // For handlers, where line_ is the line being read. Checks that run after parsing must pass a
  // stored line instead, since line_ then stands at the sheet's last line.
  bool fail(DetailText problem) { return fail(std::move(problem), line_); }
  bool needTrack(std::string_view keyword);
  bool oneTime(std::string_view keyword, std::string_view rest, uint64_t& frames);
  bool hasIndex01(const CueTrack& t);
  bool layOut();
  bool layOutFile(size_t f, int& owner);
  bool piece(size_t f, int owner, uint64_t from, uint64_t to, uint64_t& bytes,
             const CueIndex* mark);
  void ownerChanges(int& owner, int next);
  bool checkOrder(const CueIndex& before, const CueIndex& mark);
  const CueTrack* trackOf(const CueIndex& i) const;
  bool finish(Disc& disc);

  // A reference, so the string must outlive the reader.
  const std::string& path_;
  unsigned line_ = 0;
  std::string detail_;
  std::vector<CueFile> files_;
  std::vector<CueTrack> tracks_;
  std::string catalog_;
  DiscText text_;     // in UTF-8
  bool utf8_ = true;  // whether the sheet is UTF-8; ISO 8859-1 otherwise
  std::vector<Segment> layout_;
  // Stays a multiple of spf(): marks and gaps are whole CD frames and layOutFile() pads each
  // file's end. The divisions by spf() in finish() are exact because of this.
  uint64_t cursor_ = 0;  // samples laid out so far
  DiscFormat format_;    // of the files: the first one's, which the others match
  uint64_t spf() const { return format_.samplesPerFrame(); }
};

const std::array<CueReader::Keyword, 23> CueReader::kKeywords{{
    {"FILE", &CueReader::onFile},
    {"TRACK", &CueReader::onTrack},
    {"INDEX", &CueReader::onIndex},
    {"PREGAP", &CueReader::onPregap},
    {"POSTGAP", &CueReader::onPostgap},
    {"FLAGS", &CueReader::onFlags},
    {"ISRC", &CueReader::onIsrc},
    {"CATALOG", &CueReader::onCatalog},
    {"REM", &CueReader::onSkip},
    {"TITLE", &CueReader::onTitle},
    {"PERFORMER", &CueReader::onPerformer},
    {"SONGWRITER", &CueReader::onSongwriter},
    {"COMPOSER", &CueReader::onSkip},
    {"ARRANGER", &CueReader::onSkip},
    {"MESSAGE", &CueReader::onSkip},
    {"CDTEXTFILE", &CueReader::onSkip},
    {"DISC_ID", &CueReader::onSkip},
    {"GENRE", &CueReader::onSkip},
    {"UPC_EAN", &CueReader::onSkip},
    {"TOC_INFO1", &CueReader::onSkip},
    {"TOC_INFO2", &CueReader::onSkip},
    {"SIZE_INFO", &CueReader::onSkip},
    {"LANGUAGE", &CueReader::onSkip},
}};

bool CueReader::fail(DetailText problem, unsigned line) {
  detail_ = placedIn(problem, path_, line);
  return false;
}

bool CueReader::needTrack(std::string_view keyword) {
  if (!tracks_.empty()) return true;
  return fail(DetailText().text(keyword).text(" comes before any TRACK"));
}

bool CueReader::oneTime(std::string_view keyword, std::string_view rest, uint64_t& frames) {
  std::vector<std::string_view> w;
  if (!words(rest, w) || w.size() != 1 || !parseMsf(w[0], frames)) {
    return fail(DetailText().text(keyword).text(" needs one time mm:ss:ff"));
  }
  return true;
}

bool CueReader::onFile(std::string_view rest) {
  rest = trim(rest);
  std::string_view name, type;
  if (!rest.empty() && rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) {
      return fail(DetailText().text("the FILE name has no closing quotation mark"));
    }
    name = rest.substr(1, close - 1);
    type = trim(rest.substr(close + 1));
  } else {
    // An unquoted name may hold blanks: the type is the last word.
    const size_t blank = rest.find_last_of(" \t");
    // With FILE my disc.bin BINARY the last blank splits off BINARY and leaves the name "my
    // disc.bin". Without a blank both stay empty and the test below refuses the line.
    if (blank != std::string_view::npos) {
      name = trim(rest.substr(0, blank));
      type = rest.substr(blank + 1);
    }
  }
  if (name.empty() || type.empty() || type.find_first_of(" \t") != std::string_view::npos) {
    return fail(DetailText().text("FILE needs a name and a type, as FILE \"disc.bin\" BINARY"));
  }
  if (files_.size() == kMaxFiles) return fail(DetailText().text("too many FILEs"));
  CueFile file;
  file.written = name;
  std::string why;
  const std::string kind = upper(type);
  const bool raw = kind == "BINARY" || kind == "MOTOROLA";
  const bool mp3 = namedAsMp3(name) || iequals(type, "MP3");
  // A name or type that says MP3 is tried as any sound file; BINARY and MOTOROLA are decoded only
  // if a header looks likely, and stay raw bytes otherwise; other types must have a header.
  const Decode decode = mp3 ? Decode::Any : raw ? Decode::IfHeaderLikely : Decode::WithHeader;
  if (!probeImageFile(path_, file.written, decode, file.path, file.probe, why)) {
    return fail(DetailText().text("cannot open ").name(quoted(name)).text(": ").text(why));
  }
  file.bigEndian = kind == "MOTOROLA";
  // What the file holds decides, not the type word: rippers often write
  // BINARY or WAVE for any audio file.
  if (!file.probe.decoded && !raw) {
    // The type word is the sheet's: a long one must not push the reason out.
    constexpr size_t kTypeRoom = 16;
    return fail(DetailText()
                    .text("libsndfile cannot decode ")
                    .name(quoted(name))
                    .text(" (" + elideMiddle(type, kTypeRoom) + "): ")
                    .text(file.probe.decodeError));
  }
  // The default of 44100 Hz and 16 bits stands for raw files, so a raw file can share a sheet with
  // decoded ones only if those have this format too.
  DiscFormat holds;  // a raw file's: a burned disc's
  if (file.probe.decoded) {
    if (std::optional<DetailText> misfit = soundMisfit(file.probe, name))
      return fail(std::move(*misfit));
    holds = {static_cast<uint32_t>(file.probe.rate), file.probe.sample};
  }
  // One layout has one format, and every position is counted with the same spf(). The first file
  // sets it; for later files the assignment below changes nothing.
  if (!files_.empty() && !(holds == format_))
    return fail(formatMismatch(holds, format_, name, files_.front().written));
  format_ = holds;
  files_.push_back(std::move(file));
  return true;
}

bool CueReader::hasIndex01(const CueTrack& t) {
  if (t.index1() != nullptr) return true;
  return fail(DetailText().text("track " + two(t.number) + " has no INDEX 01"), t.line);
}

bool CueReader::onTrack(std::string_view rest) {
  std::vector<std::string_view> w;
  uint32_t number = 0;
  // words() runs first and `pair` guards w[0]. A line without exactly two words becomes
  // NotANumber, which refuses it before w[1] is used.
  const bool pair = words(rest, w) && w.size() == 2;
  const NumberResult parsed = pair ? parseUnsigned(w[0], number) : NumberResult::NotANumber;
  if (parsed == NumberResult::NotANumber) {
    return fail(DetailText().text("TRACK needs a number and a mode, as TRACK 01 AUDIO"));
  }
  if (files_.empty()) return fail(DetailText().text("TRACK comes before any FILE"));
  if (parsed == NumberResult::TooLarge || number < 1 || number > kMaxTrack) {
    return fail(DetailText().text("track number ").name(w[0]).text(" is not between 1 and 99"));
  }
  if (!tracks_.empty()) {
    // A track can be checked for its INDEX 01 only once it is complete, which is when the next
    // TRACK comes. The last track has no successor, so read() checks it after the loop.
    if (!hasIndex01(tracks_.back())) return false;
    // Numbers may skip (a sheet of one part of a set goes on where the last
    // stopped), but never go back or repeat.
    if (number <= tracks_.back().number) {
      return fail(DetailText().text("track " + two(number) + " follows track " +
                                    two(tracks_.back().number) + "; track numbers go up"));
    }
  }
  CueTrack t;
  t.number = number;
  t.line = line_;
  t.mode = findMode(kModes, w[1]);
  if (t.mode == nullptr) {
    return fail(DetailText()
                    .text("unknown track mode ")
                    .name(w[1])
                    .text("; AUDIO, MODE1/2352 and the like"));
  }
  if (t.mode->data) t.control = kControlData;
  tracks_.push_back(std::move(t));
  return true;
}

bool CueReader::onIndex(std::string_view rest) {
  if (!needTrack("INDEX")) return false;
  std::vector<std::string_view> w;
  uint32_t number = 0;
  uint64_t at = 0;
  const bool pair = words(rest, w) && w.size() == 2;
  const NumberResult parsed = pair ? parseUnsigned(w[0], number) : NumberResult::NotANumber;
  // NotANumber short-circuits the test, so w[1] is read only when there are two words. A number
  // that is too large passes here and gets its own message below.
  if (parsed == NumberResult::NotANumber || !parseMsf(w[1], at)) {
    return fail(DetailText().text("INDEX needs a number and a time, as INDEX 01 00:00:00"));
  }
  CueTrack& t = tracks_.back();
  if (parsed == NumberResult::TooLarge || number > kMaxIndex)
    return fail(DetailText().text("INDEX ").name(w[0]).text(" is not between 00 and 99"));
  // A track's first mark may be 00 or 01. The sequence 00, 02 passes this handler, since 02 is
  // above 00, and is refused later by hasIndex01().
  if (t.indexes.empty() && number > 1) {
    return fail(DetailText().text("INDEX " + two(number) + " of track " + two(t.number) +
                                  " comes before its INDEX 01"));
  }
  if (!t.indexes.empty() && number <= t.indexes.back().number) {
    return fail(DetailText().text("INDEX " + two(number) + " of track " + two(t.number) +
                                  " follows its INDEX " + two(t.indexes.back().number)));
  }
  // The mark belongs to the latest FILE; there is one, because onTrack() refuses a TRACK before
  // any FILE. A track may thus have INDEX 00 at the end of one file and INDEX 01 at the start of
  // the next.
  t.indexes.push_back({number, at, files_.size() - 1, line_});
  return true;
}

// Must come before the track's marks, because ownerChanges() lays this silence at the track's
// first mark, whatever that mark's number is.
bool CueReader::onPregap(std::string_view rest) {
  if (!needTrack("PREGAP")) return false;
  if (!tracks_.back().indexes.empty()) {
    return fail(DetailText().text("PREGAP comes after an INDEX of track " +
                                  two(tracks_.back().number) + "; it goes before them"));
  }
  return oneTime("PREGAP", rest, tracks_.back().pregap);
}

// May stand anywhere after its TRACK line, since the value is used only when the layout passes on
// to another track or the disc ends.
bool CueReader::onPostgap(std::string_view rest) {
  if (!needTrack("POSTGAP")) return false;
  return oneTime("POSTGAP", rest, tracks_.back().postgap);
}

bool CueReader::onFlags(std::string_view rest) {
  if (!needTrack("FLAGS")) return false;
  std::vector<std::string_view> w;
  words(rest, w);
  for (auto word : w) {
    const Flag* found = nullptr;
    for (const auto& f : kFlags) {
      if (iequals(f.name, word)) found = &f;
    }
    if (found == nullptr) {
      return fail(DetailText().text("unknown flag ").name(word).text("; DCP, 4CH, PRE or SCMS"));
    }
    CueTrack& t = tracks_.back();
    // The test needs the track's mode, which onTrack() has already set: TRACK carries it and FLAGS
    // cannot come first.
    if (found->control == kControlPreEmphasis && t.mode->data) {
      return fail(DetailText().text("FLAGS PRE on track " + two(t.number) +
                                    ", a data track: pre-emphasis is for audio"));
    }
    // Flags add up and leave the data bit from the mode in place. SCMS and DATA add 0, so a DATA
    // flag does not turn an audio track into a data track.
    t.control |= found->control;
  }
  return true;
}

bool CueReader::onIsrc(std::string_view rest) {
  if (!needTrack("ISRC")) return false;
  std::vector<std::string_view> w;
  if (!words(rest, w) || w.size() != 1) return fail(DetailText().text("ISRC needs one code"));
  tracks_.back().isrc = w[0];
  return true;
}

bool CueReader::onCatalog(std::string_view rest) {
  std::vector<std::string_view> w;
  if (!words(rest, w) || w.size() != 1 || !validCatalog(w[0])) {
    return fail(DetailText().text("CATALOG needs 13 digits"));
  }
  catalog_ = w[0];
  return true;
}

// The text is the rest of the line: rippers write titles with blanks and
// quotes unquoted, or quoted with quotes inside, all of which is the title.
bool CueReader::onText(TextField field, std::string_view rest) {
  rest = trim(rest);
  // Only the outer pair goes: "Say "Hi"" becomes Say "Hi". The size test keeps a lone quotation
  // mark from counting as both ends; it falls to the next branch and gives an empty text.
  if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
    rest = rest.substr(1, rest.size() - 2);
  } else if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
  }
  // The track's position in the sheet, not its number, with 0 for the album before the first
  // TRACK. This agrees with finish(), which numbers the tracks from 1: in a sheet that starts at
  // TRACK 05, the title of that track goes to entry 1.
  const uint32_t track = tracks_.empty() ? 0 : static_cast<uint32_t>(tracks_.size());
  text_.at(track, field) = utf8_ ? std::string(rest) : latin1ToUtf8(rest);
  return true;
}

// Finds the owner by address, so `i` must be an element of a track's own `indexes` and not a copy.
// Callers use the result without a null test on that condition.
const CueTrack* CueReader::trackOf(const CueIndex& i) const {
  for (const auto& t : tracks_) {
    if (!t.indexes.empty() && &i >= &t.indexes.front() && &i <= &t.indexes.back()) return &t;
  }
  return nullptr;
}

// Both marks lie in the same file and `before` was laid out just ahead of `mark`. Equal times are
// refused as well as falling ones, with a wording of its own when both are INDEX 01.
bool CueReader::checkOrder(const CueIndex& before, const CueIndex& mark) {
  if (mark.at > before.at) return true;
  const CueTrack& t = *trackOf(mark);
  const CueTrack& p = *trackOf(before);
  const bool same = mark.at == before.at;
  if (mark.number == 1 && before.number == 1) {
    const std::string other = "track " + two(p.number);
    return fail(DetailText().text("track " + two(t.number) + " starts at " + msfText(mark.at) +
                                  (same ? ", where " + other + " starts"
                                        : ", before " + other + " (" + msfText(before.at) + ")")),
                mark.line);
  }
  const std::string other = "INDEX " + two(before.number) + " of track " + two(p.number);
  return fail(
      DetailText().text("INDEX " + two(mark.number) + " of track " + two(t.number) + " at " +
                        msfText(mark.at) +
                        (same ? " is where " + other + " is"
                              : " comes before " + other + " (" + msfText(before.at) + ")")),
      mark.line);
}

// Lays the frames [from, to) of file f down as data of track `owner`.
bool CueReader::piece(size_t f, int owner, uint64_t from, uint64_t to, uint64_t& bytes,
                      const CueIndex* mark) {
  const CueFile& file = files_[f];
  // Before the first mark there is no owner (-1), and the frames count as audio.
  const TrackMode* mode = owner >= 0 ? tracks_[static_cast<size_t>(owner)].mode : &kModes[0];
  const uint64_t frames = to - from;
  Segment s;
  s.path = file.path;
  s.samples = frames * spf();
  // A raw file's frames cannot be found as size / sector size, because tracks of different modes
  // may share the file. So the count is the frames already passed plus what the remaining bytes
  // hold in this track's sectors.
  uint64_t holds = 0;  // frames the file holds, for the text of a refusal
  if (file.probe.decoded) {
    // Rounds up, so a last, partly filled frame counts: 1000 samples at 588 a frame hold 2 frames.
    holds = (file.probe.samples + spf() - 1) / spf();
    s.kind = SegmentKind::Decoded;
    s.offset = from * spf();
  } else {
    holds = from + (file.probe.bytes - bytes) / mode->sectorBytes;
    s.kind = file.bigEndian ? SegmentKind::BigEndian : SegmentKind::LittleEndian;
    // The running byte offset, not `from` times the sector size. After 150 frames of MODE1/2048 an
    // audio track begins at byte 307200, although its own sectors have 2352 bytes.
    s.offset = bytes;
    s.stride = mode->sectorBytes;
  }
  // Besides refusing the mark, this keeps `bytes` from passing the file's size, on which the
  // unsigned subtractions here and in layOutFile() rely. A raw audio file of 235200 bytes holds
  // 100 frames, so a first mark at 00:02:00 (frame 150) is refused with 00:01:25 as the end.
  if (mark != nullptr && to > holds) {
    const CueTrack& t = *trackOf(*mark);
    return fail(DetailText()
                    .text("INDEX " + two(mark->number) + " of track " + two(t.number) + " at " +
                          msfText(to) + " lies past the end of ")
                    .name(quoted(file.written))
                    .text(" (" + msfText(holds) + ")"),
                mark->line);
  }
  // Data tracks advance the offset too, though they are laid as silence; the next track's bytes
  // would be read from the wrong place otherwise.
  if (!file.probe.decoded) bytes += frames * mode->sectorBytes;
  if (mode->data) s.kind = SegmentKind::Silence;  // a data track's bytes are not sound
  cursor_ += s.samples;
  addSegment(layout_, std::move(s));
  return true;
}

// Lays the old track's POSTGAP, then the new one's PREGAP: two of 00:02:00 make 300 frames of
// silence. With `next` at -1 it only closes the old track.
void CueReader::ownerChanges(int& owner, int next) {
  if (owner >= 0) {
    const uint64_t gap = tracks_[static_cast<size_t>(owner)].postgap * spf();
    addSilence(layout_, gap);
    cursor_ += gap;
  }
  owner = next;
  if (next >= 0) {
    const uint64_t gap = tracks_[static_cast<size_t>(next)].pregap * spf();
    addSilence(layout_, gap);
    cursor_ += gap;
  }
}

// Each mark ends the stretch before it, which goes to the owner so far. With track 1 at 00:00:00
// and track 2 with INDEX 00 at 03:00:00 and INDEX 01 at 03:02:00, frames 0 to 13500 are laid in
// track 1's mode, the next 150 in track 2's, and track 2 starts at sample 13650 * 588. The owner
// carries over from the previous file, so frames ahead of a file's first mark, or a whole file
// without marks, continue that track.
bool CueReader::layOutFile(size_t f, int& owner) {
  const CueFile& file = files_[f];
  uint64_t pos = 0, bytes = 0;
  const CueIndex* before = nullptr;
  for (size_t ti = 0; ti < tracks_.size(); ++ti) {
    CueTrack& t = tracks_[ti];
    for (const auto& mark : t.indexes) {
      if (mark.file != f) continue;
      if (before != nullptr && !checkOrder(*before, mark)) return false;
      // Must run before ownerChanges(): the frames up to the mark still belong to the old owner
      // and come ahead of the gaps. A mark at the file's start gives a stretch of no length, which
      // addSegment() drops.
      if (!piece(f, owner, pos, mark.at, bytes, &mark)) return false;
      // Only a track's first mark changes the owner, so its gaps are laid once even if its marks
      // are spread over two files.
      if (owner != static_cast<int>(ti)) ownerChanges(owner, static_cast<int>(ti));
      // Taken after the gaps, so the PREGAP silence lies before the track's start.
      if (mark.number == 1) t.start = cursor_;
      pos = mark.at;
      before = &mark;
    }
  }
  // The rest of the file belongs to the track that owns its last mark. A
  // file that does not end on a whole CD frame is padded with silence.
  const TrackMode* mode = owner >= 0 ? tracks_[static_cast<size_t>(owner)].mode : &kModes[0];
  uint64_t restSamples = 0;
  Segment s;
  s.path = file.path;
  if (file.probe.decoded) {
    const uint64_t done = pos * spf();
    // The last mark may lie past the final sample, since piece() rounds the file's length up to a
    // whole frame; the test keeps the subtraction from wrapping.
    restSamples = file.probe.samples > done ? file.probe.samples - done : 0;
    s.kind = SegmentKind::Decoded;
    s.offset = pos * spf();
  } else {
    const uint64_t restBytes = file.probe.bytes - bytes;
    const uint64_t partial = restBytes % mode->sectorBytes;
    // Four bytes make one stereo sample frame. Ten sectors of 2352 bytes and 1000 bytes more give
    // 5880 + 250 = 6130 samples, padded below to 11 frames (6468) with 338 of silence. The limit
    // matters for CDG, where a partial sector of up to 2447 bytes would otherwise count as more
    // than 588 samples.
    restSamples = restBytes / mode->sectorBytes * spf() + std::min<uint64_t>(partial / 4, spf());
    s.kind = file.bigEndian ? SegmentKind::BigEndian : SegmentKind::LittleEndian;
    s.offset = bytes;
    s.stride = mode->sectorBytes;
  }
  s.samples = restSamples;
  if (mode->data) s.kind = SegmentKind::Silence;
  const uint64_t padded = (restSamples + spf() - 1) / spf() * spf();
  addSegment(layout_, std::move(s));
  addSilence(layout_, padded - restSamples);
  cursor_ += padded;
  return true;
}

bool CueReader::layOut() {
  int owner = -1;
  for (size_t f = 0; f < files_.size(); ++f) {
    if (!layOutFile(f, owner)) return false;
  }
  // Lays the last track's POSTGAP, which no later mark would trigger, so that it counts towards
  // the lead-out.
  ownerChanges(owner, -1);
  return true;
}

// Runs after layOut(), when the starts and the cursor are final. Nothing touches `disc` until both
// checks have passed, so a refused sheet leaves it as it was.
bool CueReader::finish(Disc& disc) {
  const uint64_t leadOut = cursor_ / spf();
  if (leadOut + kPregapFrames > kMaxFrame) {
    return fail(
        DetailText().text("the disc lasts " + msfText(leadOut) + ", longer than the " +
                          msfText(kMaxFrame - kPregapFrames) + " that media time can count"),
        0);
  }
  for (size_t i = 0; i < tracks_.size(); ++i) {
    const CueTrack& t = tracks_[i];
    const uint64_t end = i + 1 < tracks_.size() ? tracks_[i + 1].start : cursor_;
    // checkOrder() compares marks within one file only, so an empty track can still arise across
    // files: INDEX 01 at the very end of one file and the next track's at 00:00:00 of the
    // following one share a start.
    if (end <= t.start) {
      const bool last = i + 1 == tracks_.size();
      // The next track's INDEX 01 exists, as hasIndex01() has been required of every track by now.
      const unsigned line = last ? t.line : tracks_[i + 1].index1()->line;
      return fail(
          DetailText().text("track " + two(t.number) +
                            " is empty: " + (last ? "the disc ends" : "the next starts") +
                            " where it starts, at " + msfText(t.start / spf()) + " on the disc"),
          line);
    }
  }
  disc = Disc{};
  // The disc's tracks are numbered 1..N, as a disc burned from the sheet.
  disc.table.first = 1;
  for (const auto& t : tracks_) {
    disc.table.tracks.push_back({static_cast<int32_t>(t.start / spf()), t.control, t.isrc});
  }
  disc.table.leadOut = static_cast<int32_t>(leadOut);
  disc.table.catalog = catalog_;
  disc.layout = std::move(layout_);
  disc.kindName = "cue sheet";
  disc.format = format_;
  disc.text = std::move(text_);
  // Moves each descriptor out of its probe; the Disc owns the open files from here on.
  for (CueFile& f : files_) disc.held.push_back(std::move(f.probe.fd));
  return true;
}

bool CueReader::read(std::string_view text, Disc& disc, std::string& detail) {
  text = withoutBom(text);
  // Decided once over the whole text, before any title is read, so that all texts of a sheet are
  // converted the same way.
  utf8_ = validUtf8(text);
  bool ok = true;
  while (ok && !text.empty()) {
    ++line_;
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is taken whole, and the text becomes empty, which ends the
    // loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\0') != std::string_view::npos) {
      ok = fail(DetailText().text("the line holds a NUL byte; this is not a cue sheet"));
      break;
    }
    line = trim(line);
    if (line.empty()) continue;
    const size_t blank = line.find_first_of(" \t");
    const std::string_view keyword = line.substr(0, blank);
    // Still starts with the blank that ended the keyword; handlers trim it themselves or through
    // words().
    const std::string_view rest = blank == std::string_view::npos ? "" : line.substr(blank);
    const Keyword* found = nullptr;
    for (const auto& k : kKeywords) {
      if (iequals(k.name, keyword)) found = &k;
    }
    if (found == nullptr) {
      ok = fail(DetailText().text("unknown keyword ").name(quoted(keyword)));
      break;
    }
    ok = (this->*found->handle)(rest);
  }
  if (ok && tracks_.empty()) ok = fail(DetailText().text("the cue sheet holds no TRACK"), 0);
  // Reached only with at least one track, because the test above clears `ok` for an empty list.
  if (ok) ok = hasIndex01(tracks_.back());
  if (ok) ok = layOut() && finish(disc);
  if (!ok) detail = detail_;
  return ok;
}

}  // namespace

bool readCueSheet(const std::string& path, std::string_view text, Disc& disc, std::string& detail) {
  return CueReader(path).read(text, disc, detail);
}

}  // namespace mdm
