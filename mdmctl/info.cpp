// mdmctl info: what a file or disc is, as text or as one JSON object.
#include <fcntl.h>
#include <getopt.h>
#include <mediactl/mdm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common.hpp"
#include "mdm_session.hpp"
#include "text.hpp"

namespace mdmctl {
namespace {

constexpr const char* kAlias = "mdmctl_info";
constexpr uint32_t kFramesPerSecond = 75;
constexpr uint32_t kMmtimePerFrame = 40;  // media time counts 1/3000 s
constexpr uint8_t kPreEmphasis = 0x01;
constexpr uint8_t kDataTrack = 0x04;

struct Field {
  std::string key;
  std::string text;
  std::string json;  // the value as JSON
};

struct Report {
  std::vector<Field> fields;
  std::vector<std::vector<Field>> tracks;
};

Field textField(std::string key, std::string value) {
  std::string json = jsonString(value);
  return {std::move(key), std::move(value), std::move(json)};
}

Field numberField(std::string key, uint64_t value) {
  std::string text = std::to_string(value);
  return {std::move(key), text, text};
}

std::string command(std::string_view verb, std::string_view rest) {
  return std::string(verb) + " " + kAlias + " " + std::string(rest) + " wait";
}

// A query whose answer joins the report when the device knows it: an
// unknown item (the field is not there) leaves nothing.
void addText(Report& report, const std::string& key, const std::string& verb,
             const std::string& query, std::vector<Field>* into = nullptr) {
  const Answer answer = send(command(verb, query));
  if (answer.ok() && !answer.text.empty())
    (into ? *into : report.fields).push_back(textField(key, answer.text));
}

void addNumber(Report& report, const std::string& key, const std::string& query) {
  if (auto v = sendNumber(command("status", query))) report.fields.push_back(numberField(key, *v));
}

void addLength(Report& report) {
  if (auto ms = sendNumber(command("status", "length"))) {
    char text[32];
    std::snprintf(text, sizeof text, "%s.%03llu", clockText(*ms).c_str(),
                  static_cast<unsigned long long>(*ms % 1000));
    report.fields.push_back(
        {"length", text,
         std::to_string(*ms / 1000) + "." + std::string(text + std::strlen(text) - 3)});
  }
}

std::string msf(uint32_t frames) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", frames / kFramesPerSecond / 60,
                frames / kFramesPerSecond % 60, frames % kFramesPerSecond);
  return text;
}

// An ISRC as the table of contents packs it: country and owner as
// characters, year and serial as a number.
std::string isrcText(const MCI_TOC_REC& rec) {
  if (rec.usCountry == 0) return {};
  std::string isrc;
  isrc += static_cast<char>(rec.usCountry & 0xFF);
  isrc += static_cast<char>(rec.usCountry >> 8);
  for (int shift = 0; shift < 24; shift += 8)
    isrc += static_cast<char>(rec.ulOwner >> shift & 0xFF);
  char serial[16];
  std::snprintf(serial, sizeof serial, "%07u", rec.ulSerialNum % 10000000u);
  return isrc + serial;
}

void describeDisc(Report& report, uint16_t device) {
  for (const char* item : {"title", "performer", "songwriter"}) addText(report, item, "info", item);
  addText(report, "upc", "info", "upc");
  addText(report, "freedb", "info", "identity");
  addText(report, "musicbrainz", "info", "musicbrainz");
  MCI_TOC_REC records[100];
  std::memset(records, 0, sizeof records);
  MCI_TOC_PARMS toc{};
  toc.pBuf = records;
  toc.ulBufSize = sizeof records;
  if (::mciSendCommand(device, MCI_GETTOC, MCI_WAIT, &toc, 0) != 0) return;
  for (const MCI_TOC_REC& rec : records) {
    if (rec.TrackNum == 0) break;
    std::vector<Field> track;
    const uint32_t start = rec.ulStartAddr / kMmtimePerFrame;
    const uint32_t end = rec.ulEndAddr / kMmtimePerFrame;
    track.push_back(numberField("track", rec.TrackNum));
    track.push_back(textField("start", msf(start)));
    track.push_back(textField("length", msf(end > start ? end - start : 0)));
    track.push_back(textField("kind", (rec.Control & kDataTrack) ? "data" : "audio"));
    const bool emphasis = (rec.Control & kPreEmphasis) != 0;
    track.push_back({"pre-emphasis", emphasis ? "yes" : "no", emphasis ? "true" : "false"});
    if (std::string isrc = isrcText(rec); !isrc.empty()) track.push_back(textField("isrc", isrc));
    const std::string which = " track " + std::to_string(rec.TrackNum);
    for (const char* item : {"title", "performer", "songwriter"}) {
      addText(report, item, "info", std::string(item) + which, &track);
    }
    report.tracks.push_back(std::move(track));
  }
}

// A Standard MIDI File's header, wherever in the first bytes (an RMID
// wrapper puts it after its own).
void describeMidi(Report& report, const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  unsigned char head[256];
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  for (ssize_t i = 0; i + 14 <= n; ++i) {
    if (std::memcmp(head + i, "MThd", 4) != 0) continue;
    const unsigned char* h = head + i + 8;
    report.fields.push_back(numberField("format", static_cast<uint64_t>(h[0] << 8 | h[1])));
    report.fields.push_back(numberField("tracks", static_cast<uint64_t>(h[2] << 8 | h[3])));
    if (h[4] & 0x80) {
      report.fields.push_back(textField(
          "division", std::to_string(256 - h[4]) + " fps, " + std::to_string(h[5]) + " per frame"));
    } else {
      report.fields.push_back(numberField("division", static_cast<uint64_t>(h[4] << 8 | h[5])));
    }
    return;
  }
}

void printText(const Report& report) {
  std::string out;
  for (const Field& f : report.fields) out += f.key + ": " + visible(f.text) + "\n";
  for (const auto& track : report.tracks) {
    for (size_t i = 0; i < track.size(); ++i) {
      out += (i == 0 ? "" : "  ") + track[i].key + ": " + visible(track[i].text) + "\n";
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

void printJson(const Report& report) {
  std::string out = "{";
  auto members = [&](const std::vector<Field>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      out += (i == 0 ? "" : ", ") + jsonString(fields[i].key) + ": " + fields[i].json;
    }
  };
  members(report.fields);
  if (!report.tracks.empty()) {
    out += ", \"tracks\": [";
    for (size_t t = 0; t < report.tracks.size(); ++t) {
      out += t == 0 ? "{" : ", {";
      members(report.tracks[t]);
      out += "}";
    }
    out += "]";
  }
  out += "}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int runInfo(int argc, char** argv) {
  static const option options[] = {{"json", no_argument, nullptr, 'j'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
  bool json = false;
  int opt;
  while ((opt = ::getopt_long(argc, argv, ":jh", options, nullptr)) != -1) {
    switch (opt) {
      case 'j':
        json = true;
        break;
      case 'h':
        std::fputs("Usage: mdmctl info [--json] FILE|cd\n", stdout);
        return kOk;
      default:
        return optionError(argv, opt);
    }
  }
  if (optind == argc) return usageError("info: no file named");
  if (argc - optind > 1) return usageError("info: one file or cd at a time");
  const std::string name = argv[optind];
  const bool disc = name == "cd";
  std::optional<std::string> element = disc ? std::optional<std::string>("cdaudio") : quoted(name);
  if (!disc) {
    if (std::string why = unusableFile(name); !why.empty()) {
      complain(why);
      return kFailed;
    }
    if (!element) {
      complain(name + ": a name with a double quote cannot be opened");
      return kFailed;
    }
  }
  const Answer opened = send("open " + *element + " alias " + kAlias + " wait");
  auto device = numberOf(opened);
  if (!opened.ok() || !device) {
    complain(name + ": " + opened.text);
    return kFailed;
  }
  Report report;
  if (!disc) report.fields.push_back(textField("file", name));
  const std::string type = send(command("capability", "device type")).text;
  report.fields.push_back(textField("device type", type));
  send(command("set", "time format milliseconds"));
  if (type == "waveaudio") {
    addText(report, "format", "status", "format tag");
    addNumber(report, "rate", "samplespersec");
    addNumber(report, "depth", "bitspersample");
    addNumber(report, "channels", "channels");
    addLength(report);
  } else if (type == "sequencer") {
    describeMidi(report, name);
    addLength(report);
    addNumber(report, "tempo", "tempo");
  } else if (type == "cdaudio") {
    addNumber(report, "number of tracks", "number of tracks");
    addLength(report);
    describeDisc(report, static_cast<uint16_t>(*device));
  } else {
    addLength(report);
  }
  send(std::string("close ") + kAlias + " wait");
  json ? printJson(report) : printText(report);
  return kOk;
}

}  // namespace mdmctl
