#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class UrlOpener;

// The running app as the game sees it: opening an address in the device's browser or
// store, quitting, and which platform it runs on. Every address asked for is kept in
// a record that tests read; only http and https addresses made of printable
// characters go on to the opener, anything else is refused with a log line. Without
// an opener (headless runs, tests) addresses are only recorded. Main thread only.
class Application {
 public:
  // The store page, the developer's page, a banner's link.
  static void OpenURL(const std::string& url);
  // Every address OpenURL was given, in order, refused ones included.
  static const std::vector<std::string>& openedURLs();
  // Whether OpenURL would hand this address on.
  static bool IsOpenableURL(std::string_view url);

  // Ends the game after this frame (Runtime::RequestQuit).
  static void Quit();
  static bool isQuitRequested();
  static int quitRequestCount();

  // "Android" on the phone, "Linux" on the desktop build; tests may pretend.
  static const std::string& platform();
  static void SetPlatform(std::string name);

  // Installs the opener that receives accepted addresses (null: record only).
  static void SetUrlOpener(std::unique_ptr<UrlOpener> opener);
  static UrlOpener* urlOpener();
};

}  // namespace pc
