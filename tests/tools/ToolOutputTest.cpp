// ToolOutput prints text, characters and whole numbers; a flag, a byte or a
// fraction does not compile, since each would print as a single character.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/ToolOutput.h"

namespace {

template <class T>
concept Printable = requires(ToolOutput& out, T value) { out << value; };

static_assert(Printable<int> && Printable<long long> && Printable<uint16_t> && Printable<size_t>);
static_assert(Printable<char> && Printable<const char*> && Printable<std::string>);
static_assert(!Printable<bool>);
static_assert(!Printable<double> && !Printable<float> && !Printable<long double>);
static_assert(!Printable<uint8_t> && !Printable<int8_t> && !Printable<signed char>);

TEST(ToolOutput, PrintsNumbersInDecimalBesideText) {
  ToolOutput out;
  out << "size " << 640 << 'x' << uint16_t{480} << ", " << -5L << ' ' << std::string("end");
  EXPECT_EQ(out.str(), "size 640x480, -5 end");
}

}  // namespace
