/*
 * Answers with the forced value if one is set, otherwise scans the machine's interfaces afresh on
 * each call.
 */
#include "engine/network.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace engine {

NetworkReachability Network::reachability() const { return forced_ ? *forced_ : ReadInterfaces(); }

NetworkReachability Network::ReadInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool up = false;
  for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
    // An entry's address can be null, so this is tested before the family is read.
    if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
    int family = i->ifa_addr->sa_family;
    up = family == AF_INET || family == AF_INET6;
  }
  // Returning from inside the loop would skip this and leak the list.
  freeifaddrs(list);
  return up ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

}  // namespace engine
