/*
 * Builds door, question and BBS records with recognisable filler, lays them out as files, and
 * reads the files back as records. Constructing a tree makes the directories and the
 * configuration. The test then fills the public vectors, and nothing it puts there reaches the
 * file system until Write(). The readers go back to the files and leave the vectors alone, so a
 * test can compare the two. The BbsSoftware value in `config` decides the record size, the flag
 * offsets and the form of the name checksum, so it has to be settled before the first AddBbsUser.
 */
#include "bbs_tree.h"

#include <utility>

#include "platform/calendar.h"
#include "platform/clock.h"

namespace kvot::testing {
namespace {

// Byte i of a patterned record; never 0 for the positions a test looks at.
std::uint8_t Pattern(std::size_t i, std::size_t salt) {
  // The remainder is 0 to 60, so the byte lies between 0x41 and 0x7D. Position 10 with salt 0
  // gives 70 % 61 = 9, hence 0x4A. As 7 and 61 share no factor, the sequence repeats after 61
  // bytes, and data shifted by a few bytes is noticed.
  return static_cast<std::uint8_t>(0x41 + (i * 7 + salt * 13) % 61);
}

template <class Record>
void FillPattern(Record& record, std::size_t salt) {
  auto bytes = record.bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = Pattern(i, salt);
}

template <class Record>
std::vector<Record> ReadRecords(FileSystem& files, const std::string& path) {
  return DecodeRecords<Record>(ReadBytes(files, path));
}

template <class Record>
std::vector<std::uint8_t> BbsRecord(const BbsUser& user, std::size_t salt) {
  Record record;
  // The pattern covers the whole record, so it has to come before the setters, which would
  // otherwise be overwritten.
  FillPattern(record, salt);
  record.SetName(user.name);
  for (int set = 0; set < 4; ++set) record.SetFlags(set, user.flags[static_cast<std::size_t>(set)]);
  return std::vector<std::uint8_t>(record.bytes().begin(), record.bytes().end());
}

}  // namespace

UserVoteRecord DoorUser(std::string_view name, std::initializer_list<int> voted_on,
                        std::uint8_t deleted) {
  UserVoteRecord record;
  FillPattern(record, name.size());
  record.SetDeleted(deleted);
  record.SetUserName(name);
  // Pattern bytes are nonzero and would count as votes, so the positions are cleared before the
  // wanted ones are set. A vote on question 3 is stored as 0x13, a value of its own, which shows
  // when a vote lands at the wrong position.
  for (int q = 1; q <= UserVoteRecord::kVotePositions; ++q) record.SetVote(q, 0);
  // The door's own nonzero values, which must move as they are.
  for (int q : voted_on) record.SetVote(q, static_cast<std::uint8_t>(0x10 + q));
  return record;
}

QuestionRecord Question(std::string_view subject, std::uint8_t mandatory, std::uint8_t deleted) {
  SystemClock clock;
  return Question(subject, clock, mandatory, deleted);
}

QuestionRecord Question(std::string_view subject, Clock& clock, std::uint8_t mandatory,
                        std::uint8_t deleted) {
  QuestionRecord record;
  // The added 100 keeps the salt apart from the one a door user with a name of the same length
  // gets: length 5 gives 105 here and 5 there.
  FillPattern(record, subject.size() + 100);
  const LocalDateTime now = clock.Now();
  record.SetDeleted(deleted);
  record.SetStartDate(DaysSince1600({now.year, now.month, now.day}));
  record.SetMandatory(mandatory);
  // Two answers with 3 and 4 votes make a total of 7, which VotePercentage rounds to 43 and 57.
  // The answer slots after the second keep their pattern bytes.
  record.SetAnswerCount(2);
  record.SetCreatedBy("Carol King");
  record.SetSubject(subject);
  record.SetQuestionText(std::string(subject) + "?");
  record.SetAnswer(1, "Yes");
  record.SetAnswer(2, "No");
  record.SetVoteCount(1, 3);
  record.SetVoteCount(2, 4);
  return record;
}

BbsTree::BbsTree(std::uint16_t bbs_software)
    : config(ConfigRecord::NewConfiguration()), dir_(std::in_place), files_(&Disk()) {
  // root_ must be set before Lay, because File() builds the paths from it.
  root_ = dir_->path();
  Lay(bbs_software);
}

BbsTree::BbsTree(FileSystem& files, std::string root, std::uint16_t bbs_software)
    : config(ConfigRecord::NewConfiguration()), files_(&files), root_(std::move(root)) {
  MakeDirectories(files, root_);
  Lay(bbs_software);
}

void BbsTree::Lay(std::uint16_t bbs_software) {
  for (const char* directory : {"ra", "kvot", "logs"}) MakeDirectories(*files_, File(directory));
  config.SetBbsSoftware(bbs_software);
  config.Set(ConfigRecord::kUserFilesPath, File("ra/"));
  config.Set(ConfigRecord::kDataPath, File("kvot/"));
  config.Set(ConfigRecord::kMaintLogPath, LogPath());
  config.Set(ConfigRecord::kSysopName, "JOHN SYSOP");
  // Bit k - 1 is flag k, so 0x01 in set 0 is A1 and 0x80 in set 3 is D8.
  config.SetMandatoryFlags(0, 0x01);
  config.SetMandatoryFlags(3, 0x80);
  config.SetDaysToRun(365);
  config.SetOldQuestionFormat(0);
}

// Changes the configuration alone. The directories on the host keep their lower-case names, so the
// program under test has to find `ra` for `RA`, while this class goes on reading through host
// paths.
void BbsTree::UseDosDrivePaths() {
  config.Set(ConfigRecord::kUserFilesPath, "C:\\RA\\");
  config.Set(ConfigRecord::kDataPath, "C:\\KVOT\\");
  config.Set(ConfigRecord::kMaintLogPath, "C:\\LOGS\\ZTK.LOG");
}

void BbsTree::AddBbsUser(std::string_view name, std::array<std::uint8_t, 4> flags) {
  bbs_users.push_back({std::string(name), flags});
  // The checksum is fixed here, in the form of the version configured at this moment. A user
  // pushed straight into bbs_users gets no index record.
  index.push_back(NameCrc32(name, config.BbsSoftware()));
}

std::size_t BbsTree::BbsRecordSize() const {
  // A value other than 1 is treated as 2.0.
  return config.BbsSoftware() == kRemoteAccess111 ? Ra111UserRecord::kSize : Ra200UserRecord::kSize;
}

std::vector<std::uint8_t> BbsTree::BbsUserBytes(std::size_t i) const {
  return config.BbsSoftware() == kRemoteAccess111 ? BbsRecord<Ra111UserRecord>(bbs_users[i], i)
                                                  : BbsRecord<Ra200UserRecord>(bbs_users[i], i);
}

std::array<std::uint8_t, 4> BbsTree::FlagsOf(const std::vector<std::uint8_t>& record) const {
  // Where Remote Access keeps the four flag sets.
  const std::size_t offset = config.BbsSoftware() == kRemoteAccess111 ? 118 : 434;
  return {record.at(offset), record.at(offset + 1), record.at(offset + 2), record.at(offset + 3)};
}

void BbsTree::Write() const {
  WriteBytes(*files_, ConfigPath(),
             std::vector<std::uint8_t>(config.bytes().begin(), config.bytes().end()));
  WriteBytes(*files_, UserVotePath(), EncodeRecords(door_users));
  WriteBytes(*files_, QuestionPath(), EncodeRecords(questions));
  std::vector<std::uint8_t> users;
  for (std::size_t i = 0; i < bbs_users.size(); ++i) {
    const std::vector<std::uint8_t> record = BbsUserBytes(i);
    users.insert(users.end(), record.begin(), record.end());
  }
  WriteBytes(*files_, UsersPath(), users);
  std::vector<UserIndexRecord> index_records;
  for (std::uint32_t crc : index) {
    UserIndexRecord record;
    record.SetNameCrc(crc);
    // The inverted checksum differs from NameCrc in every bit, so code that reads the wrong field
    // finds no match.
    record.SetHandleCrc(~crc);
    index_records.push_back(record);
  }
  WriteBytes(*files_, UserIndexPath(), EncodeRecords(index_records));
}

std::vector<UserVoteRecord> BbsTree::ReadDoorUsers() const {
  return ReadRecords<UserVoteRecord>(*files_, UserVotePath());
}

std::vector<QuestionRecord> BbsTree::ReadQuestions() const {
  return ReadRecords<QuestionRecord>(*files_, QuestionPath());
}

std::vector<std::vector<std::uint8_t>> BbsTree::ReadBbsUsers() const {
  const std::vector<std::uint8_t> bytes = ReadBytes(*files_, UsersPath());
  const std::size_t size = BbsRecordSize();
  std::vector<std::vector<std::uint8_t>> records;
  // Stops at a partial record: 2500 bytes of 2.0 records give those at 0 and 1014, since the next
  // would end at 3042.
  for (std::size_t start = 0; start + size <= bytes.size(); start += size) {
    records.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                         bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
  }
  return records;
}

std::vector<std::string> BbsTree::LogLines() const {
  return SplitLines(ReadText(*files_, LogPath()));
}

// Deleted records are listed too.
std::vector<std::string> NamesOf(const std::vector<UserVoteRecord>& users) {
  std::vector<std::string> names;
  for (const UserVoteRecord& user : users) names.push_back(user.UserName());
  return names;
}

}  // namespace kvot::testing
