// The editor's save cut off by a power cut after each of its file changes, in every way the disk
// can then hold what was not flushed yet (writes lost, kept in part or torn at sectors, names
// not yet flushed lost): KVOT.CFG is always the old record or the new one, whole, and once the
// editor has ended after saving, always the new one.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "power_cut.h"

namespace kvot::testing {
namespace {

// What the states of a save leave under the name: "<missing>" or the bytes.
using Contents = std::vector<std::uint8_t>;

// In memory: the recorder watches the changes through the fixture's fault wrapper.
class PowerCutConfigSaveTest : public EditorTest {
 protected:
  // Runs the keys queued so far, recording, and checks every state a power cut can leave:
  // KVOT.CFG holds one of `before` (missing when `may_be_missing`) or the new record, and the
  // new record once the editor has ended; nothing else is left but the save's new file.
  std::size_t CheckEveryPowerCut(const std::vector<Contents>& before, bool may_be_missing,
                                 const Contents& saved) {
    Recording recording;
    {
      FileRecorder recorder(root_, watched_);
      EXPECT_EQ(Run().exit_code, 0);
      recorder.Stop();
      recording = recorder.recording();
    }
    EXPECT_TRUE(recording.outside.empty());
    EXPECT_EQ(ReadBytes(files_, ConfigPath()), saved);
    // Once the editor has ended, every state holds the new record.  (The states are told
    // apart by the trees they leave, so these are looked at on their own.)
    PowerCutStates(recording, {.first_event = recording.events.size()},
                   [&](const PowerCutState& state) {
                     const auto found = state.files.find("KVOT.CFG");
                     EXPECT_TRUE(found != state.files.end() && found->second == saved)
                         << state.description << ": the saved record is lost";
                     return !HasFailure();
                   });
    return PowerCutStates(recording, {}, [&](const PowerCutState& state) {
      SCOPED_TRACE(state.description);
      const auto found = state.files.find("KVOT.CFG");
      if (found == state.files.end()) {
        EXPECT_TRUE(may_be_missing) << "KVOT.CFG is missing";
      } else if (found->second != saved) {
        EXPECT_NE(std::find(before.begin(), before.end(), found->second), before.end())
            << "KVOT.CFG holds neither the old record nor the new one, but " << found->second.size()
            << " other bytes";
      }
      for (const auto& [name, bytes] : state.files) {
        EXPECT_TRUE(name == "KVOT.CFG" ||
                    (name.rfind("kcfg", 0) == 0 && name.size() == 12 && name.substr(8) == ".tmp"))
            << name;
      }
      return !HasFailure();
    });
  }

  // Paths, "Line Path" set to D:, back to the bar, and saved.
  void EditAndSave() {
    OpenBarItem(2);
    keys_.Press(kDown).Press(kEnter).Type("d:").Press(kEnter).Press(kEscape);
    SaveAndQuit();
  }
};

ConfigRecord OldRecord() {
  ConfigRecord record = ConfigRecord::NewConfiguration();
  record.Set(ConfigRecord::kSysopName, "OLD SYSOP");
  record.SetMandatoryFlags(3, 0x81);  // in the second sector, as the name is in the first
  return record;
}

Contents Bytes(const ConfigRecord& record) {
  return Contents(record.bytes().begin(), record.bytes().end());
}

TEST_F(PowerCutConfigSaveTest, AnExistingRecordIsTheOldOrTheNewOneWhole) {
  const ConfigRecord old = OldRecord();
  Contents longer = Bytes(old);
  longer.resize(900, 0xEE);  // the save also cuts what follows the record
  for (const Contents& on_disk : {Bytes(old), longer}) {
    WriteBytes(files_, ConfigPath(), on_disk);
    ConfigRecord saved = old;
    saved.Set(ConfigRecord::kLinePath, "D:");
    EditAndSave();
    const std::size_t states = CheckEveryPowerCut({on_disk}, false, Bytes(saved));
    EXPECT_GT(states, 2u);
    std::cout << on_disk.size() << " bytes saved as 811: " << states << " power-cut states\n";
  }
}

TEST_F(PowerCutConfigSaveTest, AFileOfTheCreateDialogueIsEmptyOrMissingOrTheNewRecordWhole) {
  ConfigRecord saved = ConfigRecord::NewConfiguration();
  saved.Set(ConfigRecord::kLinePath, "D:");
  keys_.Type("y");
  EditAndSave();
  const std::size_t states = CheckEveryPowerCut({Contents{}}, true, Bytes(saved));
  EXPECT_GT(states, 2u);
  std::cout << "a new file: " << states << " power-cut states\n";
}

}  // namespace
}  // namespace kvot::testing
