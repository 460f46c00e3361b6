// The file-picking plug-in through its channel: the entitlement gate, the panels' settings and
// the answers' shapes.
#include "plugins/file_dialog/file_dialog_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/appkit/appkit.h"
#include "platform/appkit/testing/file_panel_controls.h"
#include "platform/appkit/testing/window_system_controls.h"
#include "platform/flutter/flutter.h"
#include "platform/flutter/testing/test_dart_side.h"
#include "platform/foundation/testing/foundation_controls.h"
#include "platform/security/testing/sec_task_controls.h"

namespace file_dialog {
namespace {

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;
using flutter::testing::MethodReply;
using flutter::testing::TestDartSide;
namespace controls = appkit::testing;
namespace fs = std::filesystem;

constexpr const char* kChannel = "pendrathorn.flutter.plugins.filedialog";
const std::string kReadOnly = "com.apple.security.files.user-selected.read-only";
const std::string kReadWrite = "com.apple.security.files.user-selected.read-write";

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controls::resetWindowSystem();
    controls::resetFilePanels();
    security::testing::resetTaskEntitlements();
    // Each process gets its own directory under the system temp directory, so test runs in
    // parallel processes don't share files; TearDown removes it.
    root_ = fs::temp_directory_path() / ("file_dialog_test_" + std::to_string(::getpid()));
    fs::create_directories(root_);
    // The user directories are rooted at the test directory, so the sandbox home a panel falls
    // back to is `root_`. The test at 263 checks this when the initial directory is empty.
    foundation::testing::setUserDirectoriesRoot(root_.string());
    // This window hosts the controller and is the sheet window panels attach to. The no-window
    // test at 320 builds a controller without one.
    window_ = std::make_shared<NSWindow>(NSMakeRect(0, 0, 800, 600), NSWindowStyleMaskTitled,
                                         NSBackingStoreBuffered, false);
    controller_ = std::make_shared<FlutterViewController>();
    window_->setContentViewController(controller_);
    // The plug-in is registered before the Dart side is attached, so its channel is already
    // handled when the first call arrives.
    FileDialogPlugin::registerWithRegistrar(*controller_->registrarForPlugin("FileDialogPlugin"));
    dart_ = std::make_unique<TestDartSide>(controller_->engine());
  }

  void TearDown() override {
    // The Dart side is dropped before the engine shuts down, so nothing still waits on a channel
    // of a stopped engine.
    dart_.reset();
    controller_->engine()->shutDown();
    controls::resetFilePanels();
    security::testing::resetTaskEntitlements();
    // Some tests emulate an older system. This puts back the 15.0.0 default that the other tests'
    // content-type expectations assume.
    foundation::testing::setEmulatedOperatingSystemVersion({15, 0, 0});
    foundation::testing::setUserDirectoriesRoot(std::nullopt);
    fs::remove_all(root_);
  }

  // Calls the method and waits until its panel is shown (or the call is answered).
  std::pair<TestDartSide::PendingCall, std::shared_ptr<NSSavePanel>> open(const std::string& method,
                                                                          Value arguments = {}) {
    // The count before the call is kept, because a new panel is detected only as growth past it.
    size_t shown = controls::openPanels().size();
    auto pending = dart_->invokeMethodAsync(kChannel, method, std::move(arguments));
    // The call ends in one of two ways: it is answered without a panel (a gate error, or no host
    // window), or a new panel appears and the call stays pending.
    dart_->runUntil([&] { return pending.ready() || controls::openPanels().size() > shown; });
    auto panels = controls::openPanels();
    // A null panel means the call was answered before any panel was shown.
    return {pending, panels.size() > shown ? panels.back().panel : nullptr};
  }

  // The panel the method shows, once cancelled and its call answered.
  std::shared_ptr<NSSavePanel> panelOf(const std::string& method, Value arguments = {}) {
    auto [pending, panel] = open(method, std::move(arguments));
    EXPECT_NE(panel, nullptr) << method;
    // Cancelling answers the call, so the next call starts with no panel still open.
    if (panel) controls::cancelPanel(*panel);
    pending.wait();
    return panel;
  }

  MethodReply gated(const std::string& method) {
    auto [pending, panel] = open(method);
    // Gated methods must answer before any panel appears. A panel that does appear is still
    // cancelled so that `wait` cannot hang.
    EXPECT_EQ(panel, nullptr) << method;
    if (panel) controls::cancelPanel(*panel);
    return pending.wait();
  }

  void expectPanelReached(const std::string& method) {
    auto [pending, panel] = open(method);
    ASSERT_NE(panel, nullptr) << method;
    controls::cancelPanel(*panel);
    auto reply = pending.wait();
    ASSERT_TRUE(reply.isSuccess()) << method;
    // A cancelled panel answers success with a nil value, not an error.
    EXPECT_TRUE(reply.value.isNull());
  }

  std::string makeFile(const std::string& name, size_t size) {
    auto path = root_ / name;
    // The file holds `size` bytes of 'x', so the "size" field of an answer can be compared with
    // the number given here.
    std::ofstream(path) << std::string(size, 'x');
    return path.string();
  }

  fs::path root_;
  std::shared_ptr<NSWindow> window_;
  std::shared_ptr<FlutterViewController> controller_;
  std::unique_ptr<TestDartSide> dart_;
};

TEST_F(FileDialogTest, TheGateAnswersItsErrorsWithoutShowingAPanel) {
  // Only read-only is granted: each reading method reaches its panel, and both save methods are
  // refused.
  security::testing::removeEntitlement(kReadWrite);
  security::testing::setEntitlement(kReadOnly, true);
  for (const char* method : {"any", "image", "dir", "getDirectoryPath", "pickFileAndDirectoryPaths"}) {
    expectPanelReached(method);
  }
  for (const char* method : {"save", "saveFile"}) {
    EXPECT_EQ(gated(method).error.code, "ENTITLEMENT_REQUIRED_WRITE");
  }
  // False and non-Boolean values count as missing.
  security::testing::setEntitlement(kReadWrite, false);
  security::testing::setEntitlement(kReadOnly, "yes");
  // With read-write false and read-only the string "yes", neither entitlement counts, so a reading
  // method gets the not-found error.
  auto reply = gated("any");
  EXPECT_EQ(reply.error.code, "ENTITLEMENT_NOT_FOUND");
  EXPECT_EQ(reply.error.message,
            "Either the Read-Only or Read-Write entitlement is required for this action.");
  // Once the task cannot be created, every method answers the check-failed error, whatever its
  // entitlements.
  security::testing::failTaskCreation(true);
  reply = gated("dir");
  EXPECT_EQ(reply.error.code, "ENTITLEMENT_CHECK_FAILED");
  EXPECT_EQ(reply.error.message, "Failed to verify file_dialog entitlements.");
  // Only the five reading methods at 202 showed panels. All the gated calls after them showed
  // none, so the total stays 5.
  EXPECT_TRUE(controls::shownPanels().size() == 5);

  // "clear" changes nothing; "skipEntitlementsChecks" lets everything through.
  EXPECT_TRUE(dart_->invokeMethod(kChannel, "clear", Value(int32_t{3})).value.isNull());
  // "clear" answered nil at 222, but the task failure still holds.
  EXPECT_EQ(gated("save").error.code, "ENTITLEMENT_CHECK_FAILED");
  // Skipping the checks lets "save" through even while task creation fails.
  EXPECT_TRUE(dart_->invokeMethod(kChannel, "skipEntitlementsChecks").isSuccess());
  expectPanelReached("save");
  expectPanelReached("any");
}

TEST_F(FileDialogTest, UnknownNamesAreNotImplementedAndTheEventStreamIsQuiet) {
  for (const char* method : {"Save", "", "pick"}) {
    // Method names are matched exactly: "Save" differs from "save" only by case and is still not
    // implemented, as are the empty name and "pick".
    EXPECT_TRUE(dart_->invokeMethod(kChannel, method).isNotImplemented()) << method;
  }
  EXPECT_TRUE(dart_->listen("pendrathorn.flutter.plugins.filedialogevent").isSuccess());
  expectPanelReached("any");
  // A panel shown and cancelled while the stream is listened to sends no events.
  EXPECT_TRUE(dart_->events("pendrathorn.flutter.plugins.filedialogevent").empty());
  EXPECT_TRUE(dart_->cancel("pendrathorn.flutter.plugins.filedialogevent").isSuccess());
}

TEST_F(FileDialogTest, OpenFilesPanelReadsArgumentsAndAnswersFileInfoMaps) {
  auto small = makeFile("a.txt", 3), big = makeFile("b c.txt", 2000);
  // "allowMultipleSelection" wins over "allowMultiple" when it is a Boolean.
  auto [single, panel] =
      open("any", ValueMap{{"allowMultipleSelection", false}, {"allowMultiple", true},
                           {"dialogTitle", "Pick"}, {"initialDirectory", "/no/such"}});
  auto open_panel = std::dynamic_pointer_cast<NSOpenPanel>(panel);
  ASSERT_NE(open_panel, nullptr);
  // "allowMultipleSelection" is a Boolean false here, so it decides and the true "allowMultiple"
  // is ignored.
  EXPECT_FALSE(open_panel->allowsMultipleSelection());
  EXPECT_EQ(open_panel->title(), "Pick");
  // The dialog title is used as both the panel's title and its message.
  EXPECT_EQ(open_panel->message(), "Pick");
  // The initial directory is applied as given, even though this path does not exist.
  EXPECT_EQ(open_panel->directoryURL()->path(), "/no/such");
  EXPECT_FALSE(open_panel->canChooseDirectories());
  // The panel is shown as a sheet on the test's window, not as a free-standing window.
  EXPECT_EQ(controls::openPanels().back().presentation, controls::PanelPresentation::sheet);
  EXPECT_EQ(controls::openPanels().back().sheetWindow, window_);
  ASSERT_TRUE(controls::confirmPanel(*panel, {NSURL::fileURLWithPath(small)}));
  EXPECT_EQ(single.wait().value,
            Value(ValueList{ValueMap{{"path", small}, {"name", "a.txt"}, {"size", int64_t{3}}}}));

  auto [several, second] = open(
      "any", ValueMap{{"allowMultipleSelection", "yes"}, {"allowMultiple", true},
                      {"initialDirectory", ""}});
  EXPECT_TRUE(std::dynamic_pointer_cast<NSOpenPanel>(second)->allowsMultipleSelection());
  // An empty directory counts as absent: a sandboxed process opens at its home.
  EXPECT_EQ(second->directoryURL()->path(), root_.string());
  std::string missing = (root_ / "gone.txt").string();
  controls::confirmPanel(*second, {NSURL::fileURLWithPath(big), NSURL::fileURLWithPath(missing)});
  auto reply = several.wait();
  ASSERT_EQ(reply.value.asList()->size(), 2u);
  // The first entry keeps the order of the chosen URLs and the file name with its space, and its
  // size is the 2000 bytes written at 240.
  EXPECT_EQ(*(*reply.value.asList())[0].find("size"), Value(int64_t{2000}));
  EXPECT_EQ(*(*reply.value.asList())[0].find("name"), Value("b c.txt"));
  // A chosen file that does not exist on disk is still answered, with size 0.
  EXPECT_EQ(*(*reply.value.asList())[1].find("size"), Value(int64_t{0}));

  // An empty confirmation answers nil, like a cancel.
  auto [empty, third] = open("image");
  controls::confirmPanel(*third, {});
  EXPECT_TRUE(empty.wait().value.isNull());
}

TEST_F(FileDialogTest, DirectoryAndMixedPanelsAnswerPaths) {
  auto [mixed, panel] = open("pickFileAndDirectoryPaths", ValueMap{{"dialogTitle", "Both"}});
  auto open_panel = std::dynamic_pointer_cast<NSOpenPanel>(panel);
  // The mixed method allows multiple selection and directories even though only a title was
  // passed.
  EXPECT_TRUE(open_panel->allowsMultipleSelection());
  EXPECT_TRUE(open_panel->canChooseDirectories());
  controls::confirmPanel(*panel, {NSURL::fileURLWithPath(root_.string(), true)});
  // The mixed panel answers a list of plain path strings, not file-info maps.
  EXPECT_EQ(mixed.wait().value, Value(ValueList{root_.string()}));

  auto [directory, dir_panel] = open("dir", ValueMap{{"dialogTitle", "Folder"}});
  EXPECT_FALSE(std::dynamic_pointer_cast<NSOpenPanel>(dir_panel)->canChooseFiles());
  // The directory panel keeps its title visible, and it answers a single path string rather than a
  // list.
  EXPECT_EQ(dir_panel->titleVisibility(), NSWindowTitleVisible);
  controls::confirmPanel(*dir_panel, {NSURL::fileURLWithPath(root_.string(), true)});
  EXPECT_EQ(directory.wait().value, Value(root_.string()));
}

TEST_F(FileDialogTest, TypeFiltersOnBothSidesOfMacOS11) {
  auto pdfOnly = ValueMap{{"allowedExtensions", ValueList{"pdf"}}};
  auto image = panelOf("image", pdfOnly);
  // On the default system the "image" method filters by the image content type alone, and the
  // given "pdf" extension is ignored.
  EXPECT_EQ(image->allowedContentTypes(), std::vector<UTType>{UTType::image()});
  EXPECT_TRUE(image->allowedFileTypes().empty());
  // "media" maps to 4 content types on the default system. Compare 311, where the same method
  // yields 14 extensions.
  EXPECT_EQ(panelOf("media", {})->allowedContentTypes().size(), 4u);
  // An extension with no known content type adds no filter, so "custom" with only "zzz" allows
  // every file.
  EXPECT_TRUE(panelOf("custom", ValueMap{{"allowedExtensions", ValueList{"zzz"}}})
                  ->allowedContentTypes()
                  .empty());
  auto save = panelOf("save", ValueMap{{"fileName", "report.pdf"}});
  // With no listed extensions, the save panel takes its filter from the file name's extension:
  // "report.pdf" gives the PDF type.
  EXPECT_EQ(save->allowedContentTypes(), std::vector<UTType>{UTType::pdf()});
  // Without a "dialogTitle", the title is empty.
  EXPECT_EQ(save->title(), "");
  EXPECT_EQ(save->nameFieldStringValue(), "report.pdf");
  // A file name without an extension sets no filter.
  EXPECT_TRUE(panelOf("save", ValueMap{{"fileName", "notes"}})->allowedContentTypes().empty());

  foundation::testing::setEmulatedOperatingSystemVersion({10, 15, 0});
  // Below macOS 11 the filter is a list of extensions, and the "image" method now uses the given
  // extensions instead of the image type.
  EXPECT_EQ(panelOf("image", pdfOnly)->allowedFileTypes(), std::vector<std::string>{"pdf"});
  auto media = panelOf("media", {})->allowedFileTypes();
  // The legacy media list has 14 extensions. It leaves out both "heic" and "mp3".
  EXPECT_EQ(media.size(), 14u);
  EXPECT_EQ(std::count(media.begin(), media.end(), "heic"), 0);
  EXPECT_EQ(std::count(media.begin(), media.end(), "mp3"), 0);
  EXPECT_EQ(panelOf("audio", {})->allowedFileTypes().size(), 7u);
  EXPECT_TRUE(panelOf("any", {})->allowedFileTypes().empty());
  EXPECT_EQ(panelOf("save", ValueMap{{"fileName", "x.pdf"}})->allowedFileTypes(),
            std::vector<std::string>{"pdf"});
}

TEST_F(FileDialogTest, WithoutAHostWindowThePanelIsNotShownAndTheAnswerIsNil) {
  dart_.reset();
  // The engine is replaced with one whose controller is in no window, so there is no host window
  // for the sheet.
  controller_->engine()->shutDown();
  controller_ = std::make_shared<FlutterViewController>();
  FileDialogPlugin::registerWithRegistrar(*controller_->registrarForPlugin("FileDialogPlugin"));
  dart_ = std::make_unique<TestDartSide>(controller_->engine());
  auto [pending, panel] = open("any");
  EXPECT_EQ(panel, nullptr);
  auto reply = pending.wait();
  // Without a window the call still succeeds, with nil, the same as a cancel.
  EXPECT_TRUE(reply.isSuccess());
  EXPECT_TRUE(reply.value.isNull());
}

TEST_F(FileDialogTest, TheEntitlementTableRowByRow) {
  const std::vector<std::string> readers = {"any",   "image", "video",    "audio",
                                            "custom", "media", "pickFiles", "dir",
                                            "getDirectoryPath", "pickFileAndDirectoryPaths"};
  const std::vector<std::string> writers = {"save", "saveFile"};
  // The default bundle declares user-selected read-write files: every row passes.
  for (const auto& method : readers) expectPanelReached(method);
  for (const auto& method : writers) expectPanelReached(method);

  // Nothing granted: readers and writers answer their own errors and no panel is shown.
  security::testing::removeEntitlement(kReadWrite);
  security::testing::removeEntitlement(kReadOnly);
  size_t shown = controls::shownPanels().size();
  for (const auto& method : readers) {
    // With no entitlement granted, each of the 10 reading methods answers the not-found error.
    EXPECT_EQ(gated(method).error.code, "ENTITLEMENT_NOT_FOUND") << method;
  }
  for (const auto& method : writers) {
    auto reply = gated(method);
    EXPECT_EQ(reply.error.code, "ENTITLEMENT_REQUIRED_WRITE") << method;
    EXPECT_EQ(reply.error.message, "The Read-Write entitlement is required for this action.");
    // The write error carries no details.
    EXPECT_TRUE(reply.error.details.isNull());
  }
  // Read-only does not grant writing, even with read-write present but not a Boolean.
  security::testing::setEntitlement(kReadOnly, true);
  // A read-write value of integer 1 is not a Boolean, so only read-only counts and "saveFile" is
  // refused.
  security::testing::setEntitlement(kReadWrite, int32_t{1});
  EXPECT_EQ(gated("saveFile").error.code, "ENTITLEMENT_REQUIRED_WRITE");
  // Read-write alone grants both.
  security::testing::removeEntitlement(kReadOnly);
  security::testing::setEntitlement(kReadWrite, true);
  shown = controls::shownPanels().size();
  expectPanelReached("saveFile");
  expectPanelReached("dir");
  // Exactly the two calls since 362 showed panels.
  EXPECT_EQ(controls::shownPanels().size(), shown + 2);
  // A task that cannot be created fails every row the same way, arguments notwithstanding.
  security::testing::failTaskCreation(true);
  shown = controls::shownPanels().size();
  for (const auto& method : {"pickFiles", "saveFile"}) {
    auto [pending, panel] = open(method, ValueMap{{"dialogTitle", "T"}});
    EXPECT_EQ(panel, nullptr);
    EXPECT_EQ(pending.wait().error.code, "ENTITLEMENT_CHECK_FAILED") << method;
  }
  // Arguments don't change the check-failed outcome, and neither call added a panel.
  EXPECT_EQ(controls::shownPanels().size(), shown);
}

TEST_F(FileDialogTest, MultipleSelectionArgumentsAndUntrustedShapes) {
  auto allowsMultiple = [&](Value arguments) {
    auto [pending, panel] = open("pickFiles", std::move(arguments));
    auto open_panel = std::dynamic_pointer_cast<NSOpenPanel>(panel);
    EXPECT_NE(open_panel, nullptr);
    if (!open_panel) return false;
    controls::cancelPanel(*panel);
    // Each probe is cancelled and answers nil before the next one opens a panel.
    EXPECT_TRUE(pending.wait().value.isNull());
    return open_panel->allowsMultipleSelection();
  };
  EXPECT_TRUE(allowsMultiple(ValueMap{{"allowMultiple", true}}));
  EXPECT_TRUE(allowsMultiple(ValueMap{{"allowMultipleSelection", true}, {"allowMultiple", false}}));
  EXPECT_FALSE(allowsMultiple(ValueMap{{"allowMultipleSelection", false}, {"allowMultiple", true}}));
  // Only a Boolean turns multiple selection on: an integer 1 leaves it off.
  EXPECT_FALSE(allowsMultiple(ValueMap{{"allowMultiple", int32_t{1}}}));
  EXPECT_FALSE(allowsMultiple(ValueMap{}));
  // Arguments that are not a map, or keys and values of the wrong types, read as absent.
  EXPECT_FALSE(allowsMultiple(Value(ValueList{"allowMultiple", true})));
  EXPECT_FALSE(allowsMultiple(Value("allowMultiple")));
  // A non-string key and a non-string title are ignored, and the call still reaches its panel.
  EXPECT_FALSE(allowsMultiple(ValueMap{{int32_t{7}, true}, {"dialogTitle", 3.5}}));

  auto [pending, panel] = open("custom", ValueMap{{"allowedExtensions", ValueList{"pdf", 1}},
                                                  {"dialogTitle", ValueList{}}});
  ASSERT_NE(panel, nullptr);
  // One non-string element drops the whole extension list. Compared with 446, where "pdf" alone
  // produces the PDF type, the list here adds no filter at all.
  EXPECT_TRUE(panel->allowedContentTypes().empty());
  // A list given as the title is read as absent, so the title is empty.
  EXPECT_EQ(panel->title(), "");
  controls::cancelPanel(*panel);
  EXPECT_TRUE(pending.wait().value.isNull());
}

TEST_F(FileDialogTest, SaveAndDirectoryPanelsAnswerAPathOrNil) {
  auto [saved, panel] = open("saveFile", ValueMap{{"dialogTitle", "Save it"},
                                                  {"fileName", "a.pdf"},
                                                  {"allowedExtensions", ValueList{"txt"}}});
  ASSERT_NE(panel, nullptr);
  // The save method shows a save panel rather than an open panel.
  EXPECT_EQ(std::dynamic_pointer_cast<NSOpenPanel>(panel), nullptr);
  EXPECT_EQ(panel->title(), "Save it");
  EXPECT_TRUE(panel->canCreateDirectories());
  EXPECT_TRUE(panel->isExtensionHidden());
  // The listed extensions win over the file name's.
  ASSERT_EQ(panel->allowedContentTypes().size(), 1u);
  // The single filter comes from "txt" in the list, not from the ".pdf" in the file name.
  EXPECT_NE(panel->allowedContentTypes()[0], UTType::pdf());
  std::string target = (root_ / "out file.txt").string();
  controls::confirmPanel(*panel, {NSURL::fileURLWithPath(target)});
  // The save answer is the chosen path as one string, spaces included.
  EXPECT_EQ(saved.wait().value, Value(target));

  auto [cancelled, save_panel] = open("save");
  controls::cancelPanel(*save_panel);
  auto reply = cancelled.wait();
  EXPECT_TRUE(reply.isSuccess());
  EXPECT_TRUE(reply.value.isNull());

  auto [directory, dir_panel] = open("getDirectoryPath");
  controls::cancelPanel(*dir_panel);
  EXPECT_TRUE(directory.wait().value.isNull());
  auto [nothing, mixed_panel] = open("pickFileAndDirectoryPaths");
  controls::confirmPanel(*mixed_panel, {});
  // Confirming the mixed panel with nothing chosen answers nil rather than an empty list.
  EXPECT_TRUE(nothing.wait().value.isNull());
  // Several files and folders answer their paths in the order chosen.
  auto [several, several_panel] = open("pickFileAndDirectoryPaths");
  controls::confirmPanel(*several_panel, {NSURL::fileURLWithPath("/z"),
                                          NSURL::fileURLWithPath(root_.string(), true)});
  EXPECT_EQ(several.wait().value, Value(ValueList{"/z", root_.string()}));
}

TEST_F(FileDialogTest, TypeFiltersAtTheVersionBoundary) {
  // 11.0.0 is the first version that filters by content types.
  foundation::testing::setEmulatedOperatingSystemVersion({11, 0, 0});
  EXPECT_EQ(panelOf("video", {})->allowedContentTypes(),
            (std::vector<UTType>{UTType::movie(), UTType::video()}));
  auto custom = panelOf("custom", ValueMap{{"allowedExtensions", ValueList{"pdf", "zzz"}}});
  // Of "pdf" and "zzz", only the extension with a known type survives as a content type.
  EXPECT_EQ(custom->allowedContentTypes(), std::vector<UTType>{UTType::pdf()});
  EXPECT_TRUE(custom->allowedFileTypes().empty());
  EXPECT_TRUE(panelOf("any", {})->allowedContentTypes().empty());

  // 10.15.7 is just below the boundary, so the panels use extension lists.
  foundation::testing::setEmulatedOperatingSystemVersion({10, 15, 7});
  auto legacy = panelOf("custom", ValueMap{{"allowedExtensions", ValueList{"pdf", "zzz"}}});
  // On the legacy path, extensions pass through unchanged, including an unknown "zzz".
  EXPECT_EQ(legacy->allowedFileTypes(), (std::vector<std::string>{"pdf", "zzz"}));
  EXPECT_TRUE(legacy->allowedContentTypes().empty());
  // The legacy lists have 8 extensions for "video" and 7 for "image".
  EXPECT_EQ(panelOf("video", {})->allowedFileTypes().size(), 8u);
  EXPECT_EQ(panelOf("image", {})->allowedFileTypes().size(), 7u);
  EXPECT_TRUE(panelOf("save", ValueMap{{"fileName", "notes"}})->allowedFileTypes().empty());
  // Only the last extension of the file name counts. The dot in the directory part "a.b/" is
  // ignored, and "c.tar.gz" gives "gz".
  EXPECT_EQ(panelOf("save", ValueMap{{"fileName", "a.b/c.tar.gz"}})->allowedFileTypes(),
            std::vector<std::string>{"gz"});
  // A name whose only dot leads it has no extension, so no filter is set.
  EXPECT_TRUE(panelOf("save", ValueMap{{"fileName", ".hidden"}})->allowedFileTypes().empty());
}

// Panels waiting for the user belong to the Dart side that asked: they close as cancelled when
// it leaves (a call still at the gate shows none), logged then, and together they keep at most
// what the protocol page says.
TEST_F(FileDialogTest, PendingPanelsEndWithTheirDartSideAndKeepABoundedNumberOfBytes) {
  // Each title is 5 MiB. Panels hold their arguments, and the header bounds what all pending
  // panels keep together at 32 MiB.
  const std::string title(5 << 20, 't');
  std::vector<TestDartSide::PendingCall> calls;
  for (const char* method : {"any", "dir", "save"}) {
    auto [pending, panel] = open(method, ValueMap{{"dialogTitle", title}});
    ASSERT_NE(panel, nullptr) << method;
    calls.push_back(pending);
  }
  // While the three large panels are pending, a fourth large call is refused and gets no panel.
  auto refused = dart_->invokeMethod(kChannel, "image", ValueMap{{"dialogTitle", title}});
  EXPECT_EQ(refused.error.code, "TOO_MANY_PANELS") << refused.describe();
  // This call has no title and is not awaited yet, so it may still be at the gate when the session
  // ends.
  calls.push_back(dart_->invokeMethodAsync(kChannel, "pickFileAndDirectoryPaths"));

  foundation::testing::setLogCapture(true);
  // Ending the session must close the open panels as cancelled and stop the gate call from showing
  // one.
  controller_->engine()->endDartSideSession();
  auto log = foundation::testing::takeLogLines();
  foundation::testing::setLogCapture(false);
  EXPECT_TRUE(controls::openPanels().empty());
  EXPECT_EQ(std::count_if(
                log.begin(), log.end(),
                [](const std::string& line) { return line.find("4 panels") != std::string::npos; }),
            1);
  // Every call, including the one that never showed a panel, is answered nil.
  for (auto& pending : calls) EXPECT_TRUE(pending.wait().value.isNull());
  dart_->drain();
  EXPECT_TRUE(controls::openPanels().empty());
  // Only the three panels from 468 were ever shown. The refused call and the gate call added none.
  EXPECT_EQ(controls::shownPanels().size(), 3u);

  // What they kept is free again.
  calls.clear();
  // The same three 5 MiB panels fit again, which shows the bytes they kept were released when the
  // session ended.
  for (const char* method : {"any", "dir", "save"}) {
    auto [pending, panel] = open(method, ValueMap{{"dialogTitle", title}});
    ASSERT_NE(panel, nullptr) << method;
    calls.push_back(pending);
  }
  // Cancelling them answers the calls nil, so TearDown starts with no pending panel.
  for (const auto& shown : controls::openPanels()) controls::cancelPanel(*shown.panel);
  for (auto& pending : calls) EXPECT_TRUE(pending.wait().value.isNull());
}

}  // namespace
}  // namespace file_dialog
