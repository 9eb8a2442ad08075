// printMmioError: every row of the error table, and the codes that have none.
#include "mmio_error.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

// A code and the complete line expected for it, newline included.
struct ErrorCase {
  uint32_t code;
  const char* line;
};

// Failure messages then name the case by its code.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.code; }

class PrintMmioError : public testing::TestWithParam<ErrorCase> {};

// Both streams are redirected, so text sent to the wrong one is caught as well.
TEST_P(PrintMmioError, WritesOneLineOnStandardError) {
  std::ostringstream err;
  std::ostringstream out;
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  printMmioError(GetParam().code);
  // The old buffers go back before the checks, because the global streams must not keep pointing
  // at local buffers that end with this test.
  std::cerr.rdbuf(oldErr);
  std::cout.rdbuf(oldOut);
  EXPECT_EQ(GetParam().line, err.str());
  EXPECT_EQ("", out.str());
}

// The codes without a row sit next to ones that have one: 6502 lies between 6501 and 6503, and
// 4294967294 is just below 4294967295. 2147483648 must print as an unsigned number; taken as
// signed it would come out negative.
INSTANTIATE_TEST_SUITE_P(
    Codes, PrintMmioError,
    testing::Values(
        ErrorCase{0, "MMIO error: SUCCESS (huh?)\n"}, ErrorCase{1, "MMIO error: CF FAILURE\n"},
        ErrorCase{2, "MMIO error: WARNING\n"}, ErrorCase{6501, "MMIO error: UNBUFFERD\n"},
        ErrorCase{6503, "MMIO error: CHUNK NOT FOUND\n"},
        ErrorCase{6504, "MMIO error: INVALID HANDLE\n"},
        ErrorCase{6505, "MMIO error: INVALID PARAMETER\n"},
        ErrorCase{6513, "MMIO error: NO FLUSH NEEDED\n"},
        ErrorCase{6514, "MMIO error: READ ONLY FILE\n"},
        ErrorCase{6515, "MMIO error: WRITE ONLY FILE\n"},
        ErrorCase{6517, "MMIO error: READ FAILED\n"}, ErrorCase{6518, "MMIO error: WRITE FAILED\n"},
        ErrorCase{6519, "MMIO error: SEEK FAILED\n"},
        ErrorCase{6520, "MMIO error: CANNOT EXPAND\n"},
        ErrorCase{6521, "MMIO error: FREE FAILED\n"},
        ErrorCase{6534, "MMIO error: OUT OF MEMORY\n"},
        ErrorCase{4294967295u, "MMIO error: ERROR\n"},
        // between rows, just outside the table, the top bit set
        ErrorCase{6502, "MMIO error: 6502 (hmm...)\n"},
        ErrorCase{6516, "MMIO error: 6516 (hmm...)\n"}, ErrorCase{3, "MMIO error: 3 (hmm...)\n"},
        ErrorCase{6500, "MMIO error: 6500 (hmm...)\n"},
        ErrorCase{6535, "MMIO error: 6535 (hmm...)\n"},
        ErrorCase{2147483648u, "MMIO error: 2147483648 (hmm...)\n"},
        ErrorCase{4294967294u, "MMIO error: 4294967294 (hmm...)\n"}));

}  // namespace
