#include "platform/device/credential_store.h"

#include <future>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace meridian {
namespace {

std::unique_ptr<CredentialStore>& installedCredentialStore() {
  static std::unique_ptr<CredentialStore> store = std::make_unique<InMemoryCredentialStore>();
  return store;
}

[[maybe_unused]] const bool credentialStoreResetRegistered =
    Engine::addResetHook([] { installedCredentialStore() = std::make_unique<InMemoryCredentialStore>(); });

}  // namespace

CredentialStore& CredentialStore::current() { return *installedCredentialStore(); }

void CredentialStore::install(std::unique_ptr<CredentialStore> store) {
  installedCredentialStore() = store ? std::move(store) : std::make_unique<InMemoryCredentialStore>();
}

bool InMemoryCredentialStore::save(const StoredCredential& credential) {
  entry_ = credential;
  return true;
}

std::optional<StoredCredential> InMemoryCredentialStore::load() { return entry_; }

void InMemoryCredentialStore::remove() { entry_.reset(); }

QueuedCredentialStore::QueuedCredentialStore(std::unique_ptr<CredentialStore> backend)
    : backend_(std::move(backend)), thread_([this] { run(); }) {}

QueuedCredentialStore::~QueuedCredentialStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  backend_->giveUp();
  wake_.notify_one();
  thread_.join();
}

void QueuedCredentialStore::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void QueuedCredentialStore::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      Log::warning(std::string("The credential store failed: ") + e.what());
    }
  }
}

bool QueuedCredentialStore::save(const StoredCredential& credential) {
  enqueue([this, credential] { backend_->save(credential); });
  return true;
}

std::optional<StoredCredential> QueuedCredentialStore::load() {
  std::promise<std::optional<StoredCredential>> answer;
  std::future<std::optional<StoredCredential>> loaded = answer.get_future();
  enqueue([this, &answer] {
    try {
      answer.set_value(backend_->load());
    } catch (...) {
      answer.set_exception(std::current_exception());
    }
  });
  return loaded.get();
}

void QueuedCredentialStore::remove() {
  enqueue([this] { backend_->remove(); });
}

}  // namespace meridian
