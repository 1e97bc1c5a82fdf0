#pragma once
// Runs a test body as an unprivileged user (nobody, 65534) when the tests run
// as root, so that file permissions apply and permission tests run in CI at
// all. The body runs in a forked child and hands back its result as the
// exit code: keep it to plain system calls and the objects it was given.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvath::test {

inline constexpr uid_t kNobody = 65534;

// The body's exit code; 99 when the user could not be changed, 98 when the
// child did not exit normally.
template <typename Body>
int RunUnprivileged(Body body) {
  if (::geteuid() != 0) return body();
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(99);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace korvath::test
