#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/math/Vector3.h"
#include "platform/nav/NavMeshBuildSettings.h"
#include "platform/nav/internal/NavMeshTiles.h"

namespace pc::nav {

// The on-disk form of a built mesh, little-endian as written by this machine:
//
//   "PCNAVMSH"  8 bytes
//   u32 format version, u32 Detour tile version
//   u64 key      hash of the input geometry, the settings and both versions
//   u64 payload length, u64 payload checksum (FNV-1a)
//   payload:     f32 origin x, y, z, f32 tile width, i32 max tiles, i32 max polygons,
//                u32 tile count, then per tile i32 x, i32 y, u32 length, tile bytes
//
// The key and the versions come first so that a cache for other input reads as
// a mismatch, not as damage.
constexpr uint32_t kCacheFormatVersion = 1;

enum class CacheReadStatus { Loaded, Missing, Mismatch, Corrupt };

uint64_t NavMeshCacheKey(const std::vector<Vector3>& vertices, const std::vector<int>& triangles,
                         const NavMeshBuildSettings& settings);

// Reads and checks the whole file (lengths, checksum, the grid against
// `tileWidth` from the settings, every tile blob) before anything reaches
// Detour. `reason` says what was wrong for Mismatch and Corrupt.
CacheReadStatus ReadNavMeshCache(const std::filesystem::path& file, uint64_t key, float tileWidth,
                                 NavMeshTiles& out, std::string& reason);

// Writes to a temp file beside `file`, syncs it and renames it over `file`, so a
// crash leaves the old cache or the new one, never half of one. Returns an
// empty text on success, else why it failed (the temp file is removed).
std::string WriteNavMeshCache(const std::filesystem::path& file, uint64_t key, const NavMeshTiles& tiles);

}  // namespace pc::nav
