#pragma once
// Helpers for the server's tests: an Outbox that keeps what it is given, and ways to
// pick messages out of it.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/protocol/messages.h"
#include "server/world/outbox.h"
#include "wire/text.h"

namespace meridian::server::testing {

inline std::string_view keywordOf(std::string_view message) { return text::keyword(message); }

// A monster report of the usual size, for the frame writer's tests and benchmark.
inline protocol::MonsterLong sampleMonster() {
  protocol::MonsterLong m;
  m.uid = 2'000'000'000'123;
  m.name = "Grey Wolf";
  m.latitude = 47.37712345;
  m.longitude = 8.54198765;
  m.hp = m.maxHp = 54;
  m.state = "wander";
  return m;
}

class RecordingOutbox : public Outbox {
 public:
  using Outbox::send;
  void send(SessionId session, const Message& message) override { sent[session].push_back(message->text()); }
  void close(SessionId session, std::string_view reason) override { closed[session] = std::string(reason); }
  void admit(SessionId session) override { admitted.insert(session); }

  std::vector<std::string>& of(SessionId session) { return sent[session]; }

  // Messages to `session` whose keyword is `keyword`, in order.
  std::vector<std::string> with(SessionId session, std::string_view keyword) {
    std::vector<std::string> out;
    for (const std::string& m : sent[session]) {
      if (keywordOf(m) == keyword) out.push_back(m);
    }
    return out;
  }
  std::vector<std::string> keywords(SessionId session) {
    std::vector<std::string> out;
    for (const std::string& m : sent[session]) out.emplace_back(keywordOf(m));
    return out;
  }
  void clear() { sent.clear(); }

  std::map<SessionId, std::vector<std::string>> sent;
  std::map<SessionId, std::string> closed;
  std::set<SessionId> admitted;
};

inline std::vector<std::string> lines(const std::string& message) { return text::splitLines(message); }

}  // namespace meridian::server::testing
