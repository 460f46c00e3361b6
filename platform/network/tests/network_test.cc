// The path rule on snapshots, interface kinds from a fake sysfs, and the monitor's reports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/dispatch/testing/main_queue_pump.h"
#include "platform/dispatch/testing/thread_start_controls.h"
#include "platform/network/nw_path_monitor.h"
#include "platform/network/path_snapshot.h"
#include "platform/network/testing/network_controls.h"

namespace network {
namespace {

namespace fs = std::filesystem;
using Type = NWInterfaceType;

// Names each interface after its index and marks it loopback exactly when its type is loopback, as
// the live reader does.
InterfaceSnapshot interface(unsigned index, bool up, Type type) {
  return {"if" + std::to_string(index), index, up, type == Type::loopback, type};
}

TEST(PathSnapshotTest, SatisfiedOnlyByADefaultRouteOnAnUpNonLoopbackInterface) {
  NetworkSnapshot snapshot{{interface(1, true, Type::loopback), interface(2, true, Type::wifi),
                            interface(3, false, Type::wiredEthernet),
                            interface(4, true, Type::other)},
                           {}};
  // With no default routes at all, the path is unsatisfied even though interfaces are up.
  EXPECT_EQ(pathFromSnapshot(snapshot).status(), NWPath::Status::unsatisfied);
  snapshot.defaultRouteInterfaces = {1, 3};
  // Interface 1 is loopback and interface 3 is down, so routes on those two alone leave nothing
  // that counts.
  EXPECT_EQ(pathFromSnapshot(snapshot).status(), NWPath::Status::unsatisfied);
  snapshot.defaultRouteInterfaces = {1, 2, 3, 4};
  // With routes on all four, only interfaces 2 and 4 are up and not loopback, giving wifi and
  // other.
  NWPath path = pathFromSnapshot(snapshot);
  EXPECT_EQ(path.status(), NWPath::Status::satisfied);
  EXPECT_TRUE(path.usesInterfaceType(Type::wifi));
  EXPECT_TRUE(path.usesInterfaceType(Type::other));
  EXPECT_FALSE(path.usesInterfaceType(Type::wiredEthernet));
  EXPECT_FALSE(path.usesInterfaceType(Type::loopback));
}

TEST(PathSnapshotTest, InterfaceKindsComeFromSysfs) {
  // mkdtemp rewrites the X's in place, so pattern then holds the path of the directory it created.
  char pattern[] = "/tmp/sysfs_net_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path root = pattern;
  // Each fake entry gets a type file, a uevent file starting with an INTERFACE line, and
  // optionally a device directory.
  auto make = [&](const std::string& name, const std::string& type, bool device,
                  const std::string& uevent) {
    fs::create_directories(root / name);
    std::ofstream(root / name / "type") << type << "\n";
    std::ofstream(root / name / "uevent") << "INTERFACE=" << name << "\n" << uevent;
    if (device) fs::create_directories(root / name / "device");
  };
  make("wlan0", "1", true, "DEVTYPE=wlan\n");
  make("eth0", "1", true, "");
  // br0 has the Ethernet type but no device directory, so it falls to other.
  make("br0", "1", false, "DEVTYPE=bridge\n");
  // wwan0 is classified by its uevent alone, before its type file is read.
  make("wwan0", "65534", true, "DEVTYPE=wwan\n");
  // Only the type file can classify lo, because interfaceTypeFromSysfs sees no flags.
  make("lo", "772", false, "");
  EXPECT_EQ(interfaceTypeFromSysfs(root, "wlan0"), Type::wifi);
  EXPECT_EQ(interfaceTypeFromSysfs(root, "eth0"), Type::wiredEthernet);
  EXPECT_EQ(interfaceTypeFromSysfs(root, "br0"), Type::other);
  EXPECT_EQ(interfaceTypeFromSysfs(root, "wwan0"), Type::cellular);
  EXPECT_EQ(interfaceTypeFromSysfs(root, "lo"), Type::loopback);
  // A name with no directory matches no check and ends as other.
  EXPECT_EQ(interfaceTypeFromSysfs(root, "missing"), Type::other);
  fs::remove_all(root);
}

// This test reads the real machine and expects getifaddrs to list a loopback interface.
TEST(PathSnapshotTest, TheLiveMachineHasALoopback) {
  auto snapshot = readNetworkSnapshot();
  bool loopback = false;
  for (const auto& found : snapshot.interfaces) loopback |= found.loopback;
  EXPECT_TRUE(loopback);
}

TEST(NWPathMonitorTest, ReportsChangesOnItsQueueUntilCancelled) {
  // The first report comes from start reading the current, simulated path.
  testing::setSimulatedNetwork({true, {Type::wifi}});
  auto queue = dispatch_queue_create("test.monitor", DISPATCH_QUEUE_SERIAL);
  std::atomic<int> reports = 0;
  std::atomic<bool> onQueue = true;
  NWPath last;
  std::mutex lastMutex;
  auto monitor = std::make_shared<NWPathMonitor>();
  monitor->setPathUpdateHandler([&](const NWPath& path) {
    // Once false, onQueue stays false, so any single report delivered off the queue is remembered.
    onQueue = onQueue && DispatchQueue::current() == queue.get();
    std::lock_guard lock(lastMutex);
    last = path;
    ++reports;
  });
  monitor->start(queue);
  EXPECT_EQ(testing::startedMonitorCount(), 1u);
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return reports == 1; }));

  testing::setSimulatedNetwork({true, {Type::wifi}});  // no change, no report
  testing::setSimulatedNetwork({false, {}});
  // Waiting for exactly the second report also shows that the unchanged path sent none.
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return reports == 2; }));
  {
    std::lock_guard lock(lastMutex);
    EXPECT_EQ(last.status(), NWPath::Status::unsatisfied);
  }

  // Cancel unsubscribes at once, so the count drops without pumping any queue.
  monitor->cancel();
  EXPECT_EQ(testing::startedMonitorCount(), 0u);
  testing::setSimulatedNetwork({true, {Type::other}});
  // Draining runs any update the last change queued, and reports must still be 2 afterwards.
  dispatch::testing::drainUntilIdle();
  EXPECT_EQ(reports, 2);
  EXPECT_TRUE(onQueue);
  // currentPath reads the latest simulated path, not the last path the monitor reported.
  EXPECT_EQ(monitor->currentPath(), NWPath(NWPath::Status::satisfied, {Type::other}));
  // The simulated path is process-wide, so each test restores the live network before it ends.
  testing::useLiveNetwork();
}

TEST(NWPathMonitorTest, AMonitorStartedWhenNoThreadCanBeMadeStillReportsItsPath) {
  testing::setSimulatedNetwork({true, {Type::wifi}});
  auto queue = dispatch_queue_create("test.monitor", DISPATCH_QUEUE_SERIAL);
  std::atomic<int> reports = 0;
  auto monitor = std::make_shared<NWPathMonitor>();
  monitor->setPathUpdateHandler([&](const NWPath&) { ++reports; });
  // With one thread start failing, the watcher cannot watch, yet the monitor still gets its first
  // report.
  dispatch::testing::failThreadStarts(1);
  monitor->start(queue);
  dispatch::testing::failThreadStarts(0);
  EXPECT_FALSE(testing::watchingSystemNetwork());
  ASSERT_TRUE(dispatch::testing::runUntil([&] { return reports == 1; }));
  // The next monitor to start gets the machine watched.
  auto second = std::make_shared<NWPathMonitor>();
  second->start(queue);
  EXPECT_TRUE(testing::watchingSystemNetwork());
  second->cancel();
  monitor->cancel();
  // The watcher thread stops only once the last started monitor has cancelled.
  EXPECT_FALSE(testing::watchingSystemNetwork());
  dispatch::testing::drainUntilIdle();
  testing::useLiveNetwork();
}

// A cancel that overtakes the start it races leaves no monitor behind and the machine unwatched.
TEST(NWPathMonitorTest, AMonitorCancelledWhileItStartsLeavesNothingWatching) {
  auto queue = dispatch_queue_create("test.monitor", DISPATCH_QUEUE_SERIAL);
  // Many rounds make it likely that a cancel lands between the steps of a start.
  for (int i = 0; i < 2000; ++i) {
    NWPathMonitor monitor;
    std::atomic<int> ready = 0;
    // Each side spins until both have arrived, so the start and the cancel begin almost together.
    auto together = [&] {
      ++ready;
      while (ready < 2) {
      }
    };
    std::thread starter([&] {
      together();
      monitor.start(queue);
    });
    together();
    monitor.cancel();
    starter.join();
    // Whichever side wins, no subscriber and no watcher thread may remain; the message names the
    // failing round.
    ASSERT_EQ(testing::startedMonitorCount(), 0u) << "after " << i + 1 << " races";
    ASSERT_FALSE(testing::watchingSystemNetwork()) << "after " << i + 1 << " races";
  }
  // Runs any updates that monitors queued before they were cancelled.
  dispatch::testing::drainUntilIdle();
}

}  // namespace
}  // namespace network
