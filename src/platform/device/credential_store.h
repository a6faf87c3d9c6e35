#pragma once
// The protected store of the one remembered login: a user name and its password.
// On Linux it is the Secret Service (GNOME Keyring, KWallet) through libsecret;
// tests use the in-memory store. A password is never written to a plain file.

#include <memory>
#include <optional>
#include <string>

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

// The Secret Service of the D-Bus session. When none can be reached, the store
// remembers nothing and says so once, at warning level.
class SecretServiceCredentialStore final : public CredentialStore {
 public:
  // The schema under which the entry is filed.
  static constexpr const char* kSchemaName = "org.meridian.Credential";

  bool save(const StoredCredential& credential) override;
  std::optional<StoredCredential> load() override;
  void remove() override;

 private:
  // Logs the warning once and stops using the service.
  void markUnavailable(const std::string& reason);
  bool unavailable_ = false;
};

}  // namespace meridian
