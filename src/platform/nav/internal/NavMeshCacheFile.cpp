/*
 * Stores a built mesh on disk and reads it back only if it fits the present input. A hash over
 * geometry, settings and versions forms the key; the writer puts it in a fixed header in front of
 * the checksummed payload, and the reader compares it before looking at the payload. Writer and
 * Reader mirror each other: fields carry no tags, so a change to the order or width on one side
 * needs the same change on the other and a new format version. The reader fills a local result and
 * hands it over once the last check has passed.
 */
#include "platform/nav/internal/NavMeshCacheFile.h"

#include <DetourNavMesh.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

namespace pc::nav {
namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'P', 'C', 'N', 'A', 'V', 'M', 'S', 'H'};
// Magic, format version, Detour version, key, payload length and checksum: 40 bytes, which must
// equal what WriteNavMeshCache puts ahead of the payload.
constexpr size_t kHeaderSize = 8 + 4 + 4 + 8 + 8 + 8;
// A city's mesh is a few megabytes; anything this large is not ours.
constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;

static_assert(sizeof(Vector3) == 3 * sizeof(float), "vertices are hashed as packed floats");

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// Takes the hash so far and returns it extended by `size` bytes, so calls can be chained; a size
// of 0 returns it unchanged.
uint64_t Fnv1a(uint64_t hash, const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * kFnvPrime;
  return hash;
}

// Hashes the value's bytes as they lie in memory, so callers cast to fixed-width types and pass
// nothing with padding.
template <class T>
uint64_t HashValue(uint64_t hash, T value) {
  return Fnv1a(hash, &value, sizeof value);
}

class Writer {
 public:
  template <class T>
  void Put(T value) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&value);
    mBytes.insert(mBytes.end(), p, p + sizeof value);
  }
  void PutBytes(const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    mBytes.insert(mBytes.end(), p, p + size);
  }
  std::vector<unsigned char>& bytes() { return mBytes; }

 private:
  std::vector<unsigned char> mBytes;
};

// Reads fixed-size values off a byte range; any read past the end fails the reader.
class Reader {
 public:
  Reader(const unsigned char* data, size_t size) : mData(data), mSize(size) {}
  template <class T>
  bool Get(T& value) {
    // mAt stays at or below mSize, so the subtraction cannot wrap, whereas mAt plus a damaged
    // length could overflow.
    if (mSize - mAt < sizeof value) return false;
    std::memcpy(&value, mData + mAt, sizeof value);
    mAt += sizeof value;
    return true;
  }
  bool GetBytes(std::vector<unsigned char>& out, size_t size) {
    if (mSize - mAt < size) return false;
    // The length has been checked against the bytes left, so a damaged one cannot cause a huge
    // allocation.
    out.assign(mData + mAt, mData + mAt + size);
    mAt += size;
    return true;
  }
  bool AtEnd() const { return mAt == mSize; }

 private:
  const unsigned char* mData;
  size_t mSize;
  size_t mAt = 0;
};

std::string ErrnoText() {
  return std::strerror(errno);
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    // write may take only part of the data, so the loop advances by what was taken; a signal
    // before any byte was written (EINTR) just repeats the call.
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

uint64_t NavMeshCacheKey(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                         const NavMeshBuildSettings& s) {
  uint64_t h = kFnvOffset;
  h = Fnv1a(h, kMagic, sizeof kMagic);
  h = HashValue(h, kCacheFormatVersion);
  h = HashValue(h, static_cast<uint32_t>(DT_NAVMESH_VERSION));
  // Each array's length goes in ahead of its bytes, so the border between vertices and triangles
  // is part of the hash.
  h = HashValue(h, static_cast<uint64_t>(vertices.size()));
  h = Fnv1a(h, vertices.data(), vertices.size() * sizeof(Vector3));
  h = HashValue(h, static_cast<uint64_t>(triangles.size()));
  h = Fnv1a(h, triangles.data(), triangles.size() * sizeof(int));
  // Field by field: padding never reaches the hash, and maxBuildThreads does not
  // change the mesh.
  for (float v : {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.agentMaxClimb, s.agentMaxSlope,
                  s.regionMinSize, s.regionMergeSize, s.edgeMaxLength, s.edgeMaxError, s.detailSampleDistance,
                  s.detailSampleMaxError})
    h = HashValue(h, v);
  h = HashValue(h, static_cast<int32_t>(s.tileSize));
  return h;
}

CacheReadStatus ReadNavMeshCache(const fs::path& file, uint64_t key, float tileWidth, NavMeshTiles& out,
                                 std::string& reason) {
  std::error_code ec;
  // A failed lookup also gives false here and counts as Missing, with `reason` left alone.
  if (!fs::exists(file, ec)) return CacheReadStatus::Missing;
  const uintmax_t fileSize = fs::file_size(file, ec);
  if (ec) {
    reason = "cannot read its size: " + ec.message();
    return CacheReadStatus::Corrupt;
  }
  if (fileSize < kHeaderSize) {
    reason = "shorter than its header";
    return CacheReadStatus::Corrupt;
  }
  if (fileSize > kMaxFileSize) {
    reason = "larger than any mesh";
    return CacheReadStatus::Corrupt;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(fileSize));
  {
    std::ifstream in(file, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
      reason = "cannot be read";
      return CacheReadStatus::Corrupt;
    }
  }

  Reader header(bytes.data(), kHeaderSize);
  char magic[8];
  uint32_t format = 0, detourVersion = 0;
  uint64_t fileKey = 0, payloadSize = 0, checksum = 0;
  // The results can be ignored: the file holds at least kHeaderSize bytes and these six reads take
  // exactly that many.
  header.Get(magic);
  header.Get(format);
  header.Get(detourVersion);
  header.Get(fileKey);
  header.Get(payloadSize);
  header.Get(checksum);
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
    reason = "not a navmesh cache";
    return CacheReadStatus::Corrupt;
  }
  // The key covers both versions too, but testing them first gives the more exact reason.
  if (format != kCacheFormatVersion || detourVersion != static_cast<uint32_t>(DT_NAVMESH_VERSION)) {
    reason = "written by another version (format " + std::to_string(format) + ")";
    return CacheReadStatus::Mismatch;
  }
  if (fileKey != key) {
    reason = "built from other geometry or settings";
    return CacheReadStatus::Mismatch;
  }
  if (payloadSize != fileSize - kHeaderSize) {
    reason = "truncated or padded (" + std::to_string(fileSize - kHeaderSize) +
             " payload bytes, header says " + std::to_string(payloadSize) + ")";
    return CacheReadStatus::Corrupt;
  }
  const unsigned char* payload = bytes.data() + kHeaderSize;
  // Covers the payload alone; the header's fields are compared one by one above.
  if (Fnv1a(kFnvOffset, payload, static_cast<size_t>(payloadSize)) != checksum) {
    reason = "checksum does not match";
    return CacheReadStatus::Corrupt;
  }

  Reader r(payload, static_cast<size_t>(payloadSize));
  NavMeshTiles tiles;
  uint32_t tileCount = 0;
  bool ok = r.Get(tiles.origin.x) && r.Get(tiles.origin.y) && r.Get(tiles.origin.z) &&
            r.Get(tiles.tileWidth) && r.Get(tiles.maxTiles) && r.Get(tiles.maxPolys) && r.Get(tileCount);
  // Room for tiles and polygons as the builder sizes it: powers of two within
  // Detour's 32-bit ids, the tile room below twice the tiles present. Detour
  // allocates by these numbers, so a damaged one must not reach it.
  auto powerOfTwo = [](int v) { return v >= 1 && (v & (v - 1)) == 0; };
  // The width is compared exactly because it was stored as raw float bytes; a NaN fails too. For
  // the tile room, 5 tiles with maxTiles 8 pass (10 > 8), while 4 tiles with room for 8 are
  // refused (8 <= 8).
  if (!ok || !tiles.origin.IsFinite() || tiles.tileWidth != tileWidth || !powerOfTwo(tiles.maxTiles) ||
      !powerOfTwo(tiles.maxPolys) ||
      int64_t{tiles.maxTiles} * tiles.maxPolys > (int64_t{1} << kTileAndPolyBits) || tileCount < 1 ||
      tileCount > static_cast<uint32_t>(tiles.maxTiles) ||
      (tiles.maxTiles > 1 && uint64_t{tileCount} * 2 <= static_cast<uint64_t>(tiles.maxTiles))) {
    reason = "mesh parameters are out of range";
    return CacheReadStatus::Corrupt;
  }
  tiles.tiles.resize(tileCount);
  for (uint32_t i = 0; i < tileCount; ++i) {
    TileBlob& tile = tiles.tiles[i];
    uint32_t length = 0;
    if (!r.Get(tile.x) || !r.Get(tile.y) || !r.Get(length) || !r.GetBytes(tile.bytes, length)) {
      reason = "tile " + std::to_string(i) + " runs past the end";
      return CacheReadStatus::Corrupt;
    }
    // The check is given the grid values in `tiles`, so those are read and range-checked before
    // the first tile.
    if (std::string problem = CheckTileBlob(tile, tiles); !problem.empty()) {
      reason = "tile " + std::to_string(i) + ": " + problem;
      return CacheReadStatus::Corrupt;
    }
  }
  if (!r.AtEnd()) {
    reason = "bytes after the last tile";
    return CacheReadStatus::Corrupt;
  }
  // On every other return `out` keeps what the caller passed in.
  out = std::move(tiles);
  return CacheReadStatus::Loaded;
}

// Builds the payload first, because the header in front of it holds its length and checksum.
std::string WriteNavMeshCache(const fs::path& file, uint64_t key, const NavMeshTiles& tiles) {
  Writer payload;
  payload.Put(tiles.origin.x);
  payload.Put(tiles.origin.y);
  payload.Put(tiles.origin.z);
  payload.Put(tiles.tileWidth);
  payload.Put(static_cast<int32_t>(tiles.maxTiles));
  payload.Put(static_cast<int32_t>(tiles.maxPolys));
  payload.Put(static_cast<uint32_t>(tiles.tiles.size()));
  for (const TileBlob& tile : tiles.tiles) {
    payload.Put(static_cast<int32_t>(tile.x));
    payload.Put(static_cast<int32_t>(tile.y));
    payload.Put(static_cast<uint32_t>(tile.bytes.size()));
    payload.PutBytes(tile.bytes.data(), tile.bytes.size());
  }
  const std::vector<unsigned char>& body = payload.bytes();
  Writer all;
  all.PutBytes(kMagic, sizeof kMagic);
  all.Put(kCacheFormatVersion);
  all.Put(static_cast<uint32_t>(DT_NAVMESH_VERSION));
  all.Put(key);
  all.Put(static_cast<uint64_t>(body.size()));
  all.Put(Fnv1a(kFnvOffset, body.data(), body.size()));
  all.PutBytes(body.data(), body.size());

  // The process id keeps two running games from writing into the same temp file. It sits in the
  // target's folder because rename cannot cross file systems.
  const fs::path temp = file.string() + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create " + temp.string() + ": " + ErrnoText();
  std::string error;
  // fsync has to come before the rename: otherwise a crash could leave the final name on a file
  // whose data had not reached the disk.
  if (!WriteAll(fd, all.bytes().data(), all.bytes().size()))
    error = "cannot write " + temp.string() + ": " + ErrnoText();
  else if (::fsync(fd) != 0)
    error = "cannot sync " + temp.string() + ": " + ErrnoText();
  // Closes after a failed write as well, so the descriptor is not leaked, but keeps the first
  // error.
  if (::close(fd) != 0 && error.empty()) error = "cannot close " + temp.string() + ": " + ErrnoText();
  if (error.empty() && ::rename(temp.c_str(), file.c_str()) != 0)
    error = "cannot rename " + temp.string() + " to " + file.string() + ": " + ErrnoText();
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return error;
  }
  // Make the rename itself durable; a failure here only risks the old cache coming back.
  const int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace pc::nav
