/*
 * Checks that LocaleIsUtf8 follows LC_ALL, then LC_CTYPE, then LANG, and leaves the process locale
 * unchanged. Each row supplies all three variables, so nothing carries over from the row before.
 */
#include "platform/terminal_info.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "test_support.h"

namespace kvot {
namespace {

TEST(TerminalInfoTest, TheLocaleTheEnvironmentNamesDecidesAndTheProgramsStaysAsItWas) {
  const struct {
    // nullopt stands for a variable that is not set. In the second row "C" in LC_ALL wins over a
    // UTF-8 LANG.
    std::optional<std::string> lc_all, lc_ctype, lang;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", std::nullopt, std::nullopt, true},
      {"C", std::nullopt, "C.UTF-8", false},
      {std::nullopt, std::nullopt, "C", false},
      {std::nullopt, std::nullopt, "C.UTF-8", true},
      {std::nullopt, "C.UTF-8", "C", true},
      {std::nullopt, std::nullopt, std::nullopt, false},
  };
  // A null locale only queries. The name is copied because a later setlocale call may overwrite
  // the returned text.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const auto& c : cases) {
    testing::ScopedEnvironment lc_all("LC_ALL", c.lc_all);
    testing::ScopedEnvironment lc_ctype("LC_CTYPE", c.lc_ctype);
    testing::ScopedEnvironment lang("LANG", c.lang);
    EXPECT_EQ(LocaleIsUtf8(), c.utf8)
        << c.lc_all.value_or("-") << " " << c.lc_ctype.value_or("-") << " " << c.lang.value_or("-");
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
  }
}

}  // namespace
}  // namespace kvot
