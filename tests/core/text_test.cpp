#include "wire/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace meridian::text {
namespace {

TEST(Text, KeywordIsTheTextBeforeTheFirstBlank) {
  EXPECT_EQ(keyword("PING"), "PING");
  EXPECT_EQ(keyword("PING more"), "PING");
  EXPECT_EQ(keyword("LCLWC \nx\n42"), "LCLWC");
  EXPECT_EQ(keyword("CHARSELECT\nBob"), "CHARSELECT\nBob");  // only a blank ends it
  EXPECT_EQ(keyword(" lead"), "");
  EXPECT_EQ(keyword(""), "");
  EXPECT_EQ(afterKeyword("No! the server is full"), "the server is full");
  EXPECT_EQ(afterKeyword("No!"), "");
  EXPECT_EQ(afterKeyword("No! "), "");
}

// The number of pieces is the number of line feeds plus one, so an empty text still gives one
// empty piece. A carriage return stays at the end of its piece. Indexes count from 0: "K \n1"
// splits into "K " and "1", so index 2 is past the end and throws.
TEST(Text, LinesKeepEmptyPieces) {
  EXPECT_EQ(splitLines("a\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(splitLines("a\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(splitLines("\n\n"), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(splitLines(""), (std::vector<std::string>{""}));
  EXPECT_EQ(splitLines("a\r\nb"), (std::vector<std::string>{"a\r", "b"}));
  auto lines = splitLines("K \n1");
  EXPECT_EQ(line(lines, 1), "1");
  EXPECT_THROW(line(lines, 2), ParseError);
}

// The views into the message: the same pieces as the copies, and a reused vector
// holds only the last message's, however many the one before had.
TEST(Text, LinesAsViewsMatchTheCopiesAndForgetTheMessageBefore) {
  std::vector<std::string_view> views;
  for (const char* message : {"a\nb\nc\nd", "a\n", "\n\n", "", "a\r\nb", "K \n1"}) {
    splitLines(message, views);
    const std::vector<std::string> copies = splitLines(message);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), copies) << message;
  }
  EXPECT_EQ(line(views, 1), "1");
  try {
    line(views, 2);
    ADD_FAILURE() << "a missing line must throw";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "line 2 is missing (the message has 2 lines)");
  }
}

TEST(Text, Integers) {
  struct Case {
    const char* in;
    std::int64_t value;
  } good[] = {{"42", 42},
              {"-1", -1},
              {"+7", 7},
              {"  12\t", 12},
              {"\n-0\r", 0},
              {"007", 7},
              {"2147483647", 2147483647},
              {"-2147483648", -2147483648LL}};
  for (const Case& c : good) {
    EXPECT_EQ(parseInt32(c.in), c.value) << c.in;
    EXPECT_EQ(parseInt64(c.in), c.value) << c.in;
  }
  EXPECT_EQ(parseInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parseInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  for (const char* bad : {"", " ", "x", "1.5", "1e3", "+-1", "--1", "1 2", "0x10", "١٢", "+"}) {
    EXPECT_THROW(parseInt32(bad), ParseError) << bad;
    EXPECT_THROW(parseInt64(bad), ParseError) << bad;
  }
  for (const char* overflow : {"2147483648", "-2147483649", "99999999999"}) {
    EXPECT_THROW(parseInt32(overflow), ParseError) << overflow;
  }
  EXPECT_THROW(parseInt64("9223372036854775808"), ParseError);
  EXPECT_THROW(parseInt64("-9223372036854775809"), ParseError);
  EXPECT_THROW(parseInt64("184467440737095516160"), ParseError);
}

TEST(Text, Reals) {
  EXPECT_DOUBLE_EQ(parseDouble("47.25"), 47.25);
  EXPECT_DOUBLE_EQ(parseDouble(" -122.5 "), -122.5);
  EXPECT_DOUBLE_EQ(parseDouble("+1E-05"), 1e-05);
  EXPECT_DOUBLE_EQ(parseDouble("1.5e+20"), 1.5e20);
  EXPECT_DOUBLE_EQ(parseDouble(".5"), 0.5);
  EXPECT_DOUBLE_EQ(parseDouble("5."), 5.0);
  EXPECT_EQ(parseFloat("0.1"), 0.1f);
  // 16777217 is 2 to the 24th plus one, halfway between the neighbouring floats 16777216 and
  // 16777218, and the tie goes to the even one.
  EXPECT_EQ(parseFloat("16777217"), 16777216.0f);  // rounds straight to single precision
  // Unlike the integers, a real number out of range is no error: too large becomes infinity and
  // too small becomes zero.
  EXPECT_TRUE(std::isinf(parseDouble("1e400")));
  EXPECT_EQ(parseDouble("1e-400"), 0.0);
  EXPECT_TRUE(std::isinf(parseFloat("-Infinity")));
  EXPECT_TRUE(std::isnan(parseDouble("NaN")));
  // Several of these, such as "0x1p3" and "inf", are accepted by the C library's strtod but must
  // be refused here. A number needs a digit on at least one side of the point and after the
  // exponent mark, and a comma is no decimal point.
  for (const char* bad : {"", ".", "1,5", "1.2.3", "e5", "1e", "abc", "0x1p3", "inf", "1 2", "--1"}) {
    EXPECT_THROW(parseDouble(bad), ParseError) << bad;
    EXPECT_THROW(parseFloat(bad), ParseError) << bad;
  }
}

// Reading ignores case and surrounding white space but takes no digits or shortened words; writing
// gives the capitalised form.
TEST(Text, Booleans) {
  for (const char* t : {"True", "true", "TRUE", " tRuE\t"}) EXPECT_TRUE(parseBool(t)) << t;
  for (const char* f : {"False", "false", "FALSE", "\nfalse "}) EXPECT_FALSE(parseBool(f)) << f;
  for (const char* bad : {"", "1", "0", "yes", "Tru", "True!"}) EXPECT_THROW(parseBool(bad), ParseError) << bad;
  EXPECT_EQ(formatBool(true), "True");
  EXPECT_EQ(formatBool(false), "False");
}

TEST(Text, SinglePrecisionKeepsSevenSignificantDigits) {
  struct Case {
    float in;
    const char* out;
  } cases[] = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {1.0f, "1"},
      {-3.0f, "-3"},
      {0.1f, "0.1"},
      {1.5f, "1.5"},
      {20.0f, "20"},
      {3.14159274f, "3.141593"},
      {1234567.0f, "1234567"},
      {12345678.0f, "1.234568E+07"},
      {9999999.5f, "1E+07"},
      {0.0001f, "0.0001"},
      {0.00001f, "1E-05"},
      {0.000012345f, "1.2345E-05"},
      {-2.5e-7f, "-2.5E-07"},
      {1e20f, "1E+20"},
      {110.0f, "110"},
      {19.98f, "19.98"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFloat(c.in), c.out) << c.out;
  EXPECT_EQ(formatFloat(std::numeric_limits<float>::infinity()), "Infinity");
  EXPECT_EQ(formatFloat(-std::numeric_limits<float>::infinity()), "-Infinity");
  EXPECT_EQ(formatFloat(std::numeric_limits<float>::quiet_NaN()), "NaN");
}

// The switch to the exponent form comes at sixteen digits before the point: 123456789012345 is
// written out, while 1234567890123456 becomes 1.23456789012346E+15 with its last digit rounded.
TEST(Text, DoublePrecisionKeepsFifteenSignificantDigits) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {47.25, "47.25"},
      {-122.5, "-122.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {47.376912345678912, "47.3769123456789"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E+15"},
      {1e-5, "1E-05"},
      {-0.000123, "-0.000123"},
      {1e300, "1E+300"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDouble(c.in), c.out) << c.out;
}

// printf's "%.*G" follows the same rules (significant digits, no trailing zeros, the
// exponent form outside -4 .. precision - 1); only zero and the non-finite values differ.
std::string printfGeneral(double value, int precision) {
  // With 15 digits the longest result has 22 characters, such as a negative number with a
  // three-digit exponent, so the buffer cannot cut it short.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", precision, value);
  return buf;
}

TEST(Text, FormatsMatchPrintfDigitForDigit) {
  // A fixed seed makes a failure repeatable.
  std::mt19937_64 random(2024);
  // A failed ASSERT inside the lambda leaves only the lambda, so the loops go on to the next
  // value.
  auto check = [](double d, float f) {
    if (std::isfinite(d) && d != 0.0) {
      ASSERT_EQ(formatDouble(d), printfGeneral(d, 15)) << d;
    }
    if (std::isfinite(f) && f != 0.0f) {
      ASSERT_EQ(formatFloat(f), printfGeneral(static_cast<double>(f), 7)) << f;
    }
  };
  for (int i = 0; i < 200000; ++i) {
    // Random bit patterns cover every magnitude; scaled uniform values cover the usual ones.
    std::uint64_t bits = random();
    double d;
    // Copying the bytes turns the integer into a double without breaking the aliasing rules; the
    // float below is made the same way from the middle 32 bits. Infinities and NaNs that come up
    // are skipped by check.
    std::memcpy(&d, &bits, sizeof d);
    auto bits32 = static_cast<std::uint32_t>(bits >> 16);
    float f;
    std::memcpy(&f, &bits32, sizeof f);
    check(d, f);
    // Gives 0 to 9999.9999 in steps of 0.0001, scaled by a power of two from -20 to 19.
    double usual = std::ldexp(static_cast<double>(random() % 100000000) / 1e4, static_cast<int>(random() % 40) - 20);
    check(usual, static_cast<float>(usual));
  }
  // Halfway cases round to even, as printf does.
  for (float tie : {1234567.5f, 1234568.5f, 0.5f, 2.5f, 9999999.5f, 125.0f}) check(static_cast<double>(tie), tie);
  // 123456789012345.5, for example, is exactly halfway at 15 digits and must end in 346, the even
  // neighbour.
  for (double tie : {0.5, 1.5, 2.5, 1e15 + 0.5, 123456789012345.5}) check(tie, static_cast<float>(tie));
}

TEST(Text, FormattedValuesReadBack) {
  // Each of these has at most 15 significant digits, so formatting loses nothing. A double that
  // needs 16 or 17 would not come back the same.
  for (double d : {47.376912345678, -0.000123, 1e-7, 6.02e23}) EXPECT_DOUBLE_EQ(parseDouble(formatDouble(d)), d);
  EXPECT_EQ(formatInt(-42), "-42");
  EXPECT_EQ(formatInt(9223372036854775807LL), "9223372036854775807");
}

// Converting a double outside the int range, or NaN, to int is undefined in C++. Truncation
// therefore stops at the 32-bit limits and gives 0 for NaN, while rounding writes 1e30 in its
// exponent form. Rounding takes ties to the even number, 12.5 to 12 and 13.5 to 14, and -0.4 gives
// "0" without a sign.
TEST(Text, ScreenNumbersTruncateRoundOrKeepTwoDecimalsWithoutUndefinedCasts) {
  EXPECT_EQ(formatTruncated(57.9), "57");
  EXPECT_EQ(formatTruncated(-3.7), "-3");
  EXPECT_EQ(formatTruncated(1e20), "2147483647");
  EXPECT_EQ(formatTruncated(-1e20), "-2147483648");
  EXPECT_EQ(formatTruncated(std::nan("")), "0");
  EXPECT_EQ(formatRounded(12.5), "12");
  EXPECT_EQ(formatRounded(13.5), "14");
  EXPECT_EQ(formatRounded(-0.4), "0");
  EXPECT_EQ(formatRounded(1e30), "1E+30");
  EXPECT_EQ(formatTwoDecimals(12.7), "12.70");
  EXPECT_EQ(formatTwoDecimals(-0.25), "-0.25");
}

TEST(TextForLog, EscapesWhatCouldForgeOrBreakALine) {
  struct Case {
    std::string received;
    std::string logged;
  };
  const Case cases[] = {
      {"PING", "PING"},
      {"a\nERROR forged line", "a\\nERROR forged line"},
      {"tab\tcr\r", "tab\\tcr\\r"},
      {"back\\slash", "back\\\\slash"},
      {"\x1b[2Jclear", "\\x1B[2Jclear"},
      {std::string("nul\0!", 5), "nul\\x00!"},
      {"caf\xC3\xA9 \xE2\x80\xBF", "caf\xC3\xA9 \xE2\x80\xBF"},  // é and U+203F stay as they are
      {"\xC2\x9B"
       "31m",
       "\\u009B31m"},  // C1 control sequence introducer
      {"a\xE2\x80\xA8"
       "b",
       "a\\u2028b"},                        // line separator
      {"bad\xFF\xC3", "bad\\xFF\\xC3"},     // not UTF-8, and a cut sequence
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate is not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(forLog(c.received), c.logged) << c.logged;
}

// Plain text is copied in runs of several bytes: whatever must be escaped is found at
// every place in a run, after runs of every length, and at the character limit.
TEST(TextForLog, FindsWhatMustBeEscapedAnywhereInARun) {
  const struct {
    std::string received, logged;
  } specials[] = {{"\n", "\\n"}, {"\\", "\\\\"},           {"\x7F", "\\x7F"}, {"\x1F", "\\x1F"},      {" ", " "},
                  {"~", "~"},    {"\xC3\xA9", "\xC3\xA9"}, {"\xFF", "\\xFF"}, {"\xC2\x9B", "\\u009B"}};
  for (std::size_t before = 0; before <= 17; ++before) {
    for (const auto& c : specials) {
      const std::string plain(before, 'p');
      EXPECT_EQ(forLog(plain + c.received + "q]"), plain + c.logged + "q]") << before << " " << c.logged;
      EXPECT_EQ(forLog(plain + c.received + "q]", before + 1), plain + c.logged + "... [2 bytes left out]")
          << before << " " << c.logged;
    }
  }
}

TEST(TextForLog, AParseErrorQuotesItsFieldEscapedAndCut) {
  const auto what = [](auto parse, std::string_view field) {
    try {
      parse(field);
    } catch (const ParseError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(what(parseInt32, "\x1b]0;title\x07\r\n"), "\"\\x1B]0;title\\x07\\r\\n\" is not a decimal integer");
  EXPECT_EQ(what(parseDouble, "1\xFF"), "\"1\\xFF\" is not a decimal number");
  EXPECT_EQ(what(parseBool, std::string(41, 'y') + "\xC3\xA9"),
            "\"" + std::string(40, 'y') + "... [3 bytes left out]\" is not True or False");
}

TEST(TextForLog, CutsAfterTheCharacterLimitAndSaysHowManyBytesWereLeftOut) {
  EXPECT_EQ(forLog(std::string(512, 'x')), std::string(512, 'x'));
  EXPECT_EQ(forLog(std::string(513, 'x')), std::string(512, 'x') + "... [1 bytes left out]");
  // Characters, not bytes: 600 two-byte letters keep 512 of them whole.
  std::string letters;
  for (int i = 0; i < 600; ++i) letters += "\xC3\xA9";
  std::string logged = forLog(letters);
  EXPECT_EQ(logged.substr(0, 1024), letters.substr(0, 1024));
  EXPECT_EQ(logged.substr(1024), "... [176 bytes left out]");
  // Escapes four times as long as their bytes, 512 times over.
  std::string cut;
  for (int i = 0; i < 600; ++i) cut += "\xE2\x82";
  std::string shown;
  for (int i = 0; i < 512; ++i) shown += "\\xE2\\x82";
  EXPECT_EQ(forLog(cut), shown + "... [176 bytes left out]");
  // A 48 MiB text logs as one short line.
  std::string flood(48u << 20, '\n');
  std::string floodLogged = forLog(flood);
  EXPECT_EQ(floodLogged.find('\n'), std::string::npos);
  EXPECT_LT(floodLogged.size(), 1100u);
  EXPECT_NE(floodLogged.find("[50331136 bytes left out]"), std::string::npos);
}

}  // namespace
}  // namespace meridian::text
