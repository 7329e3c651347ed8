/*
 * Shows one promotion banner on a UIImage and opens its link on a press. LoadTexture is retried
 * each frame until the IAS_Manager has the set ready; Update then compares times to notice a
 * refill and clears textureSet, which brings the next load. A press asks the manager for the link
 * afresh, so it follows the current banner.
 */
#include "promo/IAS_Handler.h"

#include "platform/core/Engine.h"
#include "platform/os/Application.h"
#include "promo/IAS_Manager.h"

namespace pc {

namespace {

// Folds just the text to lower case, so the prefix must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IAS_Handler::IsOpenableLink(std::string_view link) {
  size_t rest = 0;
  for (std::string_view scheme : {std::string_view("https://"), std::string_view("http://"), kStoreScheme})
    if (StartsWithNoCase(link, scheme)) rest = scheme.size();
  if (rest == 0 || link.size() <= rest || link.size() > 4096) return false;
  // Bytes above 0x7F fail either way: as a signed char they are negative, as an unsigned one too
  // large.
  for (char c : link)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

void IAS_Handler::Awake() {
  TextureIas = GetComponent<UIImage>();
  // Nothing shows until the banner's image arrives.
  if (!textureSet && TextureIas) TextureIas->color = Color{1.0f, 1.0f, 1.0f, 0.0f};
}

void IAS_Handler::Start() {
  if (!textureSet) LoadTexture();
}

void IAS_Handler::Update() {
  if (!textureSet) LoadTexture();
  IAS_Manager* manager = IAS_Manager::Instance.get();
  if (!manager) return;
  const float setTime = backscreen_ad ? manager->BackscreenLastUpdated() : manager->MainLastUpdated();
  // A set stamped 12.0 outdates a button stamped 8.5. The old image stays up until the next Update
  // reloads it.
  if (LastUpdated <= setTime) {
    LastUpdated = static_cast<float>(Time::time());
    textureSet = false;
  }
}

void IAS_Handler::LoadTexture() {
  IAS_Manager* manager = IAS_Manager::Instance.get();
  if (!manager || !TextureIas) return;
  const bool ready = backscreen_ad ? manager->Backscreen_IASReady() : manager->Main_IASReady();
  if (!ready || !manager->GetAdTexture(bannerID, backscreen_ad)) return;
  TextureIas->texture = manager->GetAdTexture(bannerID, backscreen_ad);
  textureSet = true;
  TextureIas->color = Color::white();
}

void IAS_Handler::FncBtnPress() {
  Log::Info(owner().name() + ": I am clicked.");
  IAS_Manager* manager = IAS_Manager::Instance.get();
  if (!manager) return;
  const bool ready = backscreen_ad ? manager->Backscreen_IASReady() : manager->Main_IASReady();
  if (!ready) return;
  const std::string url = manager->GetAdURL(bannerID, backscreen_ad);
  if (url.empty()) return;
  // A link from the feed goes to the system's opener as one address, never to a shell.
  if (!IsOpenableLink(url)) {
    Log::Warning("IAS banner link refused: only http, https and store links open");
    return;
  }
  Application::OpenURL(url);
}

}  // namespace pc
