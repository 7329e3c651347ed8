#include "platform/store/KeyValueStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/core/Log.h"

namespace pc {

namespace {

// On disk: one row per key. `type` is the StoreValueType as a number; `value` holds
// an INTEGER for ints, the float's raw 32 bits as an unsigned INTEGER for floats, and
// TEXT for strings. The value column has no declared type, so SQLite never converts
// what we bind (a string "12" stays text).
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS entries ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL,"
    " value"
    ") WITHOUT ROWID";
constexpr const char* kHasTable = "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'entries'";
constexpr const char* kSelectAll = "SELECT key, type, value FROM entries";
constexpr const char* kUpsert =
    "INSERT INTO entries (key, type, value) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kDelete = "DELETE FROM entries WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM entries";

constexpr int kBusyTimeoutMs = 2000;
// Side files SQLite may keep next to the store; they travel with it when it is moved aside.
constexpr const char* kSideSuffixes[] = {"-wal", "-shm", "-journal"};

struct CachedValue {
  StoreValueType type;
  int32_t number;  // the int, or the float's raw bits
  std::string text;
};

struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

using ValueMap = std::unordered_map<std::string, CachedValue, KeyHash, std::equal_to<>>;

// An empty string_view may carry a null pointer, which SQLite would bind as NULL.
const char* TextPointer(std::string_view text) {
  return text.data() != nullptr ? text.data() : "";
}

// The SQLite connection with its write statements, prepared once per open.
class Database {
 public:
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() {
    for (sqlite3_stmt* statement : {mUpsert, mDelete, mDeleteAll}) sqlite3_finalize(statement);
    if (mDb != nullptr) sqlite3_close_v2(mDb);
  }

  sqlite3* mDb = nullptr;
  sqlite3_stmt* mUpsert = nullptr;
  sqlite3_stmt* mDelete = nullptr;
  sqlite3_stmt* mDeleteAll = nullptr;
};

struct OpenFailure {
  std::string reason;
  // The file is there but is not a store we can read (garbage, damaged, another
  // program's database): it is moved aside. Other failures (no permission, locked,
  // disk errors) leave the file alone.
  bool unreadable = false;
};

bool IsUnreadableCode(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

OpenFailure FailureFrom(sqlite3* db, int code) {
  return {db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code), IsUnreadableCode(code)};
}

// Runs a statement that returns at most one row of interest; gives its first column.
std::optional<OpenFailure> StepForText(sqlite3* db, const char* sql, std::string* firstColumn) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) return FailureFrom(db, rc);
  rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW && firstColumn != nullptr) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    *firstColumn = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }
  if (rc == SQLITE_ROW)
    rc = SQLITE_DONE;
  else if (rc == SQLITE_DONE && firstColumn != nullptr)
    firstColumn->clear();
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) return FailureFrom(db, rc);
  return std::nullopt;
}

std::optional<OpenFailure> LoadRows(sqlite3* db, ValueMap& values, int& skipped) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, kSelectAll, -1, &statement, nullptr);
  if (rc != SQLITE_OK) {
    // A table of that name with other columns: some other program's file.
    return OpenFailure{std::string("not a store file: ") + sqlite3_errmsg(db), true};
  }
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    if (sqlite3_column_type(statement, 0) != SQLITE_TEXT) {
      ++skipped;
      continue;
    }
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    int64_t type = sqlite3_column_int64(statement, 1);
    int valueType = sqlite3_column_type(statement, 2);
    int64_t number = valueType == SQLITE_INTEGER ? sqlite3_column_int64(statement, 2) : 0;
    if (type == static_cast<int64_t>(StoreValueType::Int) && valueType == SQLITE_INTEGER &&
        number >= INT32_MIN && number <= INT32_MAX) {
      values[key] = {StoreValueType::Int, static_cast<int32_t>(number), {}};
    } else if (type == static_cast<int64_t>(StoreValueType::Float) && valueType == SQLITE_INTEGER &&
               number >= 0 && number <= UINT32_MAX) {
      values[key] = {StoreValueType::Float, std::bit_cast<int32_t>(static_cast<uint32_t>(number)), {}};
    } else if (type == static_cast<int64_t>(StoreValueType::String) && valueType == SQLITE_TEXT) {
      std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)),
                       static_cast<size_t>(sqlite3_column_bytes(statement, 2)));
      values[key] = {StoreValueType::String, 0, std::move(text)};
    } else {
      ++skipped;
    }
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) return FailureFrom(db, rc);
  return std::nullopt;
}

// Opens the file, checks that it is a healthy store, switches on durable writes,
// prepares the write statements and reads every row. The checks and the read come
// before anything is written, so a file that fails them is moved aside as it was found.
std::optional<OpenFailure> AttemptOpen(const std::filesystem::path& path, Database& database,
                                       ValueMap& values, int& skipped) {
  values.clear();
  skipped = 0;
  int rc = sqlite3_open_v2(path.c_str(), &database.mDb,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) return FailureFrom(database.mDb, rc);
  sqlite3* db = database.mDb;
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Until the file passed its checks, closing must not checkpoint: that would fold a
  // journal into a damaged file, or delete it, before the file is moved aside.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (sqlite3_db_readonly(db, "main") == 1) return OpenFailure{"the file is read-only", false};

  // Reads every page: garbage, truncation and damaged pages all show up here.
  std::string check;
  if (auto failure = StepForText(db, "PRAGMA quick_check", &check)) return failure;
  if (check != "ok") return OpenFailure{"damaged: " + check, true};

  std::string hasTable;
  if (auto failure = StepForText(db, kHasTable, &hasTable)) return failure;
  if (!hasTable.empty()) {
    if (auto failure = LoadRows(db, values, skipped)) return failure;
  }

  // WAL with a sync on every commit: a write that returned is on disk. Where the file
  // system cannot do WAL, SQLite keeps its rollback journal, equally durable with FULL.
  if (auto failure = StepForText(db, "PRAGMA journal_mode = WAL", nullptr)) return failure;
  if (auto failure = StepForText(db, "PRAGMA synchronous = FULL", nullptr)) return failure;
  if (hasTable.empty()) {
    if (auto failure = StepForText(db, kCreateTable, nullptr)) return failure;
  }
  for (auto [sql, statement] : {std::pair{kUpsert, &database.mUpsert}, std::pair{kDelete, &database.mDelete},
                                std::pair{kDeleteAll, &database.mDeleteAll}}) {
    rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
    if (rc != SQLITE_OK) return OpenFailure{std::string("not a store file: ") + sqlite3_errmsg(db), true};
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return std::nullopt;
}

std::string UtcStamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &utc);
  return buffer;
}

std::filesystem::path WithSuffix(const std::filesystem::path& path, std::string_view suffix) {
  std::filesystem::path result = path;
  result += std::string(suffix);
  return result;
}

bool AnyExists(const std::filesystem::path& base) {
  std::error_code ec;
  if (std::filesystem::exists(base, ec)) return true;
  for (const char* suffix : kSideSuffixes)
    if (std::filesystem::exists(WithSuffix(base, suffix), ec)) return true;
  return false;
}

// Renames the store and its side files to "<file>.corrupt-<stamp>[-n]" (side files
// keep their SQLite suffix after it, so the moved copy opens with its journal).
// Returns the new name of the store file, or an error text.
std::pair<std::filesystem::path, std::string> MoveAside(const std::filesystem::path& path) {
  std::filesystem::path base = WithSuffix(path, ".corrupt-" + UtcStamp());
  std::filesystem::path target = base;
  for (int n = 1; AnyExists(target); ++n) target = WithSuffix(base, "-" + std::to_string(n));

  std::error_code ec;
  std::filesystem::rename(path, target, ec);
  if (ec) return {{}, ec.message()};
  for (const char* suffix : kSideSuffixes) {
    std::filesystem::path side = WithSuffix(path, suffix);
    if (!std::filesystem::exists(side, ec)) continue;
    std::filesystem::rename(side, WithSuffix(target, suffix), ec);
    if (ec) return {{}, "moved the file but not " + side.string() + ": " + ec.message()};
  }
  return {target, {}};
}

}  // namespace

struct KeyValueStore::Impl {
  // Null while the store lives in memory.
  std::unique_ptr<Database> database;
  std::filesystem::path path;
  ValueMap values;

  const CachedValue* Find(std::string_view key) const {
    auto it = values.find(key);
    return it != values.end() ? &it->second : nullptr;
  }

  void Remember(std::string_view key, CachedValue value) {
    auto it = values.find(key);
    if (it != values.end())
      it->second = std::move(value);
    else
      values.emplace(std::string(key), std::move(value));
  }

  bool Fail(const std::string& what) {
    Log::Error("Store " + what + " failed (" + sqlite3_errmsg(database->mDb) + ")");
    return false;
  }

  static std::string OfKey(const char* action, std::string_view key) {
    return std::string(action) + " of key \"" + std::string(key) + "\"";
  }

  bool Write(std::string_view key, CachedValue value) {
    if (database) {
      sqlite3_stmt* statement = database->mUpsert;
      sqlite3_bind_text(statement, 1, TextPointer(key), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_bind_int(statement, 2, static_cast<int>(value.type));
      if (value.type == StoreValueType::Int)
        sqlite3_bind_int64(statement, 3, value.number);
      else if (value.type == StoreValueType::Float)
        sqlite3_bind_int64(statement, 3, std::bit_cast<uint32_t>(value.number));
      else
        sqlite3_bind_text(statement, 3, TextPointer(value.text), static_cast<int>(value.text.size()),
                          SQLITE_STATIC);
      int rc = sqlite3_step(statement);
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
      if (rc != SQLITE_DONE) return Fail(OfKey("write", key));
    }
    Remember(key, std::move(value));
    return true;
  }
};

KeyValueStore::KeyValueStore() : mImpl(std::make_unique<Impl>()) {}

KeyValueStore::~KeyValueStore() = default;

KeyValueStore& KeyValueStore::Default() {
  static KeyValueStore store;
  return store;
}

StoreOpenResult KeyValueStore::Open(const std::filesystem::path& path) {
  Close();
  StoreOpenResult result;
  auto database = std::make_unique<Database>();
  ValueMap values;
  int skipped = 0;
  std::optional<OpenFailure> failure = AttemptOpen(path, *database, values, skipped);

  if (failure && failure->unreadable) {
    database.reset();  // the file must be closed before it can be renamed
    auto [movedTo, moveError] = MoveAside(path);
    if (!moveError.empty()) {
      result.error = "Store file " + path.string() + " is unreadable (" + failure->reason +
                     ") and could not be moved aside (" + moveError +
                     "); the store keeps its values in memory only";
      Log::Error(result.error);
      return result;
    }
    Log::Error("Store file " + path.string() + " is unreadable (" + failure->reason + "); moved it to " +
               movedTo.string() + " and started an empty store");
    result.movedAsideTo = movedTo;
    database = std::make_unique<Database>();
    failure = AttemptOpen(path, *database, values, skipped);
  }
  if (failure) {
    result.error = "Cannot open store file " + path.string() + " (" + failure->reason +
                   "); the store keeps its values in memory only";
    Log::Error(result.error);
    return result;
  }
  if (skipped > 0) {
    Log::Warning("Store file " + path.string() + ": ignored " + std::to_string(skipped) +
                 " entries with a value of an unknown type");
  }
  mImpl->database = std::move(database);
  mImpl->path = path;
  mImpl->values = std::move(values);
  result.ok = true;
  return result;
}

void KeyValueStore::Close() {
  mImpl->database.reset();
  mImpl->path.clear();
  mImpl->values.clear();
}

bool KeyValueStore::IsPersistent() const {
  return mImpl->database != nullptr;
}

const std::filesystem::path& KeyValueStore::Path() const {
  return mImpl->path;
}

int32_t KeyValueStore::GetInt(std::string_view key, int32_t defaultValue) const {
  const CachedValue* value = mImpl->Find(key);
  return value != nullptr && value->type == StoreValueType::Int ? value->number : defaultValue;
}

float KeyValueStore::GetFloat(std::string_view key, float defaultValue) const {
  const CachedValue* value = mImpl->Find(key);
  return value != nullptr && value->type == StoreValueType::Float ? std::bit_cast<float>(value->number)
                                                                  : defaultValue;
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) const {
  const CachedValue* value = mImpl->Find(key);
  return value != nullptr && value->type == StoreValueType::String ? value->text : std::string(defaultValue);
}

bool KeyValueStore::SetInt(std::string_view key, int32_t value) {
  return mImpl->Write(key, {StoreValueType::Int, value, {}});
}

bool KeyValueStore::SetFloat(std::string_view key, float value) {
  return mImpl->Write(key, {StoreValueType::Float, std::bit_cast<int32_t>(value), {}});
}

bool KeyValueStore::SetString(std::string_view key, std::string_view value) {
  return mImpl->Write(key, {StoreValueType::String, 0, std::string(value)});
}

bool KeyValueStore::HasKey(std::string_view key) const {
  return mImpl->Find(key) != nullptr;
}

bool KeyValueStore::DeleteKey(std::string_view key) {
  if (mImpl->database) {
    sqlite3_stmt* statement = mImpl->database->mDelete;
    sqlite3_bind_text(statement, 1, TextPointer(key), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) return mImpl->Fail(Impl::OfKey("delete", key));
  }
  auto it = mImpl->values.find(key);
  if (it != mImpl->values.end()) mImpl->values.erase(it);
  return true;
}

bool KeyValueStore::DeleteAll() {
  if (mImpl->database) {
    sqlite3_stmt* statement = mImpl->database->mDeleteAll;
    int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) return mImpl->Fail("delete of all keys");
  }
  mImpl->values.clear();
  return true;
}

std::vector<StoreEntry> KeyValueStore::Keys() const {
  std::vector<StoreEntry> entries;
  entries.reserve(mImpl->values.size());
  for (const auto& [key, value] : mImpl->values) {
    StoreEntry entry;
    entry.key = key;
    entry.type = value.type;
    if (value.type == StoreValueType::Int) entry.intValue = value.number;
    if (value.type == StoreValueType::Float) entry.floatValue = std::bit_cast<float>(value.number);
    if (value.type == StoreValueType::String) entry.stringValue = value.text;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const StoreEntry& a, const StoreEntry& b) { return a.key < b.key; });
  return entries;
}

const char* StoreEntry::TypeName(StoreValueType type) {
  switch (type) {
    case StoreValueType::Int:
      return "int";
    case StoreValueType::Float:
      return "float";
    case StoreValueType::String:
      return "string";
  }
  return "int";
}

std::string StoreEntry::ValueText() const {
  char buffer[64];
  switch (type) {
    case StoreValueType::Int:
      return std::to_string(intValue);
    case StoreValueType::Float:
      std::snprintf(buffer, sizeof buffer, "%.9g (0x%08" PRIx32 ")", static_cast<double>(floatValue),
                    std::bit_cast<uint32_t>(floatValue));
      return buffer;
    case StoreValueType::String:
      break;
  }
  std::string text = "\"";
  for (unsigned char c : stringValue) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      text += buffer;
    } else {
      text += static_cast<char>(c);
    }
  }
  text += '"';
  return text;
}

}  // namespace pc
