#pragma once
// Core dumps, off in both programs from their first line: a dump holds whatever the
// process held (the client's password and digest, the server's keys and sessions) and
// may land where others read it. Header only, so that the server, which links none
// of the engine layer, shares it.

#include <sys/prctl.h>
#include <sys/resource.h>

namespace meridian {

class CoreDumps {
 public:
  // No core file (the soft limit 0, the hard one kept, so they can come back) and the
  // process not dumpable: nothing of its memory goes to a dump, even through a pipe
  // handler, and no other process of the same user may trace it or read its memory.
  static CoreDumps disable() {
    CoreDumps before;
    getrlimit(RLIMIT_CORE, &before.limit_);
    before.dumpable_ = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    rlimit none = before.limit_;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return before;
  }

  // Puts back what disable() found, for debugging (--allow-core-dumps).
  void allow() const {
    setrlimit(RLIMIT_CORE, &limit_);
    if (dumpable_ > 0) prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }

 private:
  CoreDumps() = default;
  rlimit limit_{};
  int dumpable_ = 1;
};

}  // namespace meridian
