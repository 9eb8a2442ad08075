/*
 * Reads a cdrdao .toc text into a Disc: its track table, CD-Text, open files and a layout of
 * segments counted in samples. A lexer cuts the text into tokens, and a table of keywords sends
 * each statement to a handler, which adds to the last track or to the disc. Handlers share one
 * current token and one running position, so tracks are laid end to end in the order written.
 * Times depend on the sample rate, which the first sound file settles, so a disc at another rate
 * is read a second time from the start.
 */
#include "disc/cdrdao_toc.h"

#include <array>
#include <optional>
#include <vector>

#include "disc/audio_file.h"
#include "disc/image_text.h"
#include "language/text.h"

namespace mdm {
namespace {

// The table of contents of a CD numbers its tracks from 1 to 99.
constexpr size_t kMaxTracks = 99;
// More files than any disc needs, as for cue sheets; it bounds the work (each
// file is opened and measured) a hostile .toc causes.
constexpr size_t kMaxFiles = 999;
// Added to a track's sector size when its TRACK line has a subchannel mode: 2352 bytes become
// 2448.
constexpr uint32_t kSubchannelBytes = 96;
// Raw audio is 16-bit stereo: two channels of two bytes.
constexpr uint64_t kBytesPerSample = 4;

// Each mode with the bytes one sector takes in a DATAFILE and whether it makes a data track. TRACK
// looks its mode up here, and ZERO uses the same table to recognise the optional mode before its
// length.
constexpr std::array kModes{
    TrackMode{"AUDIO", 2352, false},      TrackMode{"MODE0", 2336, true},
    TrackMode{"MODE1", 2048, true},       TrackMode{"MODE1_RAW", 2352, true},
    TrackMode{"MODE2", 2336, true},       TrackMode{"MODE2_FORM1", 2048, true},
    TrackMode{"MODE2_FORM2", 2324, true}, TrackMode{"MODE2_FORM_MIX", 2336, true},
    TrackMode{"MODE2_RAW", 2352, true},
};

// Both modes store the same number of extra bytes per sector, so callers need not tell them apart.
bool isSubchannelMode(std::string_view word) {
  return iequals(word, "RW") || iequals(word, "RW_RAW");
}

// A String and a Word may hold the same text, so handlers test the kind first: a quoted "TRACK" is
// no keyword. End has empty text and is what a fresh token starts as.
struct Token {
  enum Kind : uint8_t { Word, String, Open, Close, Comma, End } kind = End;
  std::string text;
  unsigned line = 0;
};

// Cuts the text into tokens, one per call to next. It keeps only a view of the text, which must
// outlive it. The line number moves on with the newlines passed, in blanks and inside strings.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}
  // False for a string without its closing quote or a NUL byte, with the
  // problem and its line.
  bool next(Token& t);
  std::string_view problem() const { return problem_; }
  unsigned problemLine() const { return problemLine_; }

 private:
  void skipBlanks();
  bool failAt(std::string_view problem, unsigned line);
  std::string_view text_;
  size_t at_ = 0;
  unsigned line_ = 1;
  unsigned lastLine_ = 1;  // of the last token: the end of the file is placed there
  std::string_view problem_;
  unsigned problemLine_ = 0;
};

bool Lexer::failAt(std::string_view problem, unsigned line) {
  problem_ = problem;
  problemLine_ = line;
  return false;
}

// Stops at the first character of a token or at the end of the text. A // comment is skipped up to
// its newline but not past it, so that the newline is still counted by the branch above.
void Lexer::skipBlanks() {
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c == '\n') {
      ++line_;
      ++at_;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++at_;
    } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
      while (at_ < text_.size() && text_[at_] != '\n') ++at_;
    } else {
      return;
    }
  }
}

// True with kind End at the end of the text, as often as it is called. A word has at least one
// character, because blanks, comments, braces, commas, quotes and NUL are dealt with before it, so
// each other successful call moves forward.
bool Lexer::next(Token& t) {
  skipBlanks();
  t = Token{};
  if (at_ == text_.size()) {
    t.line = lastLine_;
    return true;
  }
  // Taken before the token is read: a string may run over several lines, and a problem with it is
  // reported where it opens.
  t.line = lastLine_ = line_;
  const char c = text_[at_];
  if (c == '{' || c == '}' || c == ',') {
    t.kind = c == '{' ? Token::Open : c == '}' ? Token::Close : Token::Comma;
    t.text = c;
    ++at_;
    return true;
  }
  if (c == '"') {
    t.kind = Token::String;
    for (++at_; at_ < text_.size(); ++at_) {
      char ch = text_[at_];
      if (ch == '"') {
        ++at_;
        return true;
      }
      if (ch == '\n') ++line_;
      if (ch == '\0') return failAt("a string holds a NUL byte", line_);
      if (ch == '\\' && at_ + 1 < text_.size()) {
        ch = text_[++at_];
        if (ch >= '0' && ch <= '7') {  // octal escape, up to three digits
          // The digits build the value in base 8: \101 gives 1, then 8, then 65, the letter A. The
          // value is then cut to its low byte.
          unsigned v = 0;
          for (int n = 0; n < 3 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7';
               ++n) {
            v = v * 8 + static_cast<unsigned>(text_[at_++] - '0');
          }
          // The digit loop stops one past the last digit and the outer loop steps once more, so
          // without this step back the character after the escape would be lost.
          --at_;
          // A name cut at a NUL would open another file.
          if ((v & 0xFF) == 0) return failAt("a string holds a NUL byte (\\000)", line_);
          // An escape other than octal falls through with the character after the backslash, so \"
          // puts a quotation mark in the string without ending it.
          ch = static_cast<char>(v & 0xFF);
        }
      }
      t.text += ch;
    }
    return failAt("a string has no closing quotation mark", t.line);
  }
  if (c == '\0') return failAt("the line holds a NUL byte; this is not a .toc file", line_);
  t.kind = Token::Word;
  while (at_ < text_.size()) {
    const char ch = text_[at_];
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '{' || ch == '}' ||
        ch == ',' || ch == '"' || ch == '\0' || ch == '\f' || ch == '\v') {
      break;
    }
    // A comment may follow a word with no blank between them. A single slash stays part of the
    // word.
    if (ch == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') break;
    t.text += ch;
    ++at_;
  }
  return true;
}

// Decimal digits only, with no sign or blank. At most 15 digits keeps the value below 10^15, so
// neither this loop nor a later multiplication by the bytes of a sample overflows 64 bits. On
// failure v may hold a partial value.
bool allDigits(std::string_view s, uint64_t& v) {
  if (s.empty() || s.size() > 15) return false;
  v = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// A string of a CD_TEXT block as the .toc holds it, before its language and
// character code are known.
struct TocText {
  uint32_t block = 0;  // the LANGUAGE number
  uint32_t track = 0;  // 0: the disc
  TextField field = TextField::Title;
  std::string bytes;
};

// CD-Text has at most eight language blocks.
constexpr uint32_t kTextBlocks = 8;
// The language code of English.
constexpr uint32_t kEnglish = 0x09;

struct TextItem {
  std::string_view name;
  TextField field;
};
constexpr std::array kTextItems{TextItem{"TITLE", TextField::Title},
                                TextItem{"PERFORMER", TextField::Performer},
                                TextItem{"SONGWRITER", TextField::Songwriter}};

// One TRACK while it is being read. Its length grows with each stretch added, pregap and silence
// included, and START and INDEX are measured against it.
struct TocTrack {
  unsigned line = 0;
  const TrackMode* mode = nullptr;
  uint32_t sectorBytes = 0;  // with subchannel data, if any
  uint8_t control = 0;
  std::string isrc;
  uint64_t begin = 0;             // samples from LSN 0 where its first stretch starts
  uint64_t length = 0;            // samples so far
  // Empty until START or PREGAP is read, which is how a second one is noticed. A track with
  // neither starts at 0.
  std::optional<uint64_t> start;  // samples from `begin` to its INDEX 1
  unsigned startLine = 0;
  std::vector<std::pair<uint64_t, unsigned>> indexes;  // from its start, with their lines
};

// Reads the text once: a successful read moves the layout and the open files out to the disc, so
// another reading takes a new reader. The path and the text are held by reference and must outlive
// it.
class TocReader {
 public:
  // `format`: the disc's, where a first reading found its first file to be
  // of another than a burned disc's.
  TocReader(const std::string& path, std::string_view text, std::optional<DiscFormat> format = {})
      : path_(path), lex_(text), format_(format.value_or(DiscFormat{})), known_(format) {}
  bool read(Disc& disc, std::string& detail);
  // After a failed read: the format to read the image at again, when its
  // first file holds other sound than a burned disc's.
  std::optional<DiscFormat> again() const { return again_; }

 private:
  using Handler = bool (TocReader::*)();
  struct Keyword {
    std::string_view name;
    Handler handle;
    bool inTrack;  // only after a TRACK
  };
  static const std::array<Keyword, 22> kKeywords;

  bool advance();
  bool fail(DetailText problem, unsigned line);
  bool fail(DetailText problem) { return fail(std::move(problem), token_.line); }
  bool expectString(std::string_view what, std::string& out);
  // A time: MM:SS:FF, or a number of samples.
  bool length(std::string_view what, uint64_t& samples);
  bool optionalLength(uint64_t& samples, bool& given);
  bool isLengthToken() const;

  bool onCatalog();
  bool onType() { return advance(); }
  bool onCdText();
  bool onLanguageMap();
  bool onLanguage();
  bool textItem(uint32_t block);
  bool unclosed();
  bool bytesBlock(std::string_view item, std::vector<uint32_t>& bytes);
  void keepText(Disc& disc);
  bool onTrack();
  bool onNo();
  bool onFlag();
  bool onIsrc();
  bool onPregap();
  bool onSilence();
  bool onZero();
  bool onAudioFile();
  bool onDataFile();
  bool onFifo();
  bool onStart();
  bool onIndex();
  bool endTrack();
  bool countFile(unsigned line);
  bool offsetInside(uint64_t offset, uint64_t size, const std::string& name, unsigned line);
  void add(Segment s);

  const std::string& path_;
  Lexer lex_;
  Token token_;
  std::vector<TocTrack> tracks_;
  std::string catalog_;
  std::vector<TocText> texts_;
  unsigned cdTextLine_ = 0;                       // of the CD_TEXT block being read
  // A later pair for the same block replaces the earlier one.
  std::array<bool, kTextBlocks> english_{};       // LANGUAGE_MAP: the blocks in English
  std::array<uint8_t, kTextBlocks> charCodes_{};  // from the disc's SIZE_INFO
  std::vector<Segment> layout_;
  std::vector<UniqueFd> held_;  // the files read, for the disc
  // Samples laid out so far on the whole disc. It becomes the next track's begin and, at the end,
  // the lead-out.
  uint64_t cursor_ = 0;
  size_t files_ = 0;
  // The first problem found; later ones do not replace it.
  std::string detail_;
  // Times count samples at the disc's rate, which its first file sets.
  DiscFormat format_;
  bool known_ = false;
  std::string firstFile_;  // as written
  std::optional<DiscFormat> again_;
  uint64_t spf() const { return format_.samplesPerFrame(); }
  // Whether a file of `holds` fits the disc (its first sets it), named in a
  // refusal otherwise.
  bool agrees(const DiscFormat& holds, const std::string& name, unsigned line);
};

// On a first reading the first file decides. If it differs from the default format, the reading is
// given up and again_ tells readCdrdaoToc which format to start over with. On a second reading the
// format is known from the start, so only the name is noted, for the message about a later file
// that differs.
bool TocReader::agrees(const DiscFormat& holds, const std::string& name, unsigned line) {
  if (!known_) {
    known_ = true;
    firstFile_ = name;
    if (holds == format_) return true;
    again_ = holds;
    // This text only stops the reading; the second reading gives its own result.
    return fail(DetailText().text("read again"), line);
  }
  if (firstFile_.empty()) firstFile_ = name;
  if (holds == format_) return true;
  return fail(formatMismatch(holds, format_, name, firstFile_), line);
}

// The last column protects the handlers that use tracks_.back(): read refuses such a keyword while
// there is no track. A new handler that touches the current track needs true here.
const std::array<TocReader::Keyword, 22> TocReader::kKeywords{{
    {"CATALOG", &TocReader::onCatalog, false},
    {"CD_DA", &TocReader::onType, false},
    {"CD_ROM", &TocReader::onType, false},
    {"CD_ROM_XA", &TocReader::onType, false},
    {"CD_I", &TocReader::onType, false},
    {"CD_TEXT", &TocReader::onCdText, false},
    {"TRACK", &TocReader::onTrack, false},
    {"NO", &TocReader::onNo, true},
    {"COPY", &TocReader::onFlag, true},
    {"PRE_EMPHASIS", &TocReader::onFlag, true},
    {"TWO_CHANNEL_AUDIO", &TocReader::onFlag, true},
    {"FOUR_CHANNEL_AUDIO", &TocReader::onFlag, true},
    {"ISRC", &TocReader::onIsrc, true},
    {"PREGAP", &TocReader::onPregap, true},
    {"SILENCE", &TocReader::onSilence, true},
    {"ZERO", &TocReader::onZero, true},
    {"FILE", &TocReader::onAudioFile, true},
    {"AUDIOFILE", &TocReader::onAudioFile, true},
    {"DATAFILE", &TocReader::onDataFile, true},
    {"FIFO", &TocReader::onFifo, true},
    {"START", &TocReader::onStart, true},
    {"INDEX", &TocReader::onIndex, true},
}};

bool TocReader::fail(DetailText problem, unsigned line) {
  if (detail_.empty()) detail_ = placedIn(problem, path_, line);
  return false;
}

bool TocReader::advance() {
  if (lex_.next(token_)) return true;
  // After a lexer problem the current token is made End, so the half-read one is not taken for a
  // word or string.
  token_.kind = Token::End;
  return fail(DetailText().text(lex_.problem()), lex_.problemLine());
}

// Entered on the keyword. It takes the string after it and leaves token_ on what follows the
// string.
bool TocReader::expectString(std::string_view what, std::string& out) {
  if (!advance()) return false;
  if (token_.kind != Token::String) {
    return fail(DetailText().text(what).text(" needs a quoted string"));
  }
  out = token_.text;
  return advance();
}

// Only looks at the token, so an optional length that is absent leaves the word there for the next
// statement.
bool TocReader::isLengthToken() const {
  uint64_t v = 0;
  return token_.kind == Token::Word && (parseMsf(token_.text, v) || allDigits(token_.text, v));
}

// Both notations end up as samples. At 588 samples per frame, 00:02:00 is 150 frames and so 88200
// samples, the same as writing 88200. Unlike expectString it starts on the time itself, so callers
// advance past their keyword first.
bool TocReader::length(std::string_view what, uint64_t& samples) {
  uint64_t frames = 0;
  bool read = false;
  if (token_.kind == Token::Word && parseMsf(token_.text, frames)) {
    samples = frames * spf();
    read = true;
  } else if (token_.kind == Token::Word && allDigits(token_.text, samples)) {
    read = true;
  }
  // No time past what a disc can hold: it also keeps every sum in range.
  if (read && samples > uint64_t{kMaxFrame} * spf()) {
    return fail(DetailText().text(what).text(" is longer than any disc"));
  }
  if (read) return advance();
  return fail(DetailText().text(what).text(" needs a time, MM:SS:FF or a number of samples"));
}

// When no length is there, given is false, samples is left as it was and the token is not
// consumed. False is returned only for a length that is refused.
bool TocReader::optionalLength(uint64_t& samples, bool& given) {
  given = isLengthToken();
  return !given || length("the length", samples);
}

// Called before the file is opened, so one over the limit costs no open. A file named twice counts
// twice.
bool TocReader::countFile(unsigned line) {
  if (++files_ <= kMaxFiles) return true;
  return fail(
      DetailText().text("too many files; a .toc names at most " + std::to_string(kMaxFiles)), line);
}

// Offset 0 passes even for an empty file, which the handlers then refuse because nothing can be
// taken from it. Any other offset must be below the size: in a file of 100 bytes 99 passes and 100
// does not.
bool TocReader::offsetInside(uint64_t offset, uint64_t size, const std::string& name,
                             unsigned line) {
  if (offset == 0 || offset < size) return true;
  return fail(DetailText()
                  .text("the byte offset #" + std::to_string(offset) + " lies past the end of ")
                  .name(quoted(name))
                  .text(" (" + std::to_string(size) + " bytes)"),
              line);
}

// The one place where a stretch joins the disc. It keeps the track's length, the disc's position
// and the layout in step, so a stretch put straight into layout_ would shift all later tracks.
void TocReader::add(Segment s) {
  TocTrack& t = tracks_.back();
  if (t.mode->data) s.kind = SegmentKind::Silence;  // a data track's bytes are not sound
  t.length += s.samples;
  cursor_ += s.samples;
  // Comes last, because the segment is moved away and its sample count is needed above.
  addSegment(layout_, std::move(s));
}

bool TocReader::onCatalog() {
  std::string text;
  const unsigned line = token_.line;
  if (!advance()) return false;
  if (token_.kind != Token::String && token_.kind != Token::Word) {
    return fail(DetailText().text("CATALOG needs 13 digits"));
  }
  text = token_.text;
  // The digits may be quoted or bare. The keyword's line is given, as the value may stand on a
  // later one.
  if (!validCatalog(text)) return fail(DetailText().text("CATALOG needs 13 digits"), line);
  catalog_ = text;
  return advance();
}

// CD_TEXT { LANGUAGE_MAP { 0 : EN } LANGUAGE 0 { TITLE "..." ... } }: before
// the first TRACK the disc's, after one that track's.
bool TocReader::onCdText() {
  cdTextLine_ = token_.line;
  if (!advance()) return false;
  if (token_.kind != Token::Open) return fail(DetailText().text("CD_TEXT needs a { block }"));
  if (!advance()) return false;
  for (;;) {
    if (token_.kind == Token::Close) return advance();
    if (token_.kind == Token::End) return unclosed();
    const bool map = token_.kind == Token::Word && iequals(token_.text, "LANGUAGE_MAP");
    const bool language = token_.kind == Token::Word && iequals(token_.text, "LANGUAGE");
    if (!map && !language) {
      return fail(DetailText()
                      .text("unexpected ")
                      .name(quoted(token_.text))
                      .text(" in CD_TEXT; LANGUAGE_MAP or LANGUAGE"));
    }
    if (!(map ? onLanguageMap() : onLanguage())) return false;
  }
}

// The file ends inside a CD_TEXT block, whichever of its blocks is open.
bool TocReader::unclosed() {
  return fail(DetailText().text("the CD_TEXT block has no closing }"), cdTextLine_);
}

// LANGUAGE_MAP { 0 : EN 1 : 7 }: which language each block holds, by its
// code or EN. The colons may stand apart or touch either side.
bool TocReader::onLanguageMap() {
  const unsigned line = token_.line;
  if (!advance()) return false;
  if (token_.kind != Token::Open) return fail(DetailText().text("LANGUAGE_MAP needs a { block }"));
  std::string words;
  for (;;) {
    if (!advance()) return false;
    if (token_.kind == Token::Close) break;
    if (token_.kind == Token::End) return unclosed();
    if (token_.kind != Token::Word) {
      return fail(DetailText().text(
          "LANGUAGE_MAP needs pairs of a block 0 to 7 and a language, as 0 : EN"));
    }
    // Colons become blanks, so "0:EN", "0 : EN" and "0: EN" all give the same two words. The blank
    // after each token keeps neighbours apart and means that the text, if not empty, ends in a
    // blank, which the split below counts on.
    for (char c : token_.text) words += c == ':' ? ' ' : c;
    words += ' ';
  }
  std::vector<std::string_view> pairs;
  for (std::string_view rest = words; !rest.empty();) {
    const size_t blank = rest.find(' ');
    // Two blanks in a row leave an empty piece, which is dropped.
    if (blank > 0) pairs.push_back(rest.substr(0, blank));
    rest.remove_prefix(blank + 1);
  }
  for (size_t i = 0; i < pairs.size(); i += 2) {
    uint32_t block = 0, code = 0;
    // A block left without its language fails here, before the language is looked at.
    if (i + 1 == pairs.size() || parseUnsigned(pairs[i], block) != NumberResult::Ok ||
        block >= kTextBlocks) {
      return fail(
          DetailText().text("LANGUAGE_MAP needs pairs of a block 0 to 7 and a language, as 0 : EN"),
          line);
    }
    // A language by its code or by its mnemonic, of which English's is EN.
    english_[block] = iequals(pairs[i + 1], "EN") ||
                      (parseUnsigned(pairs[i + 1], code) == NumberResult::Ok && code == kEnglish);
  }
  return advance();
}

// Each item moves the token on by itself, so the loop only watches for the closing brace or the
// end of the file.
bool TocReader::onLanguage() {
  if (!advance()) return false;
  uint32_t block = 0;
  if (token_.kind != Token::Word || parseUnsigned(token_.text, block) != NumberResult::Ok ||
      block >= kTextBlocks) {
    return fail(DetailText().text("LANGUAGE needs a block number from 0 to 7"));
  }
  if (!advance()) return false;
  if (token_.kind != Token::Open) return fail(DetailText().text("LANGUAGE needs a { block }"));
  if (!advance()) return false;
  while (token_.kind != Token::Close) {
    if (token_.kind == Token::End) return unclosed();
    if (!textItem(block)) return false;
  }
  return advance();
}

// An item and its value: a string, or bytes in braces. Items other than the
// three a device reports are read and left.
bool TocReader::textItem(uint32_t block) {
  if (token_.kind != Token::Word) {
    return fail(DetailText().text("unexpected ").name(quoted(token_.text)).text(" in LANGUAGE"));
  }
  // Copied, because the next advance overwrites the token and the name is needed for its value and
  // for messages.
  const std::string item = token_.text;
  if (!advance()) return false;
  if (token_.kind == Token::End) return unclosed();
  if (token_.kind == Token::Open) {
    std::vector<uint32_t> bytes;
    if (!bytesBlock(item, bytes)) return false;
    // The first byte of the size information is the block's character code.
    if (iequals(item, "SIZE_INFO") && tracks_.empty() && !bytes.empty()) {
      charCodes_[block] = static_cast<uint8_t>(bytes.front());
    }
    return true;
  }
  if (token_.kind != Token::String) {
    return fail(DetailText().text("the CD_TEXT item ").name(quoted(item)).text(" needs a string"));
  }
  for (const TextItem& known : kTextItems) {
    if (iequals(known.name, item)) {
      texts_.push_back(
          {block, static_cast<uint32_t>(tracks_.size()), known.field, std::move(token_.text)});
    }
  }
  return advance();
}

// { 0, 1, 255 }: bytes, written as decimal numbers.
bool TocReader::bytesBlock(std::string_view item, std::vector<uint32_t>& bytes) {
  for (;;) {
    if (!advance()) return false;
    if (token_.kind == Token::Close) return advance();
    if (token_.kind == Token::Comma) continue;
    if (token_.kind == Token::End) return unclosed();
    uint32_t byte = 0;
    if (token_.kind != Token::Word || parseUnsigned(token_.text, byte) != NumberResult::Ok ||
        byte > 0xFF) {
      return fail(DetailText()
                      .text("the CD_TEXT item ")
                      .name(quoted(item))
                      .text(" needs bytes from 0 to 255, as { 0, 1, 2 }"));
    }
    bytes.push_back(byte);
  }
}

// The block of the first language, or of English where a map says which
// that is, in its character code.
void TocReader::keepText(Disc& disc) {
  uint32_t chosen = 0;
  for (uint32_t b = 0; b < kTextBlocks; ++b) {
    if (english_[b]) {
      chosen = b;
      break;
    }
  }
  for (const TocText& t : texts_) {
    if (t.block == chosen)
      disc.text.at(t.track, t.field) = cdTextToUtf8(t.bytes, charCodes_[chosen]);
  }
}

// Runs when the next TRACK begins and once more at the end of the file, since only then is the
// track's length final. With no track yet there is nothing to close.
bool TocReader::endTrack() {
  if (tracks_.empty()) return true;
  TocTrack& t = tracks_.back();
  const uint64_t start = t.start.value_or(0);
  const std::string number = std::to_string(tracks_.size());
  if (t.length == 0) {
    return fail(DetailText().text("track " + number + " holds no audio or data"), t.line);
  }
  // The table puts a track at the first whole frame from its START on, and
  // its end at the last frame its data reaches (padded with silence): that
  // frame must come before the end, or the track would hold nothing and
  // share its address with the next one.
  const uint64_t startFrame = (start + spf() - 1) / spf();
  const uint64_t lengthFrames = (t.length + spf() - 1) / spf();
  // At 588 samples per frame, a START at sample 600 of a track of 1000 samples rounds up to frame
  // 2, and the track lasts 2 frames. It is refused although 600 is less than 1000.
  if (startFrame >= lengthFrames) {
    return fail(DetailText().text("track " + number + " starts at " + msfText(startFrame) +
                                  " into its data, which lasts " + msfText(lengthFrames)),
                t.start ? t.startLine : t.line);
  }
  for (const auto& [at, line] : t.indexes) {
    // An INDEX counts from the track's start, not from its first sample. With a start of 88200 and
    // a length of 100000, an index at 11799 is the last that fits.
    if (start + at >= t.length) {
      return fail(DetailText().text("INDEX " + msfText(at / spf()) +
                                    " lies past the end of track " + number),
                  line);
    }
  }
  // A track ends on a whole CD frame.
  const uint64_t rest = t.length % spf();
  // A track of 1000 samples leaves 412 over at 588 per frame, so 176 of silence bring it to 1176.
  // This keeps the disc's position on a whole frame, where the next track begins.
  if (rest != 0) add({SegmentKind::Silence, spf() - rest, {}, 0});
  return true;
}

bool TocReader::onTrack() {
  const unsigned line = token_.line;
  // The track before must be closed first: its padding moves cursor_, which the new track takes as
  // its begin.
  if (!endTrack()) return false;
  if (tracks_.size() == kMaxTracks)
    return fail(DetailText().text("a disc holds at most 99 tracks"));
  if (!advance()) return false;
  const TrackMode* mode = token_.kind == Token::Word ? findMode(kModes, token_.text) : nullptr;
  if (mode == nullptr) {
    return fail(
        DetailText().text("TRACK needs a mode: AUDIO, MODE1, MODE1_RAW, MODE2 and the like"), line);
  }
  TocTrack t;
  t.line = line;
  t.mode = mode;
  t.sectorBytes = mode->sectorBytes;
  t.control = mode->data ? kControlData : 0;
  t.begin = cursor_;
  tracks_.push_back(std::move(t));
  if (!advance()) return false;
  // The subchannel mode is optional, so any other token is left for the next statement.
  if (token_.kind == Token::Word && isSubchannelMode(token_.text)) {
    tracks_.back().sectorBytes += kSubchannelBytes;
    return advance();
  }
  return true;
}

bool TocReader::onNo() {
  if (!advance()) return false;
  if (token_.kind == Token::Word && iequals(token_.text, "COPY")) {
    tracks_.back().control &= static_cast<uint8_t>(~kControlCopyPermitted);
  } else if (token_.kind == Token::Word && iequals(token_.text, "PRE_EMPHASIS")) {
    tracks_.back().control &= static_cast<uint8_t>(~kControlPreEmphasis);
  } else {
    return fail(DetailText().text("NO needs COPY or PRE_EMPHASIS"));
  }
  return advance();
}

// Serves four keywords; token_ is still on the keyword and tells which bit to change.
bool TocReader::onFlag() {
  uint8_t& control = tracks_.back().control;
  if (iequals(token_.text, "COPY")) control |= kControlCopyPermitted;
  if (iequals(token_.text, "PRE_EMPHASIS")) {
    if (tracks_.back().mode->data) {
      return fail(DetailText().text("PRE_EMPHASIS on track " + std::to_string(tracks_.size()) +
                                    ", a data track: pre-emphasis is for audio"),
                  token_.line);
    }
    control |= kControlPreEmphasis;
  }
  if (iequals(token_.text, "FOUR_CHANNEL_AUDIO")) control |= kControlFourChannel;
  if (iequals(token_.text, "TWO_CHANNEL_AUDIO"))
    control &= static_cast<uint8_t>(~kControlFourChannel);
  return advance();
}

bool TocReader::onIsrc() { return expectString("ISRC", tracks_.back().isrc); }

bool TocReader::onPregap() {
  TocTrack& t = tracks_.back();
  // PREGAP sets the start to its own length, which is right only when its silence is the first
  // thing in the track. Testing the start as well catches a second PREGAP of zero length.
  if (t.length != 0 || t.start) {
    return fail(DetailText().text("PREGAP comes after the track's data; it goes first"));
  }
  const unsigned line = token_.line;
  uint64_t samples = 0;
  if (!advance() || !length("PREGAP", samples)) return false;
  add({SegmentKind::Silence, samples, {}, 0});
  t.start = samples;
  t.startLine = line;
  return true;
}

bool TocReader::onSilence() {
  uint64_t samples = 0;
  if (!advance() || !length("SILENCE", samples)) return false;
  add({SegmentKind::Silence, samples, {}, 0});
  return true;
}

bool TocReader::onZero() {
  if (!advance()) return false;
  // ZERO [data mode] [subchannel mode] length
  if (token_.kind == Token::Word && findMode(kModes, token_.text) != nullptr && !advance())
    return false;
  if (token_.kind == Token::Word && isSubchannelMode(token_.text) && !advance()) return false;
  uint64_t samples = 0;
  if (!length("ZERO", samples)) return false;
  add({SegmentKind::Silence, samples, {}, 0});
  return true;
}

bool TocReader::onAudioFile() {
  const unsigned line = token_.line;
  std::string name;
  if (!expectString("FILE", name)) return false;
  TocTrack& t = tracks_.back();
  if (t.mode->data) {
    return fail(DetailText().text("FILE holds audio; a data track takes DATAFILE"), line);
  }
  bool swap = false;
  if (token_.kind == Token::Word && iequals(token_.text, "SWAP")) {
    swap = true;
    if (!advance()) return false;
  }
  uint64_t byteOffset = 0;
  if (token_.kind == Token::Word && token_.text.starts_with('#')) {
    if (!allDigits(std::string_view(token_.text).substr(1), byteOffset)) {
      return fail(DetailText().text("a byte offset is # and a number"));
    }
    if (!advance()) return false;
  }
  uint64_t first = 0, count = 0;
  bool given = false;
  if (!length("FILE's start", first) || !optionalLength(count, given)) return false;

  if (!countFile(line)) return false;
  Segment s;
  FileProbe probe;
  std::string why;
  // A file not named as MP3 is still decoded when its first bytes look like a sound file's header.
  // Otherwise it is taken as raw samples.
  if (!probeImageFile(path_, name, namedAsMp3(name) ? Decode::Any : Decode::IfHeaderLikely, s.path,
                      probe, why)) {
    return fail(DetailText().text("cannot open ").name(quoted(name)).text(": ").text(why), line);
  }
  // The descriptor is kept even though the segment has the path, so the disc holds the file open
  // after the reading.
  held_.push_back(std::move(probe.fd));
  if (!probe.decoded && !offsetInside(byteOffset, probe.bytes, name, line)) return false;
  uint64_t holds = 0;
  if (probe.decoded) {
    if (std::optional<DetailText> misfit = soundMisfit(probe, name))
      return fail(std::move(*misfit), line);
    if (!agrees({static_cast<uint32_t>(probe.rate), probe.sample}, name, line)) return false;
    holds = probe.samples;
    s.kind = SegmentKind::Decoded;
    // The offset counts samples in a decoded file but bytes in a raw one. The # offset and SWAP
    // take part only for raw files.
    s.offset = first;
  } else {
    // Raw samples carry no format, so they count as a burned disc's; mixed with decoded files of
    // another format they are refused.
    if (!agrees(DiscFormat{}, name, line)) return false;
    // Raw samples in a .toc are big-endian unless SWAP says otherwise.
    holds = probe.bytes > byteOffset ? (probe.bytes - byteOffset) / kBytesPerSample : 0;
    s.kind = swap ? SegmentKind::LittleEndian : SegmentKind::BigEndian;
    s.offset = byteOffset + first * kBytesPerSample;
  }
  // Without a length the file is used from its start to its end: 1000 samples from 200 give 800. A
  // start at or past the end gives 0, which is refused just below.
  if (!given) count = holds > first ? holds - first : 0;
  if (first + count > holds || count == 0) {
    return fail(DetailText()
                    .name(quoted(name))
                    .text(" holds " + msfText(holds / spf()) + "; the track asks for " +
                          msfText(count / spf()) + " from " + msfText(first / spf())),
                line);
  }
  s.samples = count;
  add(std::move(s));
  return true;
}

bool TocReader::onDataFile() {
  const unsigned line = token_.line;
  std::string name;
  if (!expectString("DATAFILE", name)) return false;
  uint64_t byteOffset = 0;
  if (token_.kind == Token::Word && token_.text.starts_with('#')) {
    if (!allDigits(std::string_view(token_.text).substr(1), byteOffset)) {
      return fail(DetailText().text("a byte offset is # and a number"));
    }
    if (!advance()) return false;
  }
  uint64_t samples = 0;
  bool given = false;
  if (!optionalLength(samples, given)) return false;
  TocTrack& t = tracks_.back();
  if (!countFile(line)) return false;
  Segment s;
  s.path = resolveImageFile(path_, name);
  uint64_t size = 0;
  std::string why;
  UniqueFd fd = openRegularFile(s.path, size, why);
  if (!fd) {
    return fail(DetailText().text("cannot open ").name(quoted(name)).text(": ").text(why), line);
  }
  held_.push_back(std::move(fd));
  if (!offsetInside(byteOffset, size, name, line)) return false;
  const uint64_t available = size > byteOffset ? size - byteOffset : 0;
  // Without a length the last sector may be incomplete: 5000 bytes of 2048-byte sectors count as 3
  // frames.
  uint64_t frames = (available + t.sectorBytes - 1) / t.sectorBytes;
  if (given) {
    // The length was turned into samples and goes back to frames, rounded up, so 00:02:00 is 150
    // frames at any rate. Here the file must hold every one of these sectors in full.
    frames = (samples + spf() - 1) / spf();
    if (frames * t.sectorBytes > available) {
      return fail(DetailText()
                      .name(quoted(name))
                      .text(" holds " + msfText(available / t.sectorBytes) +
                            "; the track asks for " + msfText(frames)),
                  line);
    }
  }
  if (frames == 0) return fail(DetailText().name(quoted(name)).text(" is empty"), line);
  // Holds only for a DATAFILE in an AUDIO track; in a data track add turns the segment into
  // silence.
  s.kind = SegmentKind::BigEndian;
  s.samples = frames * spf();
  s.offset = byteOffset;
  // One frame of the disc takes this many bytes in the file, subchannel data included.
  s.stride = t.sectorBytes;
  add(std::move(s));
  return true;
}

bool TocReader::onFifo() {
  return fail(DetailText().text("FIFO tracks are not read; name a file"));
}

bool TocReader::onStart() {
  TocTrack& t = tracks_.back();
  if (t.start) return fail(DetailText().text("the track already has its START or PREGAP"));
  t.startLine = token_.line;
  if (!advance()) return false;
  // START without a time marks the point reached so far, so where it stands among the track's
  // files matters.
  uint64_t at = t.length;
  if (isLengthToken() && !length("START", at)) return false;
  t.start = at;
  return true;
}

bool TocReader::onIndex() {
  TocTrack& t = tracks_.back();
  const unsigned line = token_.line;
  uint64_t at = 0;
  if (!advance() || !length("INDEX", at)) return false;
  // Index positions must rise strictly. 0 is refused because that is INDEX 1, the start itself.
  // Whether the position lies inside the track is checked in endTrack, as more data may still
  // follow.
  if (at == 0 || (!t.indexes.empty() && at <= t.indexes.back().first)) {
    return fail(DetailText().text("INDEX " + msfText(at / spf()) +
                                  " does not come after the track's last index"),
                line);
  }
  t.indexes.push_back({at, line});
  return true;
}

bool TocReader::read(Disc& disc, std::string& detail) {
  bool ok = advance();
  while (ok && token_.kind != Token::End) {
    const Keyword* found = nullptr;
    if (token_.kind == Token::Word) {
      for (const auto& k : kKeywords) {
        if (iequals(k.name, token_.text)) found = &k;
      }
    }
    // A string, brace or comma outside a statement ends up here too, since only words are looked
    // up.
    if (found == nullptr) {
      ok = fail(DetailText().text("unexpected ").name(quoted(token_.text)));
    } else if (found->inTrack && tracks_.empty()) {
      ok = fail(DetailText().text(found->name).text(" comes before any TRACK"));
    } else {
      ok = (this->*found->handle)();
    }
  }
  if (ok && tracks_.empty()) ok = fail(DetailText().text("the file holds no TRACK"), 0);
  // Closes the last track, which no further TRACK does. The lead-out below is exact only after its
  // padding.
  if (ok) ok = endTrack();
  const uint64_t leadOut = cursor_ / spf();
  if (ok && leadOut + kPregapFrames > kMaxFrame) {
    ok = fail(DetailText().text("the disc lasts " + msfText(leadOut) + ", longer than the " +
                                msfText(kMaxFrame - kPregapFrames) + " that media time can count"),
              0);
  }
  // The disc is not touched before this point, so a failed reading leaves the caller's disc as it
  // was.
  if (!ok) {
    detail = detail_;
    return false;
  }
  disc = Disc{};
  disc.table.first = 1;
  for (const auto& t : tracks_) {
    // Each begin is on a whole frame, so this rounding agrees with the one in endTrack. A begin of
    // 1176 and a start of 600 give frame 4: two frames before the track and two into it.
    const uint64_t start = t.begin + t.start.value_or(0);
    disc.table.tracks.push_back(
        {static_cast<int32_t>((start + spf() - 1) / spf()), t.control, t.isrc});
  }
  disc.table.leadOut = static_cast<int32_t>(leadOut);
  disc.table.catalog = catalog_;
  disc.layout = std::move(layout_);
  disc.kindName = "cdrdao TOC";
  disc.format = format_;
  disc.held = std::move(held_);
  // Must follow the reset of the disc above, which would clear the text.
  keepText(disc);
  return true;
}

}  // namespace

bool readCdrdaoToc(const std::string& path, std::string_view text, Disc& disc,
                   std::string& detail) {
  TocReader reader(path, text);
  if (reader.read(disc, detail)) return true;
  // Its first file holds other sound than a burned disc's: its times then
  // count samples at that file's rate.
  if (const std::optional<DiscFormat> format = reader.again())
    return TocReader(path, text, format).read(disc, detail);
  return false;
}

}  // namespace mdm
