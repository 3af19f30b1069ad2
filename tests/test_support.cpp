/*
 * Gives tests their surroundings: scratch directories, whole-file reads and writes, tree walks and
 * snapshots, child processes, and locks held by this or another process. The file helpers work on
 * a FileSystem handed to them, and the overloads without one pass Disk(), the real one. Child
 * processes are forked here and set up by ExecChild; their output is collected by Drain, which
 * also closes the descriptor it reads. Objects that change something outside themselves, such as a
 * directory, a variable or a child, undo it in their destructors.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/real_file_system.h"

namespace kvot::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as not set.
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/kvot-test-XXXXXX";
  // mkdtemp writes the name it chose over the X characters, so it needs a writable buffer that
  // ends in a zero byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Files a test made read-only must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // A directory gets its owner bits before the iterator steps into it, so one that a test had
    // closed can still be opened and emptied.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

namespace {

// Calls `visit` with the path and the facts of each name in `directory` (links not followed).
void ForEachName(FileSystem& files, const std::string& directory,
                 const std::function<void(const std::string&, const NameFacts&)>& visit) {
  // The names are all listed before the first visit, so a visitor may delete what it is shown.
  std::vector<DirectoryEntry> entries;
  if (files.List(directory, &entries) != 0) return;
  for (const DirectoryEntry& entry : entries) {
    const std::string path = directory + "/" + entry.name;
    NameFacts facts;
    if (files.Facts(path, false, &facts) == 0) visit(path, facts);
  }
}

}  // namespace

// Visits a directory before its contents. Links are not followed, so a link back to a parent
// cannot make the walk endless.
void WalkTree(FileSystem& files, const std::string& directory,
              const std::function<void(const std::string&, const NameFacts&)>& visit) {
  ForEachName(files, directory, [&](const std::string& path, const NameFacts& facts) {
    visit(path, facts);
    if (facts.kind == NameFacts::Kind::kDirectory) WalkTree(files, path, visit);
  });
}

// Empties `directory` but leaves it in place. Each subdirectory is emptied before it is removed,
// and a link is removed itself, not what it leads to.
void RemoveBelow(FileSystem& files, const std::string& directory) {
  ForEachName(files, directory, [&](const std::string& path, const NameFacts& facts) {
    if (facts.kind == NameFacts::Kind::kDirectory) {
      RemoveBelow(files, path);
      files.RemoveDirectory(path);
    } else {
      files.Remove(path);
    }
  });
}

FileSnapshot SnapshotFiles(FileSystem& files, const std::string& root) {
  FileSnapshot snapshot;
  WalkTree(files, root, [&](const std::string& path, const NameFacts& name) {
    // A link to an ordinary file counts as the file it leads to.
    NameFacts facts = name;
    // Following the link replaces the facts with those of its target. A link that leads nowhere is
    // left out, and one to a directory is neither recorded nor walked into.
    if (name.kind == NameFacts::Kind::kSymbolicLink && files.Facts(path, true, &facts) != 0) return;
    if (facts.kind == NameFacts::Kind::kRegular) {
      snapshot[path] = {ReadBytes(files, path), facts.modified_nanoseconds};
    }
  });
  return snapshot;
}

// A file that cannot be opened gives no bytes, just as an empty one does; a test that must tell
// them apart needs PathExists as well.
std::vector<std::uint8_t> ReadBytes(FileSystem& files, const std::string& path) {
  std::unique_ptr<OpenFile> file;
  std::vector<std::uint8_t> bytes;
  if (files.Open(path, {.access = OpenRequest::Access::kRead}, &file) != 0) return bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    std::size_t got = 0;
    // A read error ends the loop like the end of the file does, and the bytes read so far are
    // returned.
    if (file->ReadAt(bytes.size(), buffer, sizeof buffer, &got) != 0 || got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

void WriteBytes(FileSystem& files, const std::string& path,
                const std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<OpenFile> file;
  const OpenRequest request{
      .access = OpenRequest::Access::kWrite, .create = true, .truncate = true, .mode = 0666};
  if (files.Open(path, request, &file) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
  std::size_t written = 0;
  // A short write counts as a failure too, so a test never goes on with half of its input.
  if (file->WriteAt(0, bytes.data(), bytes.size(), &written) != 0 || written != bytes.size()) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string ReadText(FileSystem& files, const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(files, path);
  return std::string(bytes.begin(), bytes.end());
}

bool PathExists(FileSystem& files, const std::string& path) {
  NameFacts facts;
  return files.Facts(path, true, &facts) == 0;
}

// Returns 0 for a name that is not there as well as for a file without permission bits.
std::uint32_t PermissionsOf(FileSystem& files, const std::string& path) {
  NameFacts facts;
  return files.Facts(path, true, &facts) == 0 ? facts.mode & 0777 : 0;
}

// Makes each parent in turn: "/a/b" gives "/a", then "/a/b". The empty names before a leading
// slash and after a trailing one make nothing. Results are ignored, so directories that exist
// already are no obstacle, and neither is a failure reported.
void MakeDirectories(FileSystem& files, const std::string& path) {
  std::string made;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash == std::string::npos ? slash : slash - start);
    made += (start == 0 ? "" : "/") + name;
    if (!made.empty() && !name.empty()) files.MakeDirectory(made, 0777);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
}

HeldLock::HeldLock(FileSystem& files, const std::string& path, std::uint64_t offset,
                   std::uint64_t length) {
  // On failure nothing is thrown; locked_ is set only by the attempt to lock below.
  if (files.Open(path, {.access = OpenRequest::Access::kReadWrite}, &file_) != 0) return;
  locked_ = file_->Lock(offset, length == kThroughEndOfFile ? 0 : length, true) == 0;
}

void HeldLock::Release() {
  // There is no separate unlock: giving up the open file gives up the lock.
  file_.reset();
  locked_ = false;
}

FileSnapshot SnapshotFiles(const std::string& root) { return SnapshotFiles(Disk(), root); }
std::vector<std::uint8_t> ReadBytes(const std::string& path) { return ReadBytes(Disk(), path); }
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteBytes(Disk(), path, bytes);
}
std::string ReadText(const std::string& path) { return ReadText(Disk(), path); }
bool PathExists(const std::string& path) { return PathExists(Disk(), path); }
std::uint32_t PermissionsOf(const std::string& path) { return PermissionsOf(Disk(), path); }

// A newline ends a line rather than starting another: "a\nb\n" gives two lines, "a\n\nb" three
// with an empty one between, and empty text none.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> FidoReportTexts(const std::string& directory) {
  std::vector<std::string> reports;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::vector<std::uint8_t> file = ReadBytes(entry.path().string());
    const std::string bytes(file.begin(), file.end());
    // The length 12 is spelled out so that the zero byte after the 11 letters and spaces is
    // compared too; a plain literal would stop before it.
    if (bytes.size() > 191 && bytes.starts_with(std::string("The Votaris\0", 12))) {
      // Takes the bytes from offset 190 up to, but without, the last one: a file of 200 bytes
      // gives the 9 bytes 190 to 198. The size check above keeps the length above 0.
      reports.push_back(bytes.substr(190, bytes.size() - 191));
    }
  }
  // A directory is listed in no fixed order, so the texts are sorted to let tests compare them.
  std::sort(reports.begin(), reports.end());
  return reports;
}

unsigned long RecordingSleeper::total() const {
  unsigned long sum = 0;
  for (unsigned s : sleeps_) sum += s;
  return sum;
}

// Built at the first call, so it is ready even for objects set up before main.
FileSystem& Disk() {
  static RealFileSystem disk;
  return disk;
}

Env& RealEnv() {
  static SystemClock clock;
  static SystemSleeper sleeper;
  static Env env{.files = Disk(), .clock = clock, .sleeper = sleeper};
  return env;
}

namespace {

// Reads until the end or an error and closes `fd`, so the caller must not use it again.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// In a child process: standard input from /dev/null, the environment and directory set, then
// `argv` in place of the child (126: no such directory, 127: no such program).
[[noreturn]] void ExecChild(const std::vector<std::string>& argv,
                            const std::vector<std::string>& extra_environment,
                            const std::string& working_directory) {
  const int null_fd = ::open("/dev/null", O_RDONLY);
  ::dup2(null_fd, STDIN_FILENO);
  if (!working_directory.empty() && ::chdir(working_directory.c_str()) != 0) ::_exit(126);
  for (const std::string& assignment : extra_environment) {
    // Split at the first equals sign, so a value may hold more of them: "A=b=c" sets A to "b=c".
    const std::size_t equals = assignment.find('=');
    ::setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
  }
  std::vector<char*> args;
  // execv wants pointers to non-const characters but does not change them. It searches no PATH, so
  // argv[0] has to be a path.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

}  // namespace

// Counts every byte except UTF-8 continuation bytes (binary 10xxxxxx): an e with an acute accent,
// C3 A9, counts once. Each code point is taken as one column, wide or combining ones included.
std::size_t Utf8Columns(std::string_view text) {
  std::size_t columns = 0;
  for (char byte : text) columns += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

std::string FindProgram(const std::string& name) {
  const ProcessResult found = RunProcess({"/bin/sh", "-c", "command -v " + name});
  if (found.exit_code != 0) return "";
  std::string path = found.standard_output;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extra_environment,
                           const std::string& working_directory) {
  // Standard output and error go to temporary files, so that a chatty child cannot block on a
  // full pipe while the parent waits.
  char out_name[] = "/tmp/kvot-out-XXXXXX";
  char err_name[] = "/tmp/kvot-err-XXXXXX";
  out_fd_ = ::mkstemp(out_name);
  err_fd_ = ::mkstemp(err_name);
  ::unlink(out_name);
  ::unlink(err_name);
  // The files have lost their names by now and last only as long as the descriptors, so nothing is
  // left in /tmp even if the test dies.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out_fd_, STDOUT_FILENO);
    ::dup2(err_fd_, STDERR_FILENO);
    ExecChild(argv, extra_environment, working_directory);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child and closes both output descriptors. After an earlier Wait pid_ is -1
    // and there is nothing to do.
    Wait();
  }
}

void ChildProcess::Signal(int signal_number) {
  // The check matters: kill with -1 would signal every process this one may signal.
  if (pid_ > 0) ::kill(pid_, signal_number);
}

// Waits until the child sleeps in a timed wait, by polling /proc, so a test can act at that moment
// without guessing a delay. Returns false if the child ends first or a minute passes.
bool ChildProcess::AwaitTimedWait() {
  if (pid_ <= 0) return false;
  const std::string proc = "/proc/" + std::to_string(pid_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat(proc + "/stat");
    std::string stat_line;
    if (!std::getline(stat, stat_line)) return false;
    // "pid (name) state ...": a zombie has ended.
    const std::size_t name_end = stat_line.rfind(')');
    // The search runs from the right because a program name may itself hold a closing bracket.
    if (name_end == std::string::npos || stat_line.compare(name_end + 1, 3, " Z ") == 0) {
      return false;
    }
    std::ifstream syscall(proc + "/syscall");
    long number = -1;
    // For a process that is not blocked, the file holds the word "running" instead of a number;
    // the extraction then fails and the loop polls again.
    if (syscall >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Works once: a second call finds pid_ at -1 and returns a result with nothing filled in.
ProcessResult ChildProcess::Wait() {
  ProcessResult result;
  if (pid_ <= 0) return result;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // The system may give the number to another process once the child is reaped, so it must not be
  // signalled or waited for again.
  pid_ = -1;
  // A death by signal is reported the way a shell does it: SIGKILL, 9, gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::lseek(out_fd_, 0, SEEK_SET);
  ::lseek(err_fd_, 0, SEEK_SET);
  // The child's descriptors share their file offset with these, so it stands after the child's
  // output and had to be set back to 0 before reading.
  result.standard_output = Drain(out_fd_);
  result.standard_error = Drain(err_fd_);
  return result;
}

ScopedEnvironment::ScopedEnvironment(const char* name, std::optional<std::string> value)
    : name_(name) {
  // Copied before the change, since the pointer from getenv may not survive setenv or unsetenv.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (old_) {
    ::setenv(name_, old_->c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

// The check runs in a forked child because root rights given up for good cannot be taken back.
// What it changes in memory is lost; only its exit code returns, which should lie in 0 to 254, as
// 255 stands for a failed change of user and comes back as -1.
int RunAsOrdinaryUser(const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The user goes last: once it is changed, the process may no longer change its groups.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(255);
    }
    ::_exit(check() & 0xFF);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

std::vector<std::string> AsOrdinaryUser(std::vector<std::string> argv) {
  if (::geteuid() != 0) return argv;
  const std::string nobody = std::to_string(kNobody);
  // The closing "--" ends the options of setpriv, so those in `argv` stay with the program being
  // run.
  std::vector<std::string> command = {"/usr/bin/setpriv", "--reuid=" + nobody, "--regid=" + nobody,
                                      "--clear-groups", "--"};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

void MakeOpenToEveryone(const std::string& root) {
  namespace fs = std::filesystem;
  // The iterator below does not visit the root itself.
  fs::permissions(root, fs::perms::all);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // Setting permissions follows links, which could change a file outside the tree.
    if (entry.is_symlink()) continue;
    fs::permissions(entry.path(), entry.is_directory()
                                      ? fs::perms::all
                                      : fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read | fs::perms::others_write);
  }
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extra_environment,
                         const std::string& working_directory) {
  return ChildProcess(argv, extra_environment, working_directory).Wait();
}

// Both outputs share one pipe, so their text arrives in the order it was written; all of it lands
// in standard_output.
ProcessResult RunIntoOnePipe(const std::vector<std::string>& argv,
                             const std::vector<std::string>& extra_environment) {
  ProcessResult result;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[1]);
    ExecChild(argv, extra_environment, "");
  }
  ::close(pipe_fds[1]);
  // Reading comes before waiting, or a child that filled the pipe would block forever. The parent
  // has closed its own writing end, without which the end of the pipe would never be seen.
  result.standard_output = Drain(pipe_fds[0]);  // until the child's end closes the pipe
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return result;
}

// Forks a child that takes the lock and reports over the `ready` pipe, so the constructor returns
// only when the outcome is known. With a negative `hold_ms` the child holds the lock until
// Release; otherwise it holds it for that many milliseconds, and Release does not shorten the
// time.
LockHolder::LockHolder(const std::string& path, std::uint64_t offset, std::uint64_t length,
                       int hold_ms) {
  int ready[2];
  int release[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(release) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    File holder(Disk());
    const bool locked = holder.OpenExisting(path, kReadWriteDenyNone) == dos::kOk &&
                        holder.LockRegion(offset, length) == dos::kOk;
    const char status = locked ? 'L' : 'F';
    if (::write(ready[1], &status, 1) != 1) ::_exit(2);
    if (hold_ms >= 0) {
      // 1500 ms become 1 s and 500000000 ns.
      const timespec pause{hold_ms / 1000, (hold_ms % 1000) * 1000000L};
      ::nanosleep(&pause, nullptr);
    } else {
      char ignored;
      // Nothing is ever written to this pipe; the read returns 0 when the parent's end closes, by
      // Release or by the parent's death. The child closed its own copy of that end first, or it
      // would wait for itself.
      while (::read(release[0], &ignored, 1) > 0) {
      }
    }
    holder.Close();
    ::_exit(locked ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_fd_ = release[1];
  char status = 0;
  // A child that dies before reporting closes the pipe, so the read gives 0 bytes and the lock
  // counts as not taken.
  locked_ = pid_ > 0 && ::read(ready[0], &status, 1) == 1 && status == 'L';
  ::close(ready[0]);
}

LockHolder::~LockHolder() { Wait(); }

void LockHolder::Release() {
  if (release_fd_ >= 0) ::close(release_fd_);
  release_fd_ = -1;
}

int LockHolder::Wait() {
  // Has to come before waitpid, or a child that holds its lock until released would never end.
  Release();
  if (pid_ <= 0) return -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // 0 if the child had the lock, 1 if it did not, 2 if it could not report, and -1 after a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kvot::testing
