#include "format_table.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>

#include "fourcc.hpp"

namespace libmmio {

namespace {

// Stable across runs and releases: a code, once given, is never changed,
// since scripts name formats by it. No code here has the "X" + 3 hex digits
// shape of the fallback rule, so the two cannot collide. MPEG audio is
// listed as what people call it, MP3; NIST Sphere and Ogg by the extensions
// people know, not libsndfile's ".wav" and ".oga".
constexpr KnownFormat table[] = {
    {SF_FORMAT_WAV, "WAVE"},         {SF_FORMAT_AIFF, "AIFF"},
    {SF_FORMAT_AU, "AU  "},          {SF_FORMAT_RAW, "RAW "},
    {SF_FORMAT_PAF, "PAF "},         {SF_FORMAT_SVX, "IFF "},
    {SF_FORMAT_NIST, "NIST", "sph"}, {SF_FORMAT_VOC, "VOC "},
    {SF_FORMAT_IRCAM, "IRCM"},       {SF_FORMAT_W64, "W64 "},
    {SF_FORMAT_MAT4, "MAT4"},        {SF_FORMAT_MAT5, "MAT5"},
    {SF_FORMAT_PVF, "PVF "},         {SF_FORMAT_XI, "XI  "},
    {SF_FORMAT_HTK, "HTK "},         {SF_FORMAT_SDS, "SDS "},
    {SF_FORMAT_AVR, "AVR "},         {SF_FORMAT_WAVEX, "WAVX"},
    {SF_FORMAT_SD2, "SD2 "},         {SF_FORMAT_FLAC, "FLAC"},
    {SF_FORMAT_CAF, "CAF "},         {SF_FORMAT_WVE, "WVE "},
    {SF_FORMAT_OGG, "OGG ", "ogg"},  {SF_FORMAT_MPC2K, "MPC "},
    {SF_FORMAT_RF64, "RF64"},        {SF_FORMAT_MPEG, "MP3 ", "mp3", "MP3 (MPEG-1/2 Audio)"},
};

constexpr int unlistedMajors[] = {SF_FORMAT_RAW, SF_FORMAT_SD2, SF_FORMAT_WAVEX, SF_FORMAT_MPEG};

constexpr OtherFormat others[] = {
    {"MP3 ", "MP3 (MPEG-1/2 Audio)", "mp3"},
    {"M4A ", "MPEG-4 Audio (AAC, ALAC)", "m4a"},
    {"ADTS", "AAC (ADTS stream)", "aac"},
    {"OPUS", "Opus (Ogg Opus)", "opus"},
    {"MKA ", "Matroska Audio", "mka"},
    {"WMA ", "Windows Media Audio (ASF)", "wma"},
    {"APE ", "Monkey's Audio (APE)", "ape"},
    {"WV  ", "WavPack", "wv"},
    {"MPCK", "Musepack", "mpc"},
    {"TTA ", "True Audio (TTA)", "tta"},
    {"MIDI", "MIDI (Standard MIDI File)", "mid"},
    {"CUE ", "CUE sheet (CD disc image)", "cue"},
    {"TOC ", "TOC (cdrdao CD disc image)", "toc"},
};

}  // namespace

std::span<const KnownFormat> knownFormats() { return table; }

bool unlisted(int major) {
  return std::find(std::begin(unlistedMajors), std::end(unlistedMajors), major) !=
         std::end(unlistedMajors);
}

const KnownFormat* knownFormat(int major) {
  for (const KnownFormat& known : table)
    if (known.major == major) return &known;
  return nullptr;
}

FOURCC fourccForMajor(int major) {
  if (const KnownFormat* known = knownFormat(major)) return packFourcc(known->code, 0);
  char code[8];
  std::snprintf(code, sizeof code, "X%03X", static_cast<unsigned>(major >> 16) & 0xFFFu);
  return packFourcc(code, 0);
}

std::span<const OtherFormat> otherFormats() { return others; }

}  // namespace libmmio
