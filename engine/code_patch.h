#pragma once
// The code-patch runtime. A patch is a shared library carried in the content
// packages together with a signature over its bytes. Applying it:
//   1. the signature is verified with the configured public key (an Ed25519 or
//      RSA PEM key, see crypto::VerifySignature); a patch that does not verify
//      is never written out nor loaded;
//   2. the bytes are written to a file of their own, named by their SHA-256,
//      in the runtime's folder, and loaded;
//   3. the classes the library registers from its static initialisers become
//      the patch's classes: the runtime creates them by name (the game routes
//      its class provider here). A class under a name the game already has is
//      refused, and so is the whole patch.
// A loaded library stays loaded for the rest of the process: objects of its
// classes may be alive anywhere. Applying the same bytes again is a no-op.
//
// The library is built against the game's headers and resolves the game's
// symbols from the running program (which exports them). It may export
//   extern "C" const char* engine_patch_main();
// which runs once after loading; a non-null result is an error text and
// fails the patch.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Reflectable;

class CodePatchRuntime {
 public:
  explicit CodePatchRuntime(std::filesystem::path folder);

  struct Result {
    bool ok = false;
    std::string error;  // empty when ok
  };
  Result Apply(std::string_view libraryBytes, std::string_view signature,
               std::string_view publicKeyPem);

  // Whether name is a class that an applied patch brought.
  bool Has(std::string_view name) const;
  // A new object of a class an applied patch brought; none for any other name.
  std::unique_ptr<Reflectable> Create(std::string_view name) const;
  const std::vector<std::string>& classes() const { return classes_; }
  int appliedCount() const { return static_cast<int>(applied_.size()); }

 private:
  std::filesystem::path folder_;
  std::vector<std::string> applied_;  // SHA-256 of each applied library
  std::vector<std::string> classes_;
};

}  // namespace engine
