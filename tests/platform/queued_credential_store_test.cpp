// The queued store hands its backend's work to a thread of its own: saving must not
// hold the game while the desktop asks the person about a keyring.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/credential_store.h"

namespace meridian {
namespace {

// What the backend was asked, in order; it outlives the store that owns the backend.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::optional<StoredCredential> entry;
  void add(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
  }
};

// An in-memory backend whose first save waits for a gate, as a keyring's dialog would.
class GatedStore final : public CredentialStore {
 public:
  GatedStore(std::shared_ptr<Journal> journal, std::shared_future<void> gate)
      : journal_(std::move(journal)), gate_(std::move(gate)) {}
  bool save(const StoredCredential& credential) override {
    // Far longer than any run takes; it only bounds a broken store's hang.
    if (gate_.wait_for(std::chrono::seconds(30)) != std::future_status::ready) journal_->add("gate never opened");
    journal_->add("save " + credential.userName);
    journal_->entry = credential;
    return true;
  }
  std::optional<StoredCredential> load() override {
    journal_->add("load");
    return journal_->entry;
  }
  void remove() override {
    journal_->add("remove");
    journal_->entry.reset();
  }

 private:
  std::shared_ptr<Journal> journal_;
  std::shared_future<void> gate_;
};

TEST(QueuedCredentialStore, SavesWithoutWaitingAndKeepsTheOrderAsked) {
  auto journal = std::make_shared<Journal>();
  std::promise<void> gate;
  {
    QueuedCredentialStore store(std::make_unique<GatedStore>(journal, gate.get_future().share()));
    // Taken at once, though the backend cannot finish it yet.
    EXPECT_TRUE(store.save({"alice", "a"}));
    store.remove();
    EXPECT_TRUE(store.save({"bob", "b"}));
    {
      std::lock_guard lock(journal->mutex);
      EXPECT_TRUE(journal->calls.empty());
    }
    gate.set_value();
    // A load sees everything asked before it.
    EXPECT_EQ(store.load(), (StoredCredential{"bob", "b"}));
    store.remove();
    EXPECT_TRUE(store.save({"carol", "c"}));
  }
  // What was queued when the store went was done first.
  EXPECT_EQ(journal->calls,
            (std::vector<std::string>{"save alice", "remove", "save bob", "load", "remove", "save carol"}));
  EXPECT_EQ(journal->entry, (StoredCredential{"carol", "c"}));
}

TEST(QueuedCredentialStore, ALoadOfAnEmptyStoreIsNone) {
  auto journal = std::make_shared<Journal>();
  std::promise<void> gate;
  gate.set_value();
  QueuedCredentialStore store(std::make_unique<GatedStore>(journal, gate.get_future().share()));
  EXPECT_EQ(store.load(), std::nullopt);
}

}  // namespace
}  // namespace meridian
