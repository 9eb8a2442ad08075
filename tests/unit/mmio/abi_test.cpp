// The exported calls of the built libmmio.so.1: what any program binds.
#include <gtest/gtest.h>
#include <mmio/mmio.h>

#include <string>
#include <vector>

namespace {

TEST(LibmmioAbi, NullPointersAreReportedNotFollowed) {
  MMFORMATINFO p{};
  uint32_t count = 0;
  int32_t bytesRead = 0;
  EXPECT_EQ(0u, mmioStringToFOURCC(nullptr, MMIO_TOUPPER));
  EXPECT_EQ(MMIOERR_INVALID_PARAMETER, mmioQueryFormatCount(nullptr, &count, 0, 0));
  EXPECT_EQ(MMIOERR_INVALID_PARAMETER, mmioQueryFormatCount(&p, nullptr, 0, 0));
  EXPECT_EQ(MMIOERR_INVALID_PARAMETER, mmioGetFormats(nullptr, 0, nullptr, &count, 0, 0));
  EXPECT_EQ(MMIOERR_INVALID_PARAMETER, mmioGetFormats(&p, 1, nullptr, &count, 0, 0));
  EXPECT_EQ(MMIOERR_INVALID_PARAMETER, mmioGetFormatName(nullptr, nullptr, &bytesRead, 0, 0));
}

// A listed record passed back asks for its own name, the way fendrik does it.
TEST(LibmmioAbi, ListedRecordsNameThemselves) {
  MMFORMATINFO p{};
  uint32_t count = 0;
  ASSERT_EQ(MMIO_SUCCESS, mmioQueryFormatCount(&p, &count, 0, 0));
  ASSERT_GT(count, 0u);
  std::vector<MMFORMATINFO> records(count);
  uint32_t read = 0;
  ASSERT_EQ(MMIO_SUCCESS, mmioGetFormats(&p, count, records.data(), &read, 0, 0));
  ASSERT_EQ(count, read);
  for (MMFORMATINFO& record : records) {
    ASSERT_GT(record.lNameLength, 0);
    std::string name(static_cast<size_t>(record.lNameLength) + 1, '#');
    int32_t bytesRead = 0;
    ASSERT_EQ(MMIO_SUCCESS, mmioGetFormatName(&record, name.data(), &bytesRead, 0, 0));
    EXPECT_EQ(record.lNameLength, bytesRead);
    EXPECT_EQ('#', name.back()) << "wrote past lNameLength";
    // The record's own code as template finds exactly that record.
    MMFORMATINFO one{};
    one.fccIOProc = record.fccIOProc;
    uint32_t matches = 0;
    ASSERT_EQ(MMIO_SUCCESS, mmioQueryFormatCount(&one, &matches, 0, 0));
    EXPECT_EQ(1u, matches) << name;
  }
}

}  // namespace
