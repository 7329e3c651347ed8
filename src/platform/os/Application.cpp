/*
 * Serves the game's requests to open an address or to quit, keeping their record in the
 * process-wide OsState. OpenURL records the address, checks it with IsOpenableURL and then passes
 * it to the opener if one is installed. Quit counts the request and forwards it to the Runtime
 * when there is one.
 */
#include "platform/os/Application.h"

#include "platform/core/Log.h"
#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"
#include "platform/os/UrlOpener.h"
#include "platform/os/internal/OsState.h"

namespace pc {

namespace {

constexpr size_t kMaxUrlLength = 4096;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// For the log: one line, nothing a terminal would act on.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 200)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (text.size() > 200) out += "...";
  return out;
}

}  // namespace

bool Application::IsOpenableURL(std::string_view url) {
  size_t rest;
  if (StartsWithNoCase(url, "https://"))
    rest = 8;
  else if (StartsWithNoCase(url, "http://"))
    rest = 7;
  else
    return false;
  if (url.size() <= rest || url.size() > kMaxUrlLength) return false;
  // Non-ASCII bytes are negative where char is signed and fail the first test; where it is
  // unsigned they fail the second.
  for (char c : url)
    if (c <= 0x20 || c >= 0x7F) return false;  // spaces, control characters, non-ASCII bytes
  return true;
}

void Application::OpenURL(const std::string& url) {
  internal::OsState& s = internal::TheOsState();
  s.openedUrls.push_back(url);
  if (!IsOpenableURL(url)) {
    Log::Warning("OpenURL refused an address that is not a plain http or https address: " + Printable(url));
    return;
  }
  if (s.opener) s.opener->Open(url);
}

const std::vector<std::string>& Application::openedURLs() {
  return internal::TheOsState().openedUrls;
}

void Application::Quit() {
  // Counted even without a Runtime, so isQuitRequested still answers true.
  ++internal::TheOsState().quitRequests;
  if (Runtime::Exists()) Runtime::Get().RequestQuit();
}

bool Application::isQuitRequested() {
  return internal::TheOsState().quitRequests > 0;
}

int Application::quitRequestCount() {
  return internal::TheOsState().quitRequests;
}

const std::string& Application::platform() {
  return internal::TheOsState().platform;
}

void Application::SetPlatform(std::string name) {
  internal::TheOsState().platform = std::move(name);
}

void Application::SetUrlOpener(std::unique_ptr<UrlOpener> opener) {
  internal::TheOsState().opener = std::move(opener);
}

// The state keeps ownership; the pointer is good until the opener is replaced or the state is
// reset.
UrlOpener* Application::urlOpener() {
  return internal::TheOsState().opener.get();
}

}  // namespace pc
