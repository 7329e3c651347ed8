/*
 * Reveals a text by counting characters: Update advances mProgress, its whole part becomes mShown,
 * and Apply writes that prefix to the label. SetText and Finish both stop at the full text.
 */
#include "platform/anim/TextAnimation.h"

#include <algorithm>

#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/ui/UIText.h"

namespace pc {

namespace {

bool IsContinuation(char c) {
  // UTF-8 continuation bytes have 10 as their top two bits.
  return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

}  // namespace

int TextAnimation::CountCharacters(std::string_view text) {
  int n = 0;
  for (char c : text) n += IsContinuation(c) ? 0 : 1;
  return n;
}

std::string_view TextAnimation::Prefix(std::string_view text, int characters) {
  if (characters <= 0) return text.substr(0, 0);
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(text[i])) continue;
    // Cuts at the start of the next character: two characters of "aéb" are three bytes.
    if (seen == characters) return text.substr(0, i);
    ++seen;
  }
  return text;
}

void TextAnimation::SetText(std::string text) {
  mText = std::move(text);
  mTotal = CountCharacters(mText);
  mPlaying = false;
  mShown = mTotal;
  mProgress = static_cast<float>(mTotal);
  Apply();
}

void TextAnimation::PlayFromFirstAction() {
  mProgress = 1.0f;
  mShown = std::min(1, mTotal);
  // Texts of zero or one character are complete at once and never play.
  mPlaying = mShown < mTotal;
  Apply();
}

void TextAnimation::Finish() {
  mPlaying = false;
  mShown = mTotal;
  mProgress = static_cast<float>(mTotal);
  Apply();
}

void TextAnimation::Update() {
  if (!mPlaying) return;
  mProgress += Time::unscaledDeltaTime() * std::max(charactersPerSecond, 1.0f);
  // At 45 characters per second, a 0.1 s frame takes progress from 1 to 5.5 and shows 5.
  const int shown = std::min(mTotal, static_cast<int>(mProgress));
  if (shown == mTotal) {
    Finish();
    return;
  }
  if (shown != mShown) {
    mShown = shown;
    Apply();
  }
}

void TextAnimation::Apply() {
  if (UIText* label = owner().GetComponent<UIText>()) label->text = std::string(Prefix(mText, mShown));
}

}  // namespace pc
