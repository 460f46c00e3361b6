/*
 * Makes media files for tests by running the ffmpeg tool as a child process, all inside one
 * temporary folder per process whose name carries the process id. madeMedia is the core: it
 * appends the output path to a recipe's arguments, runs ffmpeg, and remembers each name, so a
 * second call with the same name returns the first path without running ffmpeg again. The other
 * helpers either build argument lists (picturesAndSound) or join files byte by byte
 * (concatenatedMedia via fileBytes and writtenMedia). The composite recipes make a picture first
 * and then pass its path to ffmpeg as an input.
 */
#include "platform/avfoundation/tests/media_recipes.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

// Passed to posix_spawnp so ffmpeg inherits this process's environment, including the PATH
// searched for "ffmpeg".
extern char** environ;

namespace avfoundation::testing {
namespace {

std::string folder() {
  // The lambda runs on the first call only, so the folder is created once and every later call
  // returns the same path.
  static const std::string made = [] {
    std::string path = ::testing::TempDir() + "media_recipes_" + std::to_string(getpid());
    std::filesystem::create_directories(path);
    return path;
  }();
  return made;
}

// Runs ffmpeg quietly; its exit status.
int runFFmpeg(std::vector<std::string> arguments) {
  // -nostdin keeps ffmpeg from reading the test's input, and -y lets it overwrite an existing
  // output.
  arguments.insert(arguments.begin(),
                   {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
  std::vector<char*> argv;
  // argv points into the strings of `arguments`, which stay alive until the child has been
  // spawned.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid;
  // A spawn failure, such as ffmpeg not being on PATH, is reported as -1.
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // A child killed by a signal also gives -1, so the caller sees a non-zero status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string madeMedia(const std::string& name, const std::vector<std::string>& arguments) {
  // Keyed by name alone: a later call with other arguments still gets the first file, and a name
  // whose ffmpeg failed is still recorded.
  static std::map<std::string, std::string> made;
  if (auto found = made.find(name); found != made.end()) return found->second;
  std::string path = folder() + "/" + name;
  auto all = arguments;
  // ffmpeg takes its output file as the last argument.
  all.push_back(path);
  EXPECT_EQ(runFFmpeg(all), 0) << "ffmpeg could not make " << name;
  made[name] = path;
  return path;
}

std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string writtenMedia(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::string path = folder() + "/" + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string concatenatedMedia(const std::string& name, const std::vector<std::string>& parts) {
  std::vector<unsigned char> all;
  for (const auto& part : parts) {
    auto bytes = fileBytes(part);
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  return writtenMedia(name, all);
}

std::vector<std::string> picturesAndSound(const std::vector<std::string>& encoding) {
  // Input 0 is the video and input 1 is the audio; madeMedia appends the output path after
  // `encoding`.
  std::vector<std::string> all = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4",
                                  "-f", "lavfi", "-i", "sine=duration=4"};
  all.insert(all.end(), encoding.begin(), encoding.end());
  return all;
}

SoundBesidePicture soundBesideOnePicture(const std::string& name, int side) {
  const std::string size = std::to_string(side) + "x" + std::to_string(side);
  auto picture =
      madeMedia(name + ".png", {"-f", "lavfi", "-i", "testsrc2=size=" + size, "-frames:v", "1",
                                "-pix_fmt", "rgba", "-c:v", "png", "-f", "image2"});
  auto withSound = madeMedia(
      name + ".mkv", {"-framerate", "1", "-i", picture, "-f", "lavfi", "-i", "sine=duration=2",
                      "-map", "0", "-map", "1", "-c:v", "copy", "-c:a", "flac"});
  return {picture, withSound};
}

SoundWithStillPicture soundWithStillPicture(const std::string& name, int seconds) {
  const std::string tone = "sine=duration=" + std::to_string(seconds);
  auto cover = madeMedia(name + "_cover.jpg", {"-f", "lavfi", "-i", "testsrc2=size=64x64",
                                               "-frames:v", "1", "-c:v", "mjpeg", "-f", "image2"});
  auto withCover = [&](const std::string& file, const std::string& codec) {
    // attached_pic marks the copied JPEG as cover art rather than as a video track.
    return madeMedia(file, {"-f", "lavfi", "-i", tone, "-i", cover, "-map", "0", "-map", "1",
                            "-c:a", codec, "-c:v", "copy", "-disposition:v", "attached_pic"});
  };
  return {withCover(name + ".mp3", "libmp3lame"), withCover(name + ".m4a", "aac"),
          madeMedia(name + ".mp4", {"-f", "lavfi", "-i", "color=size=160x120:rate=25:duration=0.04",
                                    "-f", "lavfi", "-i", tone, "-c:v", "libx264", "-pix_fmt",
                                    "yuv420p", "-c:a", "aac"})};
}

}  // namespace avfoundation::testing
