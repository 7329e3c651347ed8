/*
 * Does file work on local storage, mostly through POSIX calls, and returns each outcome as a value
 * whose error text is empty on success. No state is kept between calls. A write fills a hidden
 * temporary file beside the target, flushes it and renames it into place. IsPartialWrite
 * recognises such a file by its name alone, so it and WriteAllBytes must agree on the pattern.
 * File times pass through two converters between timespec and the WallClock time point.
 */
#include "platform/files/Files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace pc {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartialMarker = ".part-";
// IsPartialWrite counts back from the end of the name by this length, so it must equal the number
// of X's in WriteAllBytes' pattern.
constexpr size_t kPartialRandomLength = 6;  // mkstemp's XXXXXX

// The error code is a parameter because building the text, or a clean-up call before it, may
// change errno.
std::string Failure(std::string_view what, const fs::path& path, int err) {
  std::string text(what);
  text += " ";
  text += path.string();
  text += ": ";
  text += std::strerror(err);
  return text;
}

WallClock::TimePoint FromTimespec(const timespec& t) {
  auto since = std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  return WallClock::TimePoint(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

// Rounds down rather than towards zero, since tv_nsec must lie in 0..999999999 even before 1970:
// -1.5 s becomes tv_sec -2 and tv_nsec 500000000.
timespec ToTimespec(WallClock::TimePoint moment) {
  auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch());
  auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  timespec t{};
  t.tv_sec = static_cast<time_t>(seconds.count());
  t.tv_nsec = static_cast<long>((since - seconds).count());
  return t;
}

// Writes everything, retrying short writes and interrupted calls.
bool WriteFully(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Makes a rename in `folder` durable. File systems that cannot sync a folder
// (EINVAL) already keep their renames in order.
void SyncFolder(const fs::path& folder) {
  // Best effort: by now the rename has happened, so a folder that cannot be opened or synced is
  // not reported to the caller.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool Files::Exists(const fs::path& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Files::FolderExists(const fs::path& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileResult Files::Delete(const fs::path& path) {
  FileResult result;
  if (path.empty()) {
    result.error = "Cannot delete a file without a name";
    return result;
  }
  // ENOENT counts as success, so deleting the same file twice is harmless.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) result.error = Failure("Cannot delete", path, errno);
  return result;
}

FileResult Files::WriteAllBytes(const fs::path& path, std::string_view bytes) {
  return WriteAllBytes(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

FileResult Files::WriteAllBytes(const fs::path& path, std::span<const uint8_t> bytes) {
  FileResult result;
  if (path.empty() || !path.has_filename()) {
    result.error = "Cannot write a file without a name: \"" + path.string() + "\"";
    return result;
  }
  fs::path folder = path.parent_path();
  // A bare file name has an empty parent path; "." gives the temporary file and SyncFolder a real
  // folder to work in.
  if (folder.empty()) folder = ".";
  // The temporary file shares the target's folder because rename cannot cross file systems. For
  // "/data/a.png" the pattern is "/data/.a.png.part-XXXXXX"; mkostemp replaces the X's in place,
  // so afterwards the string holds the real name.
  std::string pattern =
      (folder / ("." + path.filename().string() + std::string(kPartialMarker) + "XXXXXX")).string();
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    result.error = Failure("Cannot write", path, errno);
    return result;
  }
  const fs::path temporary = pattern;
  int err = 0;
  // mkostemp creates the file readable by its owner only, hence the fchmod. The fsync must come
  // before the rename, or a crash could leave the new name pointing at data that never reached the
  // disk. The chain stops at the first failure and saves errno at once.
  if (::fchmod(fd, 0644) != 0 || !WriteFully(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) err = errno;
  // The descriptor is closed whatever happened before, but an earlier error is kept as the one to
  // report.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  // Until the rename succeeds the old file is untouched, so removing the temporary file undoes the
  // whole attempt.
  if (err != 0) {
    ::unlink(temporary.c_str());
    result.error = Failure("Cannot write", path, err);
    return result;
  }
  SyncFolder(folder);
  return result;
}

FileValue<std::vector<uint8_t>> Files::ReadAllBytes(const fs::path& path, size_t limit) {
  FileValue<std::vector<uint8_t>> result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.error = Failure("Cannot read", path, errno);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result.error = Failure("Cannot read", path, S_ISDIR(info.st_mode) ? EISDIR : errno);
    ::close(fd);
    return result;
  }
  // Refuses an oversized file before any memory is reserved for it; the loop below enforces the
  // limit again in case the file grows.
  if (static_cast<uint64_t>(info.st_size) > limit) {
    result.error = "Cannot read " + path.string() + ": larger than " + std::to_string(limit) + " bytes";
    ::close(fd);
    return result;
  }
  std::vector<uint8_t> data(static_cast<size_t>(info.st_size));
  size_t filled = 0;
  // Reads to the end, not just st_size bytes: the file may grow or shrink meanwhile.
  while (true) {
    if (filled == data.size()) {
      // The buffer is full and may not grow, so a single extra byte is requested to tell a file of
      // exactly `limit` bytes from a larger one.
      if (data.size() >= limit) {
        uint8_t probe = 0;
        ssize_t more = ::read(fd, &probe, 1);
        if (more > 0) {
          result.error = "Cannot read " + path.string() + ": larger than " + std::to_string(limit) + " bytes";
          ::close(fd);
          return result;
        }
        break;
      }
      // Doubles the buffer, to at least 4096 bytes and at most `limit`. A 100-byte file fills its
      // first buffer, grows it to 4096, then reads 0 bytes and ends; the final resize trims it
      // back to 100.
      data.resize(std::min(limit, std::max<size_t>(data.size() * 2, 4096)));
    }
    ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = Failure("Cannot read", path, errno);
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(filled);
  result.value = std::move(data);
  return result;
}

FileValue<WallClock::TimePoint> Files::GetLastWriteTime(const fs::path& path) {
  FileValue<WallClock::TimePoint> result;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    result.error = Failure("Cannot read the time of", path, errno);
    return result;
  }
  result.value = FromTimespec(info.st_mtim);
  return result;
}

FileResult Files::SetLastWriteTime(const fs::path& path, WallClock::TimePoint moment) {
  FileResult result;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // the access time stays
  times[1] = ToTimespec(moment);
  // With flags 0 a symbolic link is followed, so the time is set on the file it points to.
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    result.error = Failure("Cannot set the time of", path, errno);
  return result;
}

FileValue<std::vector<FileEntry>> Files::ListFiles(const fs::path& folder) {
  FileValue<std::vector<FileEntry>> result;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    result.error = "Cannot list " + folder.string() + ": " + ec.message();
    return result;
  }
  // A failed increment may itself end the loop, which is why `ec` is tested again after it.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    struct stat info {};
    // A file that vanishes between the listing and the stat is simply not listed.
    if (::stat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    FileEntry entry;
    entry.path = it->path();
    entry.name = it->path().filename().string();
    entry.lastWriteTime = FromTimespec(info.st_mtim);
    entry.size = static_cast<uint64_t>(info.st_size);
    result.value.push_back(std::move(entry));
  }
  if (ec) {
    // A listing that broke off midway is dropped, so callers never get a partial list along with
    // an error.
    result.value.clear();
    result.error = "Cannot list " + folder.string() + ": " + ec.message();
    return result;
  }
  // Directory order is unspecified. Names compare by character code, so "b10" comes before "b2".
  std::sort(result.value.begin(), result.value.end(),
            [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
  return result;
}

FileNameParts Files::SplitFileName(std::string_view pathOrUrl) {
  size_t slash = pathOrUrl.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? pathOrUrl : pathOrUrl.substr(slash + 1);
  FileNameParts parts;
  size_t dot = name.find_last_of('.');
  // Only the last dot splits: "a.tar.gz" gives "a.tar" and ".gz". With no usable dot the whole
  // name is kept and the extension stays empty.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
    parts.name = std::string(name);
    return parts;
  }
  parts.name = std::string(name.substr(0, dot));
  parts.extension = std::string(name.substr(dot));
  return parts;
}

bool Files::IsPartialWrite(std::string_view fileName) {
  if (fileName.size() < 1 + kPartialMarker.size() + kPartialRandomLength || fileName.front() != '.')
    return false;
  size_t marker = fileName.size() - kPartialRandomLength - kPartialMarker.size();
  // The marker must start at index 2 or later, leaving at least one character of the original name
  // after the leading dot. In ".a.part-Xy12Zq", 14 characters long, it starts at 14 - 6 - 6 = 2.
  return marker >= 2 && fileName.substr(marker, kPartialMarker.size()) == kPartialMarker;
}

}  // namespace pc
