#pragma once
// Runs a stretch of a test as an unprivileged user (nobody, 65534) when the
// tests run as root, so that file permissions apply and permission tests run
// in CI at all. Only the effective user and group change (for every thread
// of the process, as setxid does); the saved ones stay root, so the scope
// ends by switching back. No fork: a child of a threaded test process may
// hang on a lock another thread held at the fork.
#include <sys/types.h>
#include <unistd.h>

namespace korvath::test {

inline constexpr uid_t kNobody = 65534;

class AsUnprivilegedUser {
 public:
  AsUnprivilegedUser() {
    if (::geteuid() != 0) return;
    switched_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
  }
  ~AsUnprivilegedUser() {
    if (!switched_) return;
    [[maybe_unused]] const int user = ::seteuid(0);
    [[maybe_unused]] const int group = ::setegid(0);
  }
  AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
  AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

  // False when the tests run as root and the switch failed: permissions
  // would not apply, so the test must not judge by them.
  bool Ok() const { return switched_ || ::geteuid() != 0; }

 private:
  bool switched_ = false;
};

}  // namespace korvath::test
