#pragma once

#include <string>
#include <string_view>

#include "platform/core/Component.h"

namespace pc {

// Types a text out into the UIText on its own object, one character after the
// other (a typewriter reveal). SetText takes the whole text; PlayFromFirstAction
// starts the reveal over at once, with the first character showing in the same
// frame. It runs on the real-time clock, so a paused game still finishes the
// line. Main thread only.
class TextAnimation : public Component {
 public:
  // [Units: characters per s] [Limit: > 0]
  float charactersPerSecond = 45.0f;

  // The text to reveal; shown whole until the animation plays.
  void SetText(std::string text);
  const std::string& fullText() const { return mText; }
  // Starts the reveal from its first character, without delay.
  void PlayFromFirstAction();
  // Ends the reveal, showing the whole text.
  void Finish();
  bool isPlaying() const { return mPlaying; }
  // Characters (not bytes) of the text showing now.
  int shownCharacters() const { return mShown; }

  void Update() override;

  // Characters in UTF-8 text (continuation bytes are not counted).
  static int CountCharacters(std::string_view text);
  // The first `characters` characters of UTF-8 text.
  static std::string_view Prefix(std::string_view text, int characters);

 private:
  void Apply();

  std::string mText;
  int mTotal = 0;
  int mShown = 0;
  // [Units: characters] revealed so far, with its fraction.
  float mProgress = 0.0f;
  bool mPlaying = false;
};

}  // namespace pc
