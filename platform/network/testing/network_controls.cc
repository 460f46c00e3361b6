/*
 * Each control forwards to the process-wide PathWatcher. It turns a SimulatedNetwork into an
 * NWPath, clears the simulated path, or reports the watcher's subscriber count and whether it is
 * watching.
 */
#include "platform/network/testing/network_controls.h"

#include "platform/network/path_watcher.h"

namespace network::testing {

void setSimulatedNetwork(const SimulatedNetwork& network) {
  PathWatcher::shared().setSimulatedPath(
      NWPath(network.satisfied ? NWPath::Status::satisfied : NWPath::Status::unsatisfied,
             network.interfaceTypes, network.ultraConstrained));
}

void useLiveNetwork() { PathWatcher::shared().setSimulatedPath(std::nullopt); }

size_t startedMonitorCount() { return PathWatcher::shared().subscriberCount(); }

bool watchingSystemNetwork() { return PathWatcher::shared().isWatching(); }

}  // namespace network::testing
