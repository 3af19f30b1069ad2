/*
 * Follows text from a Screen of CP437 bytes and attribute bytes to the escape sequences a terminal
 * receives. The rendering tests hand the write end of a pipe to an AnsiRenderer, let it draw and
 * then read the other end, so they see the exact bytes. Table tests cover the two decisions behind
 * that output: which SGR sequence an attribute becomes under given options, and which options, if
 * any, follow from the facts about a terminal. The last test covers character conversion in both
 * directions.
 */
#include "platform/ansi_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/cp437.h"

namespace kvot {
namespace {

// Makes a single read of at most 64 KiB. The write end is still open when the tests call this, so
// an empty pipe would block rather than report end of file: draw first, then drain. A failed read
// gives an empty string.
std::string DrainPipe(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST(AnsiRendererTest, AttributesBecomeSgrSequencesByTheTerminalsColours) {
  const AnsiOptions sixteen{.colours = ColourDepth::kSixteen};
  const AnsiOptions eight{.colours = ColourDepth::kEight};
  const AnsiOptions none{.colours = ColourDepth::kNone};
  const AnsiOptions bold_only{.colours = ColourDepth::kNone, .reverse = false, .blink = false};
  // The low four bits are the foreground, bits 4 to 6 the background and bit 7 blink. PC and ANSI
  // number the colours differently: in 0x1F the background 1 is blue, which ANSI calls 4, hence
  // 44, and the foreground 15 is bright white, hence 97. In 0x8C the foreground 12 is light red
  // (91), the background is black (40) and the top bit adds 5.
  const struct {
    std::uint8_t attribute;
    const AnsiOptions& options;
    const char* sequence;
  } cases[] = {
      {0x1F, sixteen, "\x1b[0;97;44m"},    // bright white on blue
      {0x0E, sixteen, "\x1b[0;93;40m"},    // yellow on black
      {0x07, sixteen, "\x1b[0;37;40m"},    //
      {0x8C, sixteen, "\x1b[0;91;40;5m"},  // blinking light red
      {0x0D, sixteen, "\x1b[0;95;40m"},    //
      {0x1F, eight, "\x1b[0;1;37;44m"},    // the bright foreground in bold
      {0x8C, eight, "\x1b[0;1;31;40;5m"},  //
      {0x17, eight, "\x1b[0;37;44m"},      //
      {0x1F, none, "\x1b[0;1m"},           // bold, on a darker background
      {0x79, none, "\x1b[0;1;7m"},         // the highlight bar: on grey, in reverse
      {0x30, none, "\x1b[0;7m"},           // an input field on cyan
      {0x8C, none, "\x1b[0;1;5m"},         //
      {0x07, none, "\x1b[0m"},             //
      {0x79, bold_only, "\x1b[0;1m"},      // what the terminal lacks is left out
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiRenderer::AttributeSequence(c.attribute, c.options), c.sequence)
        << std::hex << int{c.attribute} << " " << static_cast<int>(c.options.colours);
  }
}

TEST(AnsiRendererTest, DrawsEverythingOnceThenOnlyWhatChanged) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  AnsiRenderer renderer(fds[1]);
  Screen screen;
  screen.WriteText(1, 1, "\xD5\xCD", 0x1F);
  renderer.Present(screen);
  const std::string first = DrainPipe(fds[0]);
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // reset, cursor home and clear.
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(first.find("\u2552\u2550"), std::string::npos);  // CP437 shown as UTF-8

  screen.WriteText(9, 2, "Z", 0x0F);
  renderer.Present(screen);
  const std::string second = DrainPipe(fds[0]);
  // The cursor address is row first, then column, both counted from 1, as in WriteText(9, 2).
  EXPECT_NE(second.find("\x1b[9;2H\x1b[0;97;40mZ"), std::string::npos);
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
  // One changed cell needs only a cursor move, an attribute and a character; the limit catches a
  // renderer that sends unchanged cells again.
  EXPECT_LT(second.size(), 60u);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(AnsiRendererTest, ATerminalWithoutAttributesGetsNoSgrSequenceAndAsciiOutsideUtf8) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  AnsiRenderer renderer(fds[1], {.colours = ColourDepth::kNone,
                                 .bold = false,
                                 .reverse = false,
                                 .blink = false,
                                 .utf8 = false});
  Screen screen;
  screen.WriteText(1, 1, "\xD5\xCD\xB8", 0x1F);
  screen.WriteText(2, 1, "\xB3J\x94rg\xB3", 0x1F);
  screen.WriteText(3, 1, "Blink", 0x8C);
  renderer.Finish(screen);
  const std::string shown = DrainPipe(fds[0]);
  EXPECT_EQ(shown.rfind("\x1b[H\x1b[2J", 0), 0u) << shown;
  EXPECT_NE(shown.find("+=+"), std::string::npos) << shown;
  EXPECT_NE(shown.find("|Jorg|"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1b[3;1HBlink"), std::string::npos) << shown;
  // This works because none of the text drawn above contains an m; keep it that way when changing
  // the strings.
  EXPECT_EQ(shown.find('m'), std::string::npos) << "an SGR sequence ends in m: " << shown;
  for (char c : shown) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << shown;
  // Leaving moves the cursor to the start of row 25 and shows it again, with no attribute reset,
  // since this terminal has no attributes.
  EXPECT_EQ(renderer.LeaveSequence(), "\x1b[25;1H\x1b[?25h");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(AnsiRendererTest, TheScreenIsDrawnOnlyOnATerminalThatCanShowIt) {
  const TerminalCapabilities xterm{.moves_cursor = true,
                                   .colours = 8,
                                   .bold = true,
                                   .reverse = true,
                                   .blink = true,
                                   .columns = 80,
                                   .lines = 24};
  TerminalCapabilities xterm_256 = xterm;
  xterm_256.colours = 256;
  TerminalCapabilities vt100 = xterm;
  vt100.colours = 0;
  // Shared by the "dumb" and "glass" cases, so the second shows that the refusal does not depend
  // on the terminal's name.
  TerminalCapabilities dumb;
  dumb.columns = 80;
  // The defaults describe a terminal that is just large enough, 80 by 25, so a case can spoil one
  // property at a time. The size passed here decides, not the one in the capabilities: xterm is
  // accepted although its entry says 24 lines.
  const auto facts = [](std::string term, std::optional<TerminalCapabilities> capabilities,
                        int columns = 80, int rows = 25) {
    return TerminalFacts{.is_terminal = true,
                         .term = std::move(term),
                         .capabilities = capabilities,
                         .columns = columns,
                         .rows = rows,
                         .utf8 = true};
  };
  TerminalFacts pipe = facts("xterm", xterm);
  pipe.is_terminal = false;
  TerminalFacts no_color = facts("xterm", xterm);
  no_color.no_color = true;
  TerminalFacts ascii = facts("xterm", xterm);
  ascii.utf8 = false;
  const AnsiOptions eight{.colours = ColourDepth::kEight};
  const AnsiOptions monochrome{.colours = ColourDepth::kNone};
  const struct {
    const char* name;
    TerminalFacts facts;
    std::optional<AnsiOptions> options;
  } cases[] = {
      {"a pipe", pipe, std::nullopt},
      {"TERM unset", facts("", xterm), std::nullopt},
      {"TERM=dumb", facts("dumb", dumb), std::nullopt},
      {"no terminfo entry", facts("kvot-unknown", std::nullopt), std::nullopt},
      {"no cursor motion", facts("glass", dumb), std::nullopt},
      {"60x20", facts("xterm", xterm, 60, 20), std::nullopt},
      {"80x24", facts("xterm", xterm, 80, 24), std::nullopt},
      {"79x25", facts("xterm", xterm, 79, 25), std::nullopt},
      {"size unknown", facts("xterm", xterm, 0, 0), eight},
      {"xterm", facts("xterm", xterm), eight},
      {"xterm-256color", facts("xterm-256color", xterm_256, 132, 50), AnsiOptions{}},
      {"vt100", facts("vt100", vt100), monochrome},
      {"NO_COLOR", no_color, monochrome},
      {"LANG=C", ascii, AnsiOptions{.colours = ColourDepth::kEight, .utf8 = false}},
  };
  // An empty optional means the screen is not drawn at all. An unknown size of 0 by 0 does not
  // count as too small.
  for (const auto& c : cases) EXPECT_EQ(ChooseAnsiOptions(c.facts), c.options) << c.name;
}

TEST(Cp437Test, BoxAndLetterCharacters) {
  EXPECT_EQ(Cp437ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(Cp437ToUnicode(0xDA), U'\u250C');
  EXPECT_EQ(Cp437ToUnicode(0x84), U'\u00E4');
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
  EXPECT_EQ(UnicodeToCp437(U'\u00E4'), 0x84);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // the euro sign has no CP437 form
  // The upper half must map one to one, or text would change on its way to Unicode and back.
  for (int byte = 0x80; byte < 0x100; ++byte) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte);
  }
  char32_t code_point = 0;
  // The result is the number of bytes used: 0xC3 gives 3 and 0xA4 gives 0x24, so 3 * 64 + 0x24 =
  // 0xE4.
  EXPECT_EQ(DecodeUtf8("\xC3\xA4rger", &code_point), 2u);
  EXPECT_EQ(code_point, U'\u00E4');
  EXPECT_EQ(DecodeUtf8("\xE2\x94", &code_point), 0u);  // incomplete: more bytes needed
}

}  // namespace
}  // namespace kvot
