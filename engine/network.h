#pragma once
// Whether the device can reach a network, and how. Read from the machine's
// interfaces (an interface that is up, not loopback and has an address
// counts as a local-area network; this machine kind has no carrier link),
// unless set by a test or a command-line setting.
#include <optional>

namespace engine {

enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

class Network {
 public:
  NetworkReachability reachability() const;
  // Fixes the answer; nullopt goes back to reading the interfaces.
  void SetReachability(std::optional<NetworkReachability> value) { forced_ = value; }

  static NetworkReachability ReadInterfaces();

 private:
  std::optional<NetworkReachability> forced_;
};

}  // namespace engine
