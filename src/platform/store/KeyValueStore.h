#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

enum class StoreValueType { Int, Float, String };

// One stored key with its value, as listed by KeyValueStore::Keys() for dumps.
struct StoreEntry {
  std::string key;
  StoreValueType type = StoreValueType::Int;
  int32_t intValue = 0;     // when type is Int
  float floatValue = 0.0f;  // when type is Float, bit for bit as written
  std::string stringValue;  // when type is String

  // The value as one line of text: ints in decimal, floats with enough digits to
  // read back exactly plus their raw bits, strings in double quotes.
  std::string ValueText() const;
  static const char* TypeName(StoreValueType type);
};

// What Open did. A failed open leaves the store working in memory, so the game
// plays on and only loses what it writes this session.
struct StoreOpenResult {
  bool ok = false;
  std::string error;                   // one line; empty when ok
  std::filesystem::path movedAsideTo;  // set when an unreadable file was moved out of the way
};

// The game's persistent key-value store: string keys, each holding a 32-bit int, a
// 32-bit float or a string. Backed by one SQLite file; a fresh store (or one whose
// Open failed) lives in memory only.
//
// - Every Set/Delete is committed and synced to disk before it returns: the game
//   never flushes, and a process killed right after a write keeps that write.
// - Reads are served from a copy of the table loaded at Open and updated by each
//   successful write; they never touch the disk. Only one store should have a given
//   file open at a time: the game holds a DataFolderLock on its data folder before it
//   opens the store there, and a second game on the folder plays in memory.
// - A read of an absent key, or of a key stored with another type, yields the default.
// - Floats read back bit for bit (raw bits are stored, NaN payloads included).
// - A file that is not a readable store is moved aside (renamed with a
//   ".corrupt-<UTC timestamp>" suffix, never deleted), an error line is logged and
//   the store starts empty in its place.
//
// Main thread only: nothing is locked.
class KeyValueStore {
 public:
  // File name of the game's store inside the data folder.
  static constexpr const char* kDefaultFileName = "store.db";

  KeyValueStore();  // empty, in memory
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // The store the game uses. Works in memory until the app opens it on a file.
  static KeyValueStore& Default();

  // Closes whatever was open and opens (or creates) the store file at path.
  // The folder must exist.
  StoreOpenResult Open(const std::filesystem::path& path);
  // Back to an empty in-memory store. Everything written so far is already on disk.
  void Close();
  bool IsPersistent() const;
  // The open file; empty when in memory.
  const std::filesystem::path& Path() const;

  int32_t GetInt(std::string_view key, int32_t defaultValue) const;
  float GetFloat(std::string_view key, float defaultValue) const;
  std::string GetString(std::string_view key, std::string_view defaultValue) const;

  // Writes replace the key's value and its type. They return false (and log an
  // error line) when the disk refused the write; the key then keeps its old value.
  bool SetInt(std::string_view key, int32_t value);
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);

  bool HasKey(std::string_view key) const;
  bool DeleteKey(std::string_view key);
  bool DeleteAll();

  // Every key with its type and value, sorted by key.
  std::vector<StoreEntry> Keys() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace pc
