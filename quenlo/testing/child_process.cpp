#include "testing/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "testing/file_text.hpp"

namespace quenlo::testing {

ChildProcess::ChildProcess(const std::string& path, Output output, long openFileLimit)
    : out_(std::tmpfile()), err_(std::tmpfile()) {
  int stdoutFd = fileno(out_);
  int pipeEnds[2] = {-1, -1};
  if (output == Output::kPipe && pipe2(pipeEnds, O_CLOEXEC) == 0) {
    pipeReadEnd_ = pipeEnds[0];
    stdoutFd = pipeEnds[1];
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(stdoutFd, STDOUT_FILENO);
    dup2(fileno(err_), STDERR_FILENO);
    if (openFileLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(openFileLimit), static_cast<rlim_t>(openFileLimit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pipeEnds[1] >= 0) {
    close(pipeEnds[1]);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::fclose(out_);
  std::fclose(err_);
  if (pipeReadEnd_ >= 0) {
    close(pipeReadEnd_);
  }
}

void ChildProcess::Signal(int sig) const { kill(pid_, sig); }

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    auto r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= until) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (Stdout().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quenlo::testing
