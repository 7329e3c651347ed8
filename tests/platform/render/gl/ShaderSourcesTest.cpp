/*
 * Checks the text of the GLSL sources without compiling them, so no window or driver is needed. A
 * source is expected to be a header, chosen by dialect and stage, followed by a body that both
 * dialects share. The tests cover that split, what the headers declare, and words that must stay
 * out of the bodies.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/render/gl/ShaderSources.h"

namespace pc {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a mismatch
// the cut is still made by length, and substr throws if the source is shorter than the header.
std::string AfterHeader(const std::string& source, std::string_view header) {
  EXPECT_EQ(source.compare(0, header.size(), header), 0) << "source does not start with its header";
  return source.substr(header.size());
}

TEST(ShaderSources, EveryProgramIsTheSameSourceOnDesktopAndPhoneAfterTheHeader) {
  for (ShaderProgramKind program : ShaderSources::kAllPrograms)
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment}) {
      SCOPED_TRACE(std::string(ShaderSources::Name(program)) +
                   (stage == ShaderStage::Vertex ? " vertex" : " fragment"));
      const std::string desktop = ShaderSources::Source(program, stage, GlslDialect::Desktop330);
      const std::string phone = ShaderSources::Source(program, stage, GlslDialect::Es300);
      const std::string desktopBody =
          AfterHeader(desktop, ShaderSources::Header(GlslDialect::Desktop330, stage));
      const std::string phoneBody = AfterHeader(phone, ShaderSources::Header(GlslDialect::Es300, stage));
      EXPECT_EQ(desktopBody, phoneBody);
      EXPECT_FALSE(desktopBody.empty());
      EXPECT_NE(desktopBody.find("void main()"), std::string::npos);
    }
}

TEST(ShaderSources, HeadersNameTheVersionFirstAndPhonesGetDefaultPrecisions) {
  for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment}) {
    const std::string desktop(ShaderSources::Header(GlslDialect::Desktop330, stage));
    const std::string phone(ShaderSources::Header(GlslDialect::Es300, stage));
    // rfind with position 0 can match only at the start, so this means "starts with". GLSL wants
    // the version directive before any other code.
    EXPECT_EQ(desktop.rfind("#version 330 core\n", 0), 0u);
    EXPECT_EQ(phone.rfind("#version 300 es\n", 0), 0u);
    EXPECT_NE(phone.find("precision highp float;"), std::string::npos);
  }
  // A phone's fragment shaders have no default precision for samplers of shadows.
  EXPECT_NE(std::string(ShaderSources::Header(GlslDialect::Es300, ShaderStage::Fragment))
                .find("precision highp sampler2DShadow;"),
            std::string::npos);
}

// Words of older or desktop-only GLSL that a phone's compiler refuses.
TEST(ShaderSources, BodiesUseNothingAPhoneCompilerRefuses) {
  // The search is plain text, so a match inside a shader comment fails too. "#version" is listed
  // because the header already supplies it.
  const char* refused[] = {"#version",   "gl_FragColor",  "texture2D(",      "attribute ",      "varying ",
                           "#extension", "noperspective", "gl_ClipDistance", "textureQueryLod", "double "};
  for (ShaderProgramKind program : ShaderSources::kAllPrograms)
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Fragment}) {
      const std::string body(ShaderSources::Body(program, stage));
      for (const char* word : refused)
        EXPECT_EQ(body.find(word), std::string::npos) << ShaderSources::Name(program) << " uses " << word;
    }
}

}  // namespace
}  // namespace pc
