#include "platform/ansi_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/cp437.h"

namespace kvot {
namespace {

std::string DrainPipe(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST(AnsiRendererTest, AttributesBecomeSgrColours) {
  EXPECT_EQ(AnsiRenderer::AttributeSequence(0x1F), "\x1b[0;97;44m");  // bright white on blue
  EXPECT_EQ(AnsiRenderer::AttributeSequence(0x0E), "\x1b[0;93;40m");  // yellow on black
  EXPECT_EQ(AnsiRenderer::AttributeSequence(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(AnsiRenderer::AttributeSequence(0x8C), "\x1b[0;91;40;5m");  // blinking light red
  EXPECT_EQ(AnsiRenderer::AttributeSequence(0x0D), "\x1b[0;95;40m");
}

TEST(AnsiRendererTest, DrawsEverythingOnceThenOnlyWhatChanged) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  AnsiRenderer renderer(fds[1]);
  Screen screen;
  screen.WriteText(1, 1, "\xD5\xCD", 0x1F);
  renderer.Present(screen);
  const std::string first = DrainPipe(fds[0]);
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(first.find("\u2552\u2550"), std::string::npos);  // CP437 shown as UTF-8

  screen.WriteText(9, 2, "Z", 0x0F);
  renderer.Present(screen);
  const std::string second = DrainPipe(fds[0]);
  EXPECT_NE(second.find("\x1b[9;2H\x1b[0;97;40mZ"), std::string::npos);
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
  EXPECT_LT(second.size(), 60u);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(AnsiRendererTest, WithoutColoursNoSgrSequenceIsSent) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  AnsiRenderer renderer(fds[1], /*colours=*/false);
  Screen screen;
  screen.WriteText(1, 1, "\xD5\xCD", 0x1F);
  screen.WriteText(3, 1, "Blink", 0x8C);
  renderer.Finish(screen);
  const std::string shown = DrainPipe(fds[0]);
  EXPECT_EQ(shown.rfind("\x1b[H\x1b[2J", 0), 0u) << shown;
  EXPECT_NE(shown.find("\u2552\u2550"), std::string::npos);
  EXPECT_NE(shown.find("\x1b[3;1HBlink"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('m'), std::string::npos) << "an SGR sequence ends in m: " << shown;
  EXPECT_EQ(renderer.LeaveSequence(), "\x1b[25;1H\x1b[?25h");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(AnsiRendererTest, TheModeFollowsTheTerminalTermAndNoColor) {
  const struct {
    bool is_terminal;
    const char* term;
    const char* no_color;
    AnsiMode mode;
  } cases[] = {
      {false, "xterm", nullptr, AnsiMode::kNone},    {true, nullptr, nullptr, AnsiMode::kNone},
      {true, "", nullptr, AnsiMode::kNone},          {true, "dumb", nullptr, AnsiMode::kNone},
      {true, "dumb", "1", AnsiMode::kNone},          {true, "xterm", nullptr, AnsiMode::kColour},
      {true, "xterm", "", AnsiMode::kColour},        {true, "xterm", "1", AnsiMode::kMonochrome},
      {true, "vt100", "yes", AnsiMode::kMonochrome},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseAnsiMode(c.is_terminal, c.term, c.no_color), c.mode)
        << c.is_terminal << " " << (c.term ? c.term : "(unset)") << " "
        << (c.no_color ? c.no_color : "(unset)");
  }
}

TEST(Cp437Test, BoxAndLetterCharacters) {
  EXPECT_EQ(Cp437ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(Cp437ToUnicode(0xDA), U'\u250C');
  EXPECT_EQ(Cp437ToUnicode(0x84), U'\u00E4');
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
  EXPECT_EQ(UnicodeToCp437(U'\u00E4'), 0x84);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // the euro sign has no CP437 form
  for (int byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte);
  }
  char32_t code_point = 0;
  EXPECT_EQ(DecodeUtf8("\xC3\xA4rger", &code_point), 2u);
  EXPECT_EQ(code_point, U'\u00E4');
  EXPECT_EQ(DecodeUtf8("\xE2\x94", &code_point), 0u);  // incomplete: more bytes needed
}

}  // namespace
}  // namespace kvot
