#pragma once

#include <string>

namespace pc {

// Hands an address to the device's browser or store app. Application::OpenURL only
// passes http and https addresses of printable characters. Main thread.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Returns false when the address could not be handed over (the reason is logged).
  virtual bool Open(const std::string& url) = 0;
};

}  // namespace pc
