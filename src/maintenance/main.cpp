// ztk: the nightly maintenance utility of the voting door.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "maintenance/maintenance_run.h"
#include "maintenance/run_context.h"
#include "platform/ansi_renderer.h"
#include "platform/break_key.h"
#include "platform/program_options.h"
#include "platform/screen.h"

namespace {

constexpr const char* kUsage =
    "Usage: ztk [CONFIG]\n"
    "Nightly maintenance of The Votaris voting door.\n"
    "\n"
    "CONFIG is the configuration file (default: KVOT.CFG in the current directory).\n"
    "DOS drive paths in the configuration are mapped through KVOT_DRIVES, for example\n"
    "KVOT_DRIVES='C=/srv/bbs/c;D=/mnt/dos'.\n"
    "\n"
    "Exit codes: 0 complete, 1 no configuration file, 2 wrong configuration version,\n"
    "3 file lock timeout, 4 USERS.BBS not found, 5 KVOT1.DAT not found,\n"
    "6 KVOT2.DAT not found, 255 interrupted; any other code is a DOS or run-time error\n"
    "number, explained in the maintenance log.\n";

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that a break in the first moments ends the run through the exit handler.
  kvot::InstallBreakHandler();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const auto code = kvot::AnswerStandardOptions(arguments, kUsage,
                                                    "ztk (The Votaris Maintenance Utility) 1.10\n"))
    return *code;

  kvot::Screen screen;
  std::unique_ptr<kvot::AnsiRenderer> renderer;
  if (::isatty(STDOUT_FILENO)) {
    renderer = std::make_unique<kvot::AnsiRenderer>(STDOUT_FILENO);
    screen.SetRenderer(renderer.get());
  }
  kvot::RunContext run(screen);
  if (renderer) run.set_before_standard_output([&] { renderer->Finish(screen); });

  const int code = kvot::RunMaintenance(run, arguments);
  if (renderer) renderer->Finish(screen);
  return code;
}
