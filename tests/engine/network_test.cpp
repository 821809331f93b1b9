/*
 * Checks that a reachability set by the caller overrides the one read from the network interfaces,
 * and that clearing it with nullopt restores that reading.
 */
#include "engine/network.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(NetworkTest, ASetAnswerWinsUntilCleared) {
  Network net;
  for (auto r : {NetworkReachability::NotReachable, NetworkReachability::ReachableViaCarrierDataNetwork,
                 NetworkReachability::ReachableViaLocalAreaNetwork}) {
    net.SetReachability(r);
    EXPECT_EQ(net.reachability(), r);
  }
  net.SetReachability(std::nullopt);
  EXPECT_EQ(net.reachability(), Network::ReadInterfaces());
}

}  // namespace
}  // namespace engine
