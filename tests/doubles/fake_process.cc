#include "doubles/fake_process.h"

#include "platform/process.h"

namespace {

class FakeShell final : public ShellRunner {
 public:
  void Run() override { shell(); }
  void (*shell)() = nullptr;
};

FakeShell fake;

}  // namespace

void ProcessSetCommandTail(const std::string& tail) {
  std::string program = "quotar", arguments = tail;
  char* argv[] = {program.data(), arguments.data(), nullptr};
  ProcessSetArguments(2, argv);
}

void ProcessFakeShell(void (*shell)()) {
  fake.shell = shell;
  // The fake is installed only with a function to call, so Run has no null case.
  ProcessInstallShell(shell ? &fake : nullptr);
}
