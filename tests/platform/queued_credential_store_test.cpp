// The queued store hands its backend's work to a thread of its own: saving must not
// hold the game while the desktop asks the person about a keyring.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/credential_store.h"

namespace meridian {
namespace {

// What the backend was asked, in order, and its gate; it outlives the store that owns
// the backend.
struct Journal {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;
  std::optional<StoredCredential> entry;
  bool open = false;
  bool givenUp = false;
  void add(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
  }
  void openGate() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
};

// An in-memory backend whose saves wait for a gate, as a keyring's dialog waits for
// the person, unless the store gives up.
class GatedStore final : public CredentialStore {
 public:
  explicit GatedStore(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
  bool save(const StoredCredential& credential) override {
    std::unique_lock lock(journal_->mutex);
    // Far longer than any run takes; it only bounds a broken store's hang.
    if (!journal_->changed.wait_for(lock, std::chrono::seconds(30),
                                    [this] { return journal_->open || journal_->givenUp; })) {
      journal_->calls.push_back("gate never opened");
    }
    if (journal_->givenUp) {
      journal_->calls.push_back("save " + credential.userName + " given up");
      return false;
    }
    journal_->calls.push_back("save " + credential.userName);
    journal_->entry = credential;
    return true;
  }
  std::optional<StoredCredential> load() override {
    std::lock_guard lock(journal_->mutex);
    journal_->calls.push_back("load");
    return journal_->entry;
  }
  void remove() override {
    std::lock_guard lock(journal_->mutex);
    journal_->calls.push_back("remove");
    journal_->entry.reset();
  }
  void giveUp() override {
    {
      std::lock_guard lock(journal_->mutex);
      journal_->givenUp = true;
    }
    journal_->changed.notify_all();
  }

 private:
  std::shared_ptr<Journal> journal_;
};

TEST(QueuedCredentialStore, SavesWithoutWaitingAndKeepsTheOrderAsked) {
  auto journal = std::make_shared<Journal>();
  {
    QueuedCredentialStore store(std::make_unique<GatedStore>(journal));
    // Taken at once, though the backend cannot finish it yet.
    EXPECT_TRUE(store.save({"alice", "a"}));
    store.remove();
    EXPECT_TRUE(store.save({"bob", "b"}));
    {
      std::lock_guard lock(journal->mutex);
      EXPECT_TRUE(journal->calls.empty());
    }
    journal->openGate();
    // A load sees everything asked before it.
    EXPECT_EQ(store.load(), (StoredCredential{"bob", "b"}));
    store.remove();
    EXPECT_EQ(store.load(), std::nullopt);
  }
  EXPECT_EQ(journal->calls, (std::vector<std::string>{"save alice", "remove", "save bob", "load", "remove", "load"}));
}

TEST(QueuedCredentialStore, GoingGivesUpASaveThatWaitsOnThePerson) {
  auto journal = std::make_shared<Journal>();
  {
    QueuedCredentialStore store(std::make_unique<GatedStore>(journal));
    EXPECT_TRUE(store.save({"alice", "a"}));
    EXPECT_TRUE(store.save({"bob", "b"}));
    // The game ends with the keyring's dialog still unanswered.
  }
  EXPECT_EQ(journal->calls, (std::vector<std::string>{"save alice given up", "save bob given up"}));
  EXPECT_EQ(journal->entry, std::nullopt);
}

TEST(QueuedCredentialStore, ALoadOfAnEmptyStoreIsNone) {
  auto journal = std::make_shared<Journal>();
  QueuedCredentialStore store(std::make_unique<GatedStore>(journal));
  EXPECT_EQ(store.load(), std::nullopt);
}

}  // namespace
}  // namespace meridian
