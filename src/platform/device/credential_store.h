#pragma once
// The protected store of the one remembered login: a user name and its password.
// On Linux it is the Secret Service (GNOME Keyring, KWallet) through libsecret;
// tests use the in-memory store. A password is never written to a plain file.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct _GCancellable;

namespace meridian {

struct StoredCredential {
  std::string userName;
  std::string password;
  bool operator==(const StoredCredential&) const = default;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Replaces the remembered entry. Returns false when nothing could be remembered.
  virtual bool save(const StoredCredential& credential) = 0;
  // The remembered entry, or none.
  virtual std::optional<StoredCredential> load() = 0;
  // Forgets the remembered entry, if there is one.
  virtual void remove() = 0;
  // From any thread: the store is going, so what is under way and all that follows
  // ends at once, done or not (a dialog nobody answers must not keep the game open).
  virtual void giveUp() {}

  // The store the client uses; an in-memory one after every engine reset.
  static CredentialStore& current();
  static void install(std::unique_ptr<CredentialStore> store);
};

class InMemoryCredentialStore final : public CredentialStore {
 public:
  bool save(const StoredCredential& credential) override;
  std::optional<StoredCredential> load() override;
  void remove() override;

 private:
  std::optional<StoredCredential> entry_;
};

// Another store's work done on a thread of its own, in the order asked. Saving can
// wait on the desktop's own dialog (a keyring to create or unlock) for as long as the
// person takes to answer it, and the game must go on meanwhile: save and remove
// return at once, true meaning taken. A load waits for what was asked before it.
// When the store goes, the other store gives up what is still under way or queued.
class QueuedCredentialStore final : public CredentialStore {
 public:
  explicit QueuedCredentialStore(std::unique_ptr<CredentialStore> backend);
  ~QueuedCredentialStore() override;
  QueuedCredentialStore(const QueuedCredentialStore&) = delete;
  QueuedCredentialStore& operator=(const QueuedCredentialStore&) = delete;

  bool save(const StoredCredential& credential) override;
  std::optional<StoredCredential> load() override;
  void remove() override;

 private:
  void enqueue(std::function<void()> job);
  void run();

  std::unique_ptr<CredentialStore> backend_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// The Secret Service of the D-Bus session. When none can be reached, the store
// remembers nothing and says so once, at warning level.
class SecretServiceCredentialStore final : public CredentialStore {
 public:
  SecretServiceCredentialStore();
  ~SecretServiceCredentialStore() override;
  SecretServiceCredentialStore(const SecretServiceCredentialStore&) = delete;
  SecretServiceCredentialStore& operator=(const SecretServiceCredentialStore&) = delete;

  // The schema under which the entry is filed.
  static constexpr const char* kSchemaName = "org.meridian.Credential";

  bool save(const StoredCredential& credential) override;
  std::optional<StoredCredential> load() override;
  void remove() override;
  // Cancels the call under way, with any dialog it opened, and every later one.
  void giveUp() override;

 private:
  // Logs the warning once and stops using the service; a call given up says nothing.
  void markUnavailable(const std::string& reason);
  bool unavailable_ = false;
  _GCancellable* cancellable_;
};

}  // namespace meridian
