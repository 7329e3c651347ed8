#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/WallClock.h"

namespace pc {

// What a file operation did: an empty `error` means it did its work. The error is
// one line naming the file and the system's reason.
struct FileResult {
  std::string error;
  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

// A value read from the disk, or why it could not be read.
template <class T>
struct FileValue {
  T value{};
  std::string error;  // empty when `value` holds what was read
  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

// One file found by Files::ListFiles.
struct FileEntry {
  std::filesystem::path path;  // folder / name
  std::string name;            // the file's name in its folder
  WallClock::TimePoint lastWriteTime;
  uint64_t size = 0;  // [Units: bytes]
};

// A file name split at its extension: name + extension is the whole file name.
struct FileNameParts {
  std::string name;       // "race01" for ".../race01.png"
  std::string extension;  // ".png", with its dot; empty when there is none
};

// The game's file operations on local storage (the data folder and whatever the
// app is pointed at). Nothing here throws: every failure comes back as a value.
// Any thread may call them; two writers of one file decide nothing between them
// except that each rename is whole.
class Files {
 public:
  // The largest file ReadAllBytes reads unless told otherwise. [Units: bytes]
  static constexpr size_t kDefaultReadLimit = 64u * 1024u * 1024u;

  // Whether `path` names a regular file (a folder is not a file).
  static bool Exists(const std::filesystem::path& path);
  static bool FolderExists(const std::filesystem::path& path);

  // Removes the file. A file that is already absent is no error; a folder is.
  static FileResult Delete(const std::filesystem::path& path);

  // Creates or replaces the file with exactly `bytes`, all or nothing: the bytes go
  // to a temporary file in the same folder (see IsPartialWrite), are synced to the
  // disk, and the temporary file is then renamed over `path`. A crash at any moment
  // leaves either the old file or the whole new one, never a part. The folder must
  // exist.
  static FileResult WriteAllBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
  static FileResult WriteAllBytes(const std::filesystem::path& path, std::string_view bytes);

  // The whole file; a file larger than `limit` bytes is an error.
  static FileValue<std::vector<uint8_t>> ReadAllBytes(const std::filesystem::path& path,
                                                      size_t limit = kDefaultReadLimit);

  static FileValue<WallClock::TimePoint> GetLastWriteTime(const std::filesystem::path& path);
  // Sets the file's last-write time (to the nanosecond where the file system keeps it).
  static FileResult SetLastWriteTime(const std::filesystem::path& path, WallClock::TimePoint moment);

  // The regular files directly in `folder` (sub-folders are not entered), sorted by name.
  static FileValue<std::vector<FileEntry>> ListFiles(const std::filesystem::path& folder);

  // Splits the last element of a path or URL ("http://host/img/race01.png",
  // "/data/race01_7.png") at its extension. The extension starts at the last "."
  // of the name, unless that dot opens the name (".hidden") or ends it ("name.").
  static FileNameParts SplitFileName(std::string_view pathOrUrl);

  // Whether `fileName` is one of WriteAllBytes' temporary files (".<name>.part-XXXXXX"),
  // which only a crash in the middle of a write leaves behind.
  static bool IsPartialWrite(std::string_view fileName);
};

}  // namespace pc
