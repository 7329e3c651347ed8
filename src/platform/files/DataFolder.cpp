#include "platform/files/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace pc {

namespace {

constexpr const char* kFolderName = "patrol-city";

std::filesystem::path& CurrentFolder() {
  static std::filesystem::path folder;
  return folder;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "";
  return found->pw_dir != nullptr ? found->pw_dir : "";
}

}  // namespace

DataFolderResult ResolveDataFolder(std::string_view dataDirOption) {
  DataFolderResult result;
  std::filesystem::path folder;
  if (!dataDirOption.empty()) {
    folder = std::filesystem::path(dataDirOption);
  } else if (std::string xdg = Environment("XDG_DATA_HOME");
             !xdg.empty() && std::filesystem::path(xdg).is_absolute()) {
    folder = std::filesystem::path(xdg) / kFolderName;
  } else {
    std::string home = Environment("HOME");
    if (home.empty()) home = AccountHome();
    if (home.empty()) {
      result.error = "Cannot find a data folder: no --data-dir, XDG_DATA_HOME or home directory";
      return result;
    }
    folder = std::filesystem::path(home) / ".local" / "share" / kFolderName;
  }

  std::error_code ec;
  result.path = std::filesystem::absolute(folder, ec).lexically_normal();
  if (ec) result.path = folder;
  if (!result.path.has_filename() && result.path != result.path.root_path())
    result.path = result.path.parent_path();
  std::filesystem::create_directories(result.path, ec);
  if (ec) {
    result.error = "Cannot create the data folder " + result.path.string() + ": " + ec.message();
    return result;
  }
  if (!std::filesystem::is_directory(result.path, ec)) {
    result.error = "The data folder " + result.path.string() + " is not a folder";
    return result;
  }
  result.ok = true;
  return result;
}

void SetDataFolder(const std::filesystem::path& folder) { CurrentFolder() = folder; }

const std::filesystem::path& DataFolder() { return CurrentFolder(); }

}  // namespace pc
