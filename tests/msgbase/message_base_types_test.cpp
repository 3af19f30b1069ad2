// What the Hudson, JAM and Fido *.MSG types promise alike, run over each of them: a save that
// fails leaves the base as it was, a base lock held elsewhere gives 5 and changes nothing, the
// seek, the reader's walk and the search by addressee visit the messages in order, and the
// last-read file grows to hold the user.  What only one format promises is tested beside that
// type.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "memory_tree.h"
#include "msgbase/fido_base.h"
#include "msgbase/hudson_base.h"
#include "msgbase/jam_base.h"
#include "msgbase/message_base.h"
#include "msgbase/message_walk.h"
#include "msgbase/msg_support.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file.h"
#include "test_support.h"

namespace kvot::msg {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

// The save's `write`-th write to a file of the base fails with a full disk after half of its
// bytes; the save then gives `result`.  The message has `text_size` bytes of text.
struct FailurePoint {
  const char* row;
  const char* file;  // its name, in any case; "" for the file of the new message
  int write;
  std::uint16_t result;
  std::size_t text_size = 100;
};

// The region another node locks to keep writers out.
struct BaseLock {
  const char* file;
  std::uint64_t offset;
};

struct HudsonFormat {
  static constexpr const char* kKind = "Hudson Message Base";
  static constexpr bool kHasBaseOfItsOwn = true;  // files that exist before the first message
  static std::unique_ptr<MessageBase> Create(Env& env) { return HudsonMessageBase::Create(env); }
  static std::string BasePath(const std::string& directory) {
    return HudsonBasePath(7, directory + "/");
  }
  static std::vector<BaseLock> Locks() { return {{"MSGINFO.BBS", 406}}; }
  static std::vector<FailurePoint> FailurePoints() {
    return {{"header", "MSGHDR.BBS", 1, dos::kDiskWriteError},
            {"addressee", "MSGTOIDX.BBS", 1, dos::kDiskWriteError},
            {"index", "MSGIDX.BBS", 1, dos::kDiskWriteError},
            {"text of three blocks", "MSGTXT.BBS", 1, dos::kDiskWriteError, 700},
            {"export list", "ECHOMAIL.BBS", 1, dos::kDiskWriteError},
            {"counters", "MSGINFO.BBS", 1, HudsonMessageBase::kLockError}};
  }
  // Echo mail waiting for export, so that a save appends to ECHOMAIL.BBS too (after
  // BeginMessage, which clears echo pending).
  static void Prepare(MessageBase& base) {
    base.SetMailKind(kEchoMail);
    base.SetEchoPending(true);
  }
};

struct JamFormat {
  static constexpr const char* kKind = "JAM area";
  static constexpr bool kHasBaseOfItsOwn = true;
  static std::unique_ptr<MessageBase> Create(Env& env) { return JamMessageBase::Create(env); }
  static std::string BasePath(const std::string& directory) { return directory + "/area"; }
  static std::vector<BaseLock> Locks() { return {{"area.jhr", 0}}; }
  static std::vector<FailurePoint> FailurePoints() {
    return {{"text", "area.jdt", 1, dos::kDiskWriteError},
            {"text copied from the spill file", "area.jdt", 2, dos::kDiskWriteError, 12000},
            {"index record", "area.jdx", 1, dos::kDiskWriteError},
            {"message header", "area.jhr", 1, dos::kDiskWriteError},
            {"counters", "area.jhr", 2, dos::kDiskWriteError}};
  }
  static void Prepare(MessageBase&) {}
};

struct FidoFormat {
  static constexpr const char* kKind = "Fido *.MSG directory";
  static constexpr bool kHasBaseOfItsOwn = false;  // a directory of messages, nothing more
  static std::unique_ptr<MessageBase> Create(Env& env) { return FidoMessageBase::Create(env); }
  static std::string BasePath(const std::string& directory) { return directory + "/"; }
  static std::vector<BaseLock> Locks() { return {}; }  // *.MSG has no base lock
  static std::vector<FailurePoint> FailurePoints() {
    // The whole message goes to a temporary file in one write, before it gets its name.
    return {{"header, text and closing zero byte", "", 1, dos::kDiskWriteError}};
  }
  static void Prepare(MessageBase&) {}
};

template <class Format>
class MessageBaseTypesTest : public ::testing::Test {
 protected:
  MessageBaseTypesTest()
      : tree_(LocalDateTime{.year = 1995, .month = 6, .day = 15, .hour = 21, .minute = 5}) {}

  Env& env() { return tree_.env(); }
  std::string File(const std::string& name) const { return directory_ + "/" + name; }
  // Moves on to a new base, in a directory of its own.
  void StartAnotherBase() {
    directory_ = tree_.File("base" + std::to_string(++bases_));
    tree_.memory().MakeDirectory(directory_, 0755);
  }

  // A new object on the base, opened; the base is created when it is missing, in the order the
  // maintenance run follows.
  std::unique_ptr<MessageBase> Open() {
    std::unique_ptr<MessageBase> base = Format::Create(env());
    EXPECT_NE(base, nullptr);
    base->SetBasePath(Format::BasePath(directory_));
    if (!base->BaseExists()) {
      EXPECT_EQ(base->CreateBase(0, 0), 0);
    }
    EXPECT_EQ(base->OpenBase(), 0);
    return base;
  }

  std::uint16_t Post(MessageBase& base, const std::string& to, std::size_t text_size = 10,
                     bool received = false) {
    base.BeginMessage();
    Format::Prepare(base);
    base.SetFromName("The Votaris");
    base.SetToName(to);
    base.SetSubject("Old Questions");
    base.SetPostDate("06-15-95");
    base.SetPostTime("21:05");
    base.SetReceivedFlag(received);
    base.PutText(std::string(text_size, 'x'));
    return base.SaveMessage();
  }

  // The messages a walk from `from` visits, by number.
  std::vector<std::int32_t> Walk(MessageBase& base, std::int32_t from) {
    std::vector<std::int32_t> numbers;
    for (base.SeekFrom(from); base.SeekFound() && numbers.size() < 100; base.SeekNext()) {
      base.LoadHeader();
      numbers.push_back(base.GetMsgNumber());
    }
    return numbers;
  }

  Files Snapshot() { return tree_.FilesIn(directory_); }

  // Whether another handle could take each of the base's locks now.
  bool LocksAreFree() {
    for (const BaseLock& lock : Format::Locks()) {
      kvot::File other(tree_.files());
      if (other.OpenExisting(File(lock.file), kReadWriteDenyNone) != dos::kOk ||
          other.LockRegion(lock.offset, 1) != dos::kOk) {
        return false;
      }
    }
    return true;
  }

  testing::MemoryTree tree_;
  kvot::testing::RecordingSleeper& sleeper_ = tree_.sleeper();
  // The directory of the base; a test that makes more than one base moves on to a new one.
  std::string directory_ = tree_.path();
  int bases_ = 0;
};

using Formats = ::testing::Types<HudsonFormat, JamFormat, FidoFormat>;

class FormatNames {
 public:
  template <class Format>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<Format, HudsonFormat>) return "Hudson";
    if constexpr (std::is_same_v<Format, JamFormat>) return "Jam";
    return "Fido";
  }
};

TYPED_TEST_SUITE(MessageBaseTypesTest, Formats, FormatNames);

TYPED_TEST(MessageBaseTypesTest, OpeningToReadMakesNothingAndOpeningToPostMakesTheBase) {
  const std::unique_ptr<MessageBase> base = TypeParam::Create(this->env());
  base->SetBasePath(TypeParam::BasePath(this->directory_));
  EXPECT_EQ(base->KindName(), TypeParam::kKind);
  EXPECT_EQ(base->HasBase(), !TypeParam::kHasBaseOfItsOwn);
  EXPECT_EQ(base->OpenToRead(), TypeParam::kHasBaseOfItsOwn ? dos::kFileNotFound : 0);
  base->CloseBase();
  EXPECT_TRUE(this->Snapshot().empty());  // a reader made nothing

  ASSERT_EQ(base->OpenToPost(), 0);
  ASSERT_EQ(this->Post(*base, "Sysop"), 0);
  base->CloseBase();
  EXPECT_TRUE(base->HasBase());
  // The files a save writes are the base's files: a dry run asks whether it may write them.
  for (const std::string& path : base->FilesASaveWrites()) {
    EXPECT_TRUE(kvot::FileExists(this->tree_.files(), path) ||
                DirectoryExists(this->tree_.files(), path))
        << path;
  }
  EXPECT_EQ(base->OpenToRead(), 0);
  EXPECT_EQ(this->Walk(*base, 1).size(), 1u);
}

TYPED_TEST(MessageBaseTypesTest, APostingToAMissingDirectoryKeepsTheStatusOfItsFirstFile) {
  const std::unique_ptr<MessageBase> base = TypeParam::Create(this->env());
  const std::string missing = this->tree_.File("NONE");
  base->SetBasePath(TypeParam::BasePath(missing));
  EXPECT_TRUE(base->LastFailure().ok()) << "nothing failed yet";
  std::uint16_t error = base->OpenToPost();
  // Fido has no base to make: its save is the first step that fails.
  if (error == 0) error = this->Post(*base, "Sysop");
  EXPECT_EQ(error, dos::kPathNotFound);
  const Status& failure = base->LastFailure();
  EXPECT_EQ(failure, error);
  EXPECT_TRUE(failure.names_file());
  EXPECT_EQ(failure.os_error(), ENOENT);
  EXPECT_EQ(failure.host_path().rfind(missing + "/", 0), 0u) << failure.host_path();
  EXPECT_EQ(failure.Reason(), "No such file or directory");
  EXPECT_TRUE(this->Snapshot().empty());
}

TYPED_TEST(MessageBaseTypesTest, AFailedSaveLeavesTheBaseAsItWas) {
  for (const FailurePoint& point : TypeParam::FailurePoints()) {
    SCOPED_TRACE(point.row);
    this->StartAnotherBase();
    auto base = this->Open();
    ASSERT_EQ(this->Post(*base, "Sysop"), 0);
    const std::int32_t first = base->GetMsgNumber();
    const Files before = this->Snapshot();
    int writes = 0;
    {
      this->tree_.files().SetWriteFault([&](const std::string& host_path, std::uint64_t,
                                            std::size_t size, std::size_t* before_failure) {
        const std::string name = host_path.substr(host_path.find_last_of('/') + 1);
        const bool target = *point.file == '\0' ? before.count(name) == 0
                                                : NamesEqualIgnoringCase(name, point.file);
        if (!target || ++writes != point.write) return 0;
        *before_failure = size / 2;  // part of the write reaches the disk before it fills up
        return ENOSPC;
      });
      EXPECT_EQ(this->Post(*base, "Sysop", point.text_size), point.result);
      this->tree_.files().SetWriteFault(nullptr);
    }
    // The base keeps the Status of the step that failed: the write names its file; a refusal
    // of the type's own names none.
    const Status& failure = base->LastFailure();
    EXPECT_EQ(failure, point.result);
    EXPECT_EQ(failure.names_file(), point.result == dos::kDiskWriteError);
    if (failure.names_file() && *point.file != '\0') {
      const std::string& host = failure.host_path();
      EXPECT_TRUE(NamesEqualIgnoringCase(host.substr(host.find_last_of('/') + 1), point.file))
          << host;
    }
    EXPECT_GE(writes, point.write) << "the write never came";
    EXPECT_EQ(this->Snapshot(), before) << "every file byte for byte as before";
    EXPECT_TRUE(this->LocksAreFree()) << "a lock the save took is released at once";
    ASSERT_EQ(this->Post(*base, "Sysop"), 0);
    EXPECT_EQ(base->GetMsgNumber(), first + 1) << "the failed save used no number";
    EXPECT_EQ(this->Walk(*this->Open(), 1), (std::vector<std::int32_t>{first, first + 1}));
  }
}

TYPED_TEST(MessageBaseTypesTest, ABaseLockHeldElsewhereGivesFiveAndChangesNothing) {
  auto base = this->Open();
  ASSERT_EQ(this->Post(*base, "Sysop"), 0);
  const std::int32_t first = base->GetMsgNumber();
  if (TypeParam::Locks().empty()) {
    // A format without a base lock has nothing another node could hold: taken at once.
    EXPECT_TRUE(base->LockBase());
    EXPECT_TRUE(base->UnlockBase());
    EXPECT_TRUE(this->sleeper_.sleeps().empty());
    return;
  }
  const Files before = this->Snapshot();
  {
    const BaseLock lock = TypeParam::Locks().front();
    // Another node's handle of the file, holding the region.
    kvot::File other_node(this->tree_.files());
    ASSERT_EQ(other_node.OpenExisting(this->File(lock.file), kReadWriteDenyNone), 0);
    ASSERT_EQ(other_node.LockRegion(lock.offset, 1), 0);
    EXPECT_EQ(this->Post(*base, "Sysop"), 5);
    // Another node's lock is no failure of a file: its line says the base was kept locked.
    EXPECT_EQ(base->LastFailure(), 5);
    EXPECT_FALSE(base->LastFailure().names_file());
    EXPECT_EQ(this->sleeper_.sleeps(), std::vector<unsigned>(kRetryCount, kRetryDelay))
        << "150 attempts, 100 ms apart";
    EXPECT_EQ(this->Snapshot(), before);
  }
  ASSERT_EQ(this->Post(*base, "Sysop"), 0);
  EXPECT_EQ(base->GetMsgNumber(), first + 1);
}

TYPED_TEST(MessageBaseTypesTest, SeeksVisitTheMessagesInOrder) {
  auto base = this->Open();
  std::vector<std::int32_t> n;  // the numbers the three messages got
  for (const char* to : {"One", "Two", "Three"}) {
    ASSERT_EQ(this->Post(*base, to), 0);
    n.push_back(base->GetMsgNumber());
  }
  EXPECT_EQ(n[1], n[0] + 1);
  EXPECT_EQ(n[2], n[0] + 2);
  auto reader = this->Open();
  EXPECT_EQ(this->Walk(*reader, n[0]), n);
  EXPECT_EQ(this->Walk(*reader, n[1]), (std::vector<std::int32_t>{n[1], n[2]}));
  EXPECT_EQ(this->Walk(*reader, n[2] + 1), (std::vector<std::int32_t>{}));

  reader->SeekFrom(n[2]);
  reader->SeekPrevious();
  ASSERT_TRUE(reader->SeekFound());
  reader->LoadHeader();
  EXPECT_EQ(reader->GetMsgNumber(), n[1]);
  EXPECT_EQ(reader->GetToName(), "Two");
  reader->SeekPrevious();
  reader->SeekPrevious();
  EXPECT_FALSE(reader->SeekFound()) << "nothing before the first message";
}

TYPED_TEST(MessageBaseTypesTest, TheReadersWalkVisitsWhatTheSeeksVisit) {
  auto base = this->Open();
  std::vector<std::int32_t> n;
  for (const char* to : {"One", "Two", "Three", "Four"}) {
    ASSERT_EQ(this->Post(*base, to), 0);
    n.push_back(base->GetMsgNumber());
  }
  auto reader = this->Open();
  const auto walk = [&](std::uint32_t first, std::size_t at_most) {
    std::vector<std::int32_t> numbers;
    ForEachMessage(*reader, first, [&](MessageBase& message) {
      EXPECT_EQ(message.LoadedDamage(), MessageDamage::kNone);
      numbers.push_back(message.GetMsgNumber());
      return numbers.size() < at_most;
    });
    return numbers;
  };
  EXPECT_EQ(walk(1, 10), n);
  EXPECT_EQ(walk(0, 10), n);
  EXPECT_EQ(walk(static_cast<std::uint32_t>(n[2]), 10), (std::vector<std::int32_t>{n[2], n[3]}));
  EXPECT_EQ(walk(static_cast<std::uint32_t>(n[3]) + 1, 10), std::vector<std::int32_t>{});
  EXPECT_EQ(walk(1, 2), (std::vector<std::int32_t>{n[0], n[1]})) << "the visitor ends the walk";
  EXPECT_EQ(this->Walk(*reader, 1), n);
}

TYPED_TEST(MessageBaseTypesTest, FindToMatchesEitherNameWithoutCaseAndSkipsReceivedMessages) {
  auto base = this->Open();
  const struct {
    const char* to;
    bool received;
  } messages[] = {{"Bob Baker", false},
                  {"Alice", false},
                  {"bob baker", true},
                  {"BOB BAKER", false},
                  {"Carol", false}};
  std::vector<std::int32_t> n;
  for (const auto& message : messages) {
    ASSERT_EQ(this->Post(*base, message.to, 10, message.received), 0);
    n.push_back(base->GetMsgNumber());
  }
  auto reader = this->Open();
  const auto find = [&reader](const std::string& name, const std::string& alias) {
    std::vector<std::int32_t> numbers;
    for (reader->FindToFirst(name, alias); reader->FindToFound() && numbers.size() < 100;
         reader->FindToNext()) {
      reader->LoadHeader();
      numbers.push_back(reader->GetMsgNumber());
    }
    return numbers;
  };
  EXPECT_EQ(find("Bob Baker", ""), (std::vector<std::int32_t>{n[0], n[3]}));
  EXPECT_EQ(find("Nobody", "carol"), (std::vector<std::int32_t>{n[4]}));
  EXPECT_EQ(find("alice", "Carol"), (std::vector<std::int32_t>{n[1], n[4]}));
  EXPECT_EQ(find("Nobody", ""), (std::vector<std::int32_t>{}));
}

TYPED_TEST(MessageBaseTypesTest, LastReadGrowsToHoldTheUser) {
  auto base = this->Open();
  EXPECT_EQ(base->GetLastRead(3), 0) << "nothing stored yet";
  base->SetLastRead(3, 17);
  EXPECT_EQ(base->GetLastRead(3), 17);
  EXPECT_EQ(base->GetLastRead(2), 0) << "users before are filled in with 0";
  EXPECT_EQ(base->GetLastRead(4), 0) << "users after have no record";
  base->SetLastRead(1, 9);
  base->SetLastRead(3, 20);
  auto other = this->Open();
  EXPECT_EQ(other->GetLastRead(1), 9);
  EXPECT_EQ(other->GetLastRead(3), 20);
  EXPECT_EQ(other->GetLastRead(0), 0);
}

}  // namespace
}  // namespace kvot::msg
