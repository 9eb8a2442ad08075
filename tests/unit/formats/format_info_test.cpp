// FormatInfo: a clean platform record whatever memory it is built in.
#include "format_info.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace {

TEST(FormatInfo, ClearsEveryByteButTheCode) {
  alignas(FormatInfo) unsigned char storage[sizeof(FormatInfo)];
  for (FOURCC code : {0u, 0x45564157u, 0xFFFFFFFFu}) {
    // A non-zero pattern, so that a byte the constructor leaves alone shows up in the comparison.
    std::memset(storage, 0xA5, sizeof storage);
    FormatInfo* info = new (storage) FormatInfo(code);
    unsigned char expected[sizeof(MMFORMATINFO)] = {};
    // The code belongs at byte 4 of the record; all the other expected bytes are zero.
    std::memcpy(expected + 4, &code, sizeof code);
    EXPECT_EQ(0, std::memcmp(expected, storage, sizeof expected)) << code;
    // The record must begin at the object's own address.
    EXPECT_EQ(static_cast<void*>(storage), static_cast<void*>(info->record()));
    EXPECT_EQ(code, info->ioProc());
  }
}

TEST(FormatInfo, ReadsTheFieldsALibraryFilled) {
  FormatInfo info;
  info.record()->lNameLength = -7;
  std::memcpy(info.record()->szDefaultFormatExt, "wav", 4);
  EXPECT_EQ(-7, info.nameLength());
  EXPECT_EQ("wav", info.defaultExtensionText());
  EXPECT_EQ(info.record()->szDefaultFormatExt, info.defaultExtension());
}

TEST(FormatInfo, ExtensionWithoutNulIsCutAtTheFieldEnd) {
  FormatInfo info;
  // Five letters fill the field and leave no NUL. Reading on into abReserved would add a y to the
  // text.
  std::memset(info.record()->szDefaultFormatExt, 'x', 5);
  std::memset(info.record()->abReserved, 'y', 3);
  EXPECT_EQ("xxxxx", info.defaultExtensionText());
}

}  // namespace
