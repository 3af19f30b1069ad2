/*
 * Imitates the programs that compete for the data files, with process-owned fcntl locks and
 * positioned reads and writes. A door node picks random actions until its deadline; each locks the
 * records of the files it needs, reads their state again under the lock, writes, journals and
 * unlocks. The BBS loop does the same for one record at a time. A door's lock region is computed
 * from a record count, so the count obtained when locking must be handed back when unlocking.
 * Processes, not threads, own these locks, so contenders have to run in separate children, which
 * StartChild and WaitChild provide.
 */
#include "door_node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>
#include <vector>

#include "platform/coding.h"
#include "shared/door_files.h"
#include "shared/locked_file.h"

namespace kvot::testing {
namespace {

using Clock = std::chrono::steady_clock;

// F_SETLK returns at once instead of waiting, so false means that another process holds a
// conflicting lock or that the call failed otherwise. To fcntl a length of 0 means "to the end of
// the file, however far it grows", so callers must not pass an empty region.
bool ClassicLock(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// The deadline is tested only after a failed attempt, so even a patience of 0 gets one try, and
// the last sleep can overrun the limit slightly.
bool LockWithPatience(int fd, std::uint64_t offset, std::uint64_t length,
                      std::chrono::milliseconds patience) {
  const auto give_up = Clock::now() + patience;
  while (!ClassicTryLock(fd, offset, length)) {
    if (Clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The division drops an incomplete record at the end: 250 bytes with records of 100 give 2.
// `record_size` must not be 0.
std::uint32_t RecordsIn(int fd, std::uint16_t record_size) {
  struct stat st {};
  ::fstat(fd, &st);
  return static_cast<std::uint32_t>(st.st_size / record_size);
}

template <class Record>
std::vector<Record> ReadRecords(int fd, std::uint32_t count) {
  std::vector<Record> records(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ::pread(fd, records[i].bytes().data(), Record::kSize,
            static_cast<off_t>(i) * static_cast<off_t>(Record::kSize));
  }
  return records;
}

// `index` is 0-based. An index equal to the current record count appends, because pwrite past the
// end extends the file; AddUser and AddQuestion rely on this.
template <class Record>
void WriteRecord(int fd, std::uint32_t index, const Record& record) {
  ::pwrite(fd, record.bytes().data(), Record::kSize,
           static_cast<off_t>(index) * static_cast<off_t>(Record::kSize));
}

// Text and newline go out in a single write on a descriptor opened with O_APPEND, so the line
// lands at the journal's current end.
void Note(int journal, const std::string& line) {
  const std::string text = line + "\n";
  ::write(journal, text.data(), text.size());
}

void Pause(std::mt19937& random) {
  std::this_thread::sleep_for(std::chrono::microseconds(1000 + random() % 5000));
}

class DoorNode {
 public:
  // The data files are opened without O_CREAT and so must exist already, while the journal is
  // created or continued. A fixed seed repeats the sequence of random numbers, though not the
  // timing between processes.
  explicit DoorNode(const DoorNodeOptions& options)
      : options_(options),
        random_(options.seed),
        users_(::open((options.data_dir + "/KVOT1.DAT").c_str(), O_RDWR | O_CLOEXEC)),
        questions_(::open((options.data_dir + "/KVOT2.DAT").c_str(), O_RDWR | O_CLOEXEC)),
        journal_(::open(options.journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
  }
  ~DoorNode() {
    ::close(users_);
    ::close(questions_);
    ::close(journal_);
  }

  void Run() {
    // The deadline is looked at only between actions, so one that has begun still finishes,
    // including its wait for locks.
    while (Clock::now() < options_.until) {
      // Of the 20 values, 0-13 vote, 14-16 add a user, 17 adds a running question and 18-19 add an
      // expired one: 70, 15, 5 and 10 percent.
      const unsigned action = random_() % 20;
      if (action < 14) {
        Vote();
      } else if (action < 17) {
        AddUser();
      } else {
        AddQuestion(action == 17 ? options_.today : options_.long_ago);
      }
      Pause(random_);
    }
  }

 private:
  static constexpr auto kPatience = std::chrono::milliseconds(4000);

  // Locks all records of a file, or notes in the journal that the door gave up.
  bool Lock(int fd, std::uint16_t record_size, std::uint32_t* count) {
    // After a failure nothing is held for this file, so the caller returns without unlocking it;
    // after success it must keep `*count` for the unlock.
    if (DoorLockRecords(fd, record_size, count, kPatience)) return true;
    Note(journal_, "T");
    return false;
  }

  // Holds KVOT2.DAT and then wants KVOT1.DAT, as the door does when a caller votes.
  void Vote() {
    // Vote is the one action that holds two locks. Since Lock gives up after kPatience, a program
    // taking the files in the opposite order can delay a vote but not hang it.
    std::uint32_t question_lock = 0;
    if (!Lock(questions_, QuestionRecord::kSize, &question_lock)) return;
    std::uint32_t user_lock = 0;
    // The first lock has to be released here, or this process would keep the questions locked
    // against the others after giving up.
    if (!Lock(users_, UserVoteRecord::kSize, &user_lock)) {
      DoorUnlockRecords(questions_, QuestionRecord::kSize, question_lock);
      return;
    }
    // The counts come from the files again, not from the locks, because a file may have grown
    // while this node waited.
    std::vector<QuestionRecord> questions =
        ReadRecords<QuestionRecord>(questions_, RecordsIn(questions_, QuestionRecord::kSize));
    std::vector<UserVoteRecord> users =
        ReadRecords<UserVoteRecord>(users_, RecordsIn(users_, UserVoteRecord::kSize));
    const std::size_t live = std::min<std::size_t>(questions.size(), 30);
    for (int tries = 0; tries < 4 && live > 0 && !users.empty(); ++tries) {
      const std::size_t q = random_() % live;
      const std::size_t u = random_() % users.size();
      QuestionRecord& question = questions[q];
      UserVoteRecord& user = users[u];
      const int position = static_cast<int>(q + 1);
      // A pair that cannot take a vote costs one of the four tries, and the action may end with no
      // vote. The check of the answer count also keeps the modulo below from dividing by 0.
      if (question.Deleted() != 0 || user.Deleted() != 0 || user.Vote(position) != 0 ||
          question.AnswerCount() < 1 || question.AnswerCount() > 30) {
        continue;
      }
      const int answer = 1 + static_cast<int>(random_() % question.AnswerCount());
      user.SetVote(position, 1);
      question.SetVoteCount(answer, static_cast<std::int16_t>(question.VoteCount(answer) + 1));
      WriteRecord(users_, static_cast<std::uint32_t>(u), user);
      WriteRecord(questions_, static_cast<std::uint32_t>(q), question);
      Note(journal_,
           "V " + user.UserName() + "|" + question.Subject() + "|" + std::to_string(answer));
      break;
    }
    DoorUnlockRecords(users_, UserVoteRecord::kSize, user_lock);
    DoorUnlockRecords(questions_, QuestionRecord::kSize, question_lock);
  }

  void AddUser() {
    if (added_users_ >= options_.new_users) return;
    std::uint32_t lock = 0;
    if (!Lock(users_, UserVoteRecord::kSize, &lock)) return;
    const std::uint32_t count = RecordsIn(users_, UserVoteRecord::kSize);
    if (count < 900) {
      UserVoteRecord user;
      // The number rises only when a user is really added, so the names stay consecutive: node 2
      // writes "New 2-1", then "New 2-2", whatever attempts failed between them.
      const std::string name =
          "New " + std::to_string(options_.node) + "-" + std::to_string(++added_users_);
      user.SetUserName(name);
      WriteRecord(users_, count, user);
      Note(journal_, "U " + name);
    }
    DoorUnlockRecords(users_, UserVoteRecord::kSize, lock);
  }

  void AddQuestion(std::int32_t start) {
    std::uint32_t lock = 0;
    if (!Lock(questions_, QuestionRecord::kSize, &lock)) return;
    const std::uint32_t count = RecordsIn(questions_, QuestionRecord::kSize);
    // New questions stop at 26 records, which keeps those added here within the first 30 that Vote
    // chooses from.
    if (count < 26) {
      QuestionRecord question;
      char subject[21];
      std::snprintf(subject, sizeof subject, "Q%d-%03d", options_.node, ++added_questions_);
      question.SetStartDate(start);
      question.SetAnswerCount(3);
      question.SetCreatedBy("Door " + std::to_string(options_.node));
      question.SetSubject(subject);
      question.SetQuestionText(std::string("What about ") + subject + "?");
      for (int k = 1; k <= 3; ++k) question.SetAnswer(k, "Answer " + std::to_string(k));
      WriteRecord(questions_, count, question);
      Note(journal_, std::string("Q ") + subject);
    }
    DoorUnlockRecords(questions_, QuestionRecord::kSize, lock);
  }

  const DoorNodeOptions& options_;
  std::mt19937 random_;
  int users_;
  int questions_;
  int journal_;
  int added_users_ = 0;
  int added_questions_ = 0;
};

}  // namespace

bool ClassicTryLock(int fd, std::uint64_t offset, std::uint64_t length) {
  return ClassicLock(fd, F_WRLCK, offset, length);
}

void ClassicUnlock(int fd, std::uint64_t offset, std::uint64_t length) {
  ClassicLock(fd, F_UNLCK, offset, length);
}

bool DoorLockRecords(int fd, std::uint16_t record_size, std::uint32_t* count,
                     std::chrono::milliseconds patience) {
  *count = RecordsIn(fd, record_size);
  const LockRegion region = RecordLockRegion(1, *count, record_size);
  // An empty region counts as locked without calling fcntl, which would take length 0 as
  // everything up to the end of the file and beyond.
  if (region.length == 0) return true;
  return LockWithPatience(fd, region.offset, region.length, patience);
}

// The region is rebuilt from the caller's count and not from the file, which may have gained a
// record under the lock, as in AddUser.
void DoorUnlockRecords(int fd, std::uint16_t record_size, std::uint32_t count) {
  const LockRegion region = RecordLockRegion(1, count, record_size);
  if (region.length != 0) ClassicUnlock(fd, region.offset, region.length);
}

void RunDoorNode(const DoorNodeOptions& options) { DoorNode(options).Run(); }

void RunBbsNode(const BbsNodeOptions& options) {
  const int users = ::open(options.users_path.c_str(), O_RDWR | O_CLOEXEC);
  const int journal =
      ::open(options.journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  std::mt19937 random(options.seed);
  std::vector<std::uint8_t> record(options.record_size);
  while (Clock::now() < options.until) {
    const std::uint32_t records = RecordsIn(users, options.record_size);
    if (records == 0) break;
    const std::uint32_t r = random() % records;
    std::uint64_t offset = static_cast<std::uint64_t>(r) * options.record_size;
    std::uint64_t length = options.record_size;
    if (random() % 2 == 0) {
      // `r` counts from 0 but the rule's start record from 1, so r = 0 asks for record 1. Only the
      // locked region differs between the two styles; the bytes read and written below are the
      // same.
      const LockRegion region = RecordLockRegion(r + 1, 1, options.record_size);
      offset = region.offset;
      length = region.length;
    }
    if (LockWithPatience(users, offset, length, std::chrono::milliseconds(4000))) {
      const off_t at = static_cast<off_t>(r) * options.record_size;
      ::pread(users, record.data(), record.size(), at);
      // Reading, raising and writing happen under one lock, so no process that respects it can
      // slip in between. The four counter bytes must lie within the record.
      const std::uint32_t counter = DecodeFixed32(&record[options.counter_offset]) + 1;
      EncodeFixed32(&record[options.counter_offset], counter);
      ::pwrite(users, record.data(), record.size(), at);
      Note(journal, "B " + std::to_string(r) + " " + std::to_string(counter));
      ClassicUnlock(users, offset, length);
    }
    Pause(random);
  }
  ::close(users);
  ::close(journal);
}

pid_t StartChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  // _exit ends the child without running the exit handlers or flushing the stdio buffers it
  // inherited from the test process. The parent gets -1 if fork fails.
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace kvot::testing
