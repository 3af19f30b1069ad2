// kvotcfg and the conventions of a Linux terminal: a terminal without colours, one that cannot
// move the cursor, Ctrl-C, Ctrl-Z and fg, SIGTERM, SIGHUP and SIGINT, a KVOT.CFG replaced while the
// editor is open, and host paths typed in lower case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>

#include "kvotcfg_session.h"
#include "shared/config_record.h"

namespace kvot {
namespace {

using testing::WaitForText;

void WriteConfig(const std::string& path, const ConfigRecord& record) {
  testing::WriteBytes(path,
                      std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end()));
}

// A wrong size is reported but does not stop the test, as ASSERT cannot be used in a function that
// returns a value. The copy is limited to the shorter length, so a short file leaves the rest of
// the record as constructed and a long one cannot overrun it.
ConfigRecord ReadConfig(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testing::ReadBytes(path);
  ConfigRecord record;
  EXPECT_EQ(bytes.size(), ConfigRecord::kSize) << path;
  std::copy_n(bytes.begin(), std::min(bytes.size(), ConfigRecord::kSize), record.bytes().begin());
  return record;
}

// The characters of a captured row (tmux capture-pane -e) that are shown in reverse video.
std::string ReverseText(const std::string& line) {
  // Walks the row with one state, reverse on or off, which each sequence may change and which
  // decides whether a character is kept. ESC[7mMisc ESC[27m followed by other text gives only the
  // part between the two sequences. The state starts off, so the row has to carry its own sequence
  // for reverse.
  std::string shown;
  bool reverse = false;
  for (std::size_t i = 0; i < line.size();) {
    if (line.compare(i, 2, "\x1b[") == 0) {
      const std::size_t end = line.find('m', i);
      if (end == std::string::npos) break;
      std::vector<int> parameters;
      int value = 0;
      for (std::size_t k = i + 2; k <= end; ++k) {
        // The closing m ends the last parameter just as a semicolon ends the others, so ESC[m
        // yields a single 0 and counts as a reset.
        if (k == end || line[k] == ';') {
          parameters.push_back(value);
          value = 0;
        } else {
          value = value * 10 + (line[k] - '0');
        }
      }
      for (std::size_t k = 0; k < parameters.size(); ++k) {
        // Skips the arguments of an extended colour, two for 38;5;n and four for 38;2;r;g;b.
        // Without this, colour 7 in 38;5;7 would be taken for reverse video.
        if (parameters[k] == 38 || parameters[k] == 48) {
          k += (k + 1 < parameters.size() && parameters[k + 1] == 5) ? 2 : 4;
        } else if (parameters[k] == 0) {
          reverse = false;
        } else if (parameters[k] == 7) {
          reverse = true;
        } else if (parameters[k] == 27) {
          reverse = false;
        }
      }
      i = end + 1;
      continue;
    }
    if (reverse) shown += line[i];
    ++i;
  }
  return shown;
}

// Gives each test a directory with a newly written KVOT.CFG and a tmux session that is not started
// yet.
class KvotcfgConventionsTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteConfig(ConfigPath(), ConfigRecord::NewConfiguration()); }
  std::string ConfigPath() const { return dir_.File("KVOT.CFG"); }

  // Starts kvotcfg on KVOT.CFG and waits for its menu bar.
  void Start(const std::string& environment = "TERM=screen") {
    ASSERT_TRUE(tmux_->Start(testing::KvotcfgCommand(dir_.path(), environment, "KVOT.CFG")));
    ASSERT_TRUE(WaitForText(*tmux_, "Dos Shell, Program Information")) << tmux_->Capture();
  }
  // The quit menu must be open already. The line with the small "configuration" is the help text
  // of the third entry, not the entry itself, so waiting for it proves that the highlight has
  // arrived before Enter is sent. Once exit=0 shows, the file can be read.
  void SaveFromTheQuitMenu() {
    ASSERT_TRUE(WaitForText(*tmux_, "Save Configuration File and Exit")) << tmux_->Capture();
    tmux_->SendKeys({"Down", "Down"});
    ASSERT_TRUE(WaitForText(*tmux_, "Save configuration file and exit.")) << tmux_->Capture();
    tmux_->SendKeys({"Enter"});
    ASSERT_TRUE(WaitForText(*tmux_, "exit=0")) << tmux_->Capture();
  }

  // Members are destroyed in reverse order, so the tmux server is killed before the directory
  // object goes. The session is held by pointer so that a test can put one of another size in its
  // place.
  testing::TempDir dir_;
  std::unique_ptr<testing::TmuxSession> tmux_ = std::make_unique<testing::TmuxSession>(80, 25);
};

TEST_F(KvotcfgConventionsTest, WithoutColoursTheHighlightIsInReverseVideo) {
  Start("TERM=vt100");
  std::vector<std::string> rows = testing::SplitLines(tmux_->Capture(true));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(ReverseText(rows[1]), "Misc") << rows[1];
  tmux_->SendKeys({"Right", "Right"});
  ASSERT_TRUE(WaitForText(*tmux_, "Program Paths")) << tmux_->Capture();
  rows = testing::SplitLines(tmux_->Capture(true));
  EXPECT_EQ(ReverseText(rows[1]), "Paths") << rows[1];

  // On the paths screen every label stays readable and the chosen one stands out.
  tmux_->SendKeys({"Enter", "Down"});
  ASSERT_TRUE(WaitForText(*tmux_, "Path to BBS files for this node.")) << tmux_->Capture();
  rows = testing::SplitLines(tmux_->Capture(true));
  ASSERT_GE(rows.size(), 14u);
  // The highlighted label, and the shaded background beside the window.
  EXPECT_EQ(ReverseText(rows[7]).rfind("     Line Path     ", 0), 0u) << rows[7];
  // This label was highlighted until Down was sent. The search is for the label alone, because the
  // shaded background on the same row is in reverse video too.
  EXPECT_EQ(ReverseText(rows[6]).find("BBS Path"), std::string::npos) << rows[6];
  const std::string text = tmux_->Capture();
  for (const char* label : {"BBS Path", "User Files Path", "Hudson Message Base Path",
                            "Data File Path", "Kvot Log Path", "ZTK Log Path"}) {
    EXPECT_NE(text.find(label), std::string::npos) << label;
  }
  // The first Escape leaves the paths screen and the second opens the quit menu, where one Down
  // reaches the exit without saving.
  tmux_->SendKeys({"Escape", "Escape"});
  ASSERT_TRUE(WaitForText(*tmux_, "Exit Without Saving")) << tmux_->Capture();
  tmux_->SendKeys({"Down", "Enter"});
  ASSERT_TRUE(WaitForText(*tmux_, "exit=0")) << tmux_->Capture();
}

TEST(KvotcfgTerminalTypeTest, ATerminalThatCannotMoveTheCursorIsRefused) {
  testing::TempDir dir;
  // Run on a bare pseudo-terminal, which gives the exit code and the message directly. KVOT.CFG
  // does not exist beforehand, so the last check shows that the refusal came before any file was
  // made.
  const testing::ProcessResult result =
      testing::RunOnTerminal({testing::KvotcfgPath(), dir.File("KVOT.CFG")}, {"TERM=dumb"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.standard_output.find(
                "kvotcfg: the terminal type \"dumb\" cannot move the cursor; kvotcfg needs one "
                "that can."),
            std::string::npos)
      << result.standard_output;
  EXPECT_FALSE(testing::PathExists(dir.File("KVOT.CFG")));
}

TEST_F(KvotcfgConventionsTest, CtrlCAbandonsTheFieldAndOpensTheQuitMenu) {
  Start();
  // Two Rights go from Misc to Paths, the first Enter opens the screen and the second starts
  // editing its first field.
  tmux_->SendKeys({"Right", "Right", "Enter", "Enter"});
  ASSERT_TRUE(WaitForText(*tmux_, "Path to main BBS files.")) << tmux_->Capture();
  tmux_->SendKeys({"c:\\abandoned"});
  ASSERT_TRUE(WaitForText(*tmux_, "C:\\ABANDONED")) << tmux_->Capture();
  tmux_->SendKeys({"C-c"});
  ASSERT_TRUE(WaitForText(*tmux_, "Don't Quit, Return to program")) << tmux_->Capture();
  EXPECT_EQ(tmux_->Capture().find("Path Configuration"), std::string::npos) << tmux_->Capture();
  // Saving on purpose is what gives the next check its meaning: had the typed path been kept, it
  // would now be in the file.
  SaveFromTheQuitMenu();
  EXPECT_EQ(ReadConfig(ConfigPath()).BbsPath(), "");
}

TEST_F(KvotcfgConventionsTest, ASaveLandsInTheFileNamedKvotCfgNow) {
  ::mkdir(dir_.File("Bbs").c_str(), 0755);
  const std::string host_path = dir_.File("Bbs");
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "replaced by a rename" : "removed");
    // A session (and tmux server) of its own for each case, not one still going away.
    tmux_ = std::make_unique<testing::TmuxSession>(80, renamed ? 26 : 27);
    // Written anew for each round, as the save of the first round left a path in it.
    WriteConfig(ConfigPath(), ConfigRecord::NewConfiguration());
    Start();
    if (renamed) {
      // The sysop name marks the replacement file. It has to be gone after the save, which shows
      // that the editor wrote its whole record and merged nothing from the newer file.
      ConfigRecord restored = ConfigRecord::NewConfiguration();
      restored.Set(ConfigRecord::kSysopName, "RESTORED");
      WriteConfig(dir_.File("KVOT.NEW"), restored);
      ASSERT_EQ(std::rename(dir_.File("KVOT.NEW").c_str(), ConfigPath().c_str()), 0);
    } else {
      ASSERT_EQ(std::remove(ConfigPath().c_str()), 0);
    }
    // A host path typed in lower case keeps its case.
    tmux_->SendKeys({"Right", "Right", "Enter", "Enter"});
    ASSERT_TRUE(WaitForText(*tmux_, "Path to main BBS files.")) << tmux_->Capture();
    tmux_->SendKeys({host_path, "Enter"});
    // The editor adds the final slash when it accepts the path, so seeing it means that the field
    // has been closed and not merely typed in.
    ASSERT_TRUE(WaitForText(*tmux_, host_path + "/")) << tmux_->Capture();
    tmux_->SendKeys({"Escape", "Escape"});
    SaveFromTheQuitMenu();

    const ConfigRecord saved = ReadConfig(ConfigPath());
    EXPECT_EQ(saved.BbsPath(), host_path + "/");
    EXPECT_EQ(saved.SysopName(), "");  // the whole record is the editor's
  }
}

TEST_F(KvotcfgConventionsTest, CtrlZGivesTheTerminalBackAndFgDrawsTheScreenAgain) {
  // Ctrl-Z and fg need a shell with job control, hence an interactive bash. Without its startup
  // files the prompt is the one set here, which the wait relies on.
  ASSERT_TRUE(tmux_->Start("env PS1='ready$ ' TERM=screen bash --norc --noprofile -i"));
  ASSERT_TRUE(WaitForText(*tmux_, "ready$")) << tmux_->Capture();
  tmux_->SendKeys({"cd " + testing::ShellQuote(dir_.path()) + " && " +
                       testing::ShellQuote(testing::KvotcfgPath()) + " KVOT.CFG",
                   "Enter"});
  ASSERT_TRUE(WaitForText(*tmux_, "Dos Shell, Program Information")) << tmux_->Capture();
  tmux_->SendKeys({"C-z"});
  ASSERT_TRUE(WaitForText(*tmux_, "Stopped")) << tmux_->Capture();
  EXPECT_EQ(tmux_->Capture().find("The Votaris Configuration"), std::string::npos)
      << tmux_->Capture();
  tmux_->SendKeys({"fg", "Enter"});
  ASSERT_TRUE(WaitForText(*tmux_, "The Votaris Configuration 1.10")) << tmux_->Capture();
  ASSERT_TRUE(WaitForText(*tmux_, "Dos Shell, Program Information")) << tmux_->Capture();
  tmux_->SendKeys({"Escape"});
  ASSERT_TRUE(WaitForText(*tmux_, "Exit Without Saving")) << tmux_->Capture();
  // The typed command shows as status=$? on the screen, so the wait for status=0 can be met only
  // by its output.
  tmux_->SendKeys({"Down", "Enter", "echo status=$?", "Enter"});
  ASSERT_TRUE(WaitForText(*tmux_, "status=0")) << tmux_->Capture();
}

TEST_F(KvotcfgConventionsTest, TermHupAndIntGiveTheTerminalBackAndSaveNothing) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    // A session (and tmux server) of its own for each signal, not one still going away.
    testing::TmuxSession tmux(80, 25 + signal_number);
    // The inner sh writes its own process id and then turns into kvotcfg by exec, so the number in
    // this file is kvotcfg's. It is removed first, or the id of the round before could be read.
    const std::string pid_file = dir_.File("kvotcfg.pid");
    std::remove(pid_file.c_str());
    // The terminal modes before and after, and kvotcfg's pid for the signal.
    ASSERT_TRUE(tmux.Start("cd " + testing::ShellQuote(dir_.path()) +
                           " && stty -g > modes.before && echo before && " +
                           "TERM=screen sh -c 'echo $$ > kvotcfg.pid; exec \"$0\" KVOT.CFG' " +
                           testing::ShellQuote(testing::KvotcfgPath()) +
                           "; echo exit=$?; stty -g > modes.after; sleep 120"));
    ASSERT_TRUE(WaitForText(tmux, "Dos Shell, Program Information")) << tmux.Capture();
    tmux.SendKeys({"Right", "Right", "Enter", "Enter", "c:\\unsaved"});
    ASSERT_TRUE(WaitForText(tmux, "C:\\UNSAVED")) << tmux.Capture();
    std::ifstream pid_stream(pid_file);
    int pid = 0;
    ASSERT_TRUE(pid_stream >> pid);
    ASSERT_EQ(::kill(pid, signal_number), 0);
    // A shell reports an end by signal as 128 plus its number: 129 for SIGHUP, 130 for SIGINT, 143
    // for SIGTERM.
    ASSERT_TRUE(WaitForText(tmux, "exit=" + std::to_string(128 + signal_number))) << tmux.Capture();
    const std::string after = tmux.Capture();
    // The word echoed before the start is visible again only if the ordinary screen has come back.
    EXPECT_NE(after.find("before"), std::string::npos) << after;
    EXPECT_EQ(after.find("The Votaris Configuration"), std::string::npos) << after;
    // The shell writes the modes after it prints the exit status, so the file may come later than
    // the text. 500 tries of 20 ms allow about ten seconds.
    for (int tries = 0; tries < 500 && !testing::PathExists(dir_.File("modes.after")); ++tries) {
      ::usleep(20000);
    }
    EXPECT_EQ(testing::ReadText(dir_.File("modes.after")),
              testing::ReadText(dir_.File("modes.before")));
    EXPECT_EQ(ReadConfig(ConfigPath()).BbsPath(), "");
    // Removed so that the next round waits for a file of its own.
    std::remove(dir_.File("modes.after").c_str());
  }
}

}  // namespace
}  // namespace kvot
