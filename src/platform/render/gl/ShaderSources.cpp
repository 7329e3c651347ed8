/*
 * Keeps the GLSL text of the drawing programs and puts complete shaders together from it. The
 * bodies are written once, without a version line, in terms both desktop GLSL 3.30 and GLSL ES
 * 3.00 accept; Source joins the header for a dialect and stage with the body for a program and
 * stage. All the text is constant, so there is no state and no order of calls. Attribute locations
 * and uniform names in the bodies are a contract with the C++ code that fills them, and a rename
 * must be made on both sides.
 */
#include "platform/render/gl/ShaderSources.h"

namespace pc {

namespace {

// Desktop GLSL takes precision qualifiers and ignores them, so the bodies may
// name them where a phone needs more than the default (depth in a vertex shader).
constexpr std::string_view kDesktopHeader = "#version 330 core\n";
// Vertex shaders in GLSL ES already default to highp for float and int; stating it keeps them in
// step with the fragment header. Samplers are not covered here, and sampler2D would default to
// lowp, which is why the flare vertex shader marks uSceneDepth as highp itself. A new sampler in a
// vertex body needs the same care.
constexpr std::string_view kEsVertexHeader =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n";
// GLSL ES gives fragment shaders no default precision for float or sampler2DShadow, so the bodies,
// which declare both without a qualifier, would not compile without these lines. The precision
// must also agree with the vertex header for a uniform declared in both stages, such as uStretch
// in the flare program, or the program fails to link. World positions and fog distances need the
// range of highp as well.
constexpr std::string_view kEsFragmentHeader =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "precision highp sampler2DShadow;\n";

// ---- Lit: every mesh of the city -------------------------------------------

constexpr std::string_view kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;

uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;

out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vShadowPos;

void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorldPos = world.xyz;
  vNormal = uNormalMatrix * aNormal;
  vUv = aUv;
  vColor = aColor;
  vShadowPos = uLightViewProj * world;
  gl_Position = uViewProj * world;
}
)";

// uShading: 0 lit, 1 unlit, 2 water, 3 charred (burnt wrecks).
constexpr std::string_view kLitFragment = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vShadowPos;

uniform vec4 uColor;
uniform vec3 uEmission;
uniform sampler2D uMainTex;
uniform int uShading;
uniform int uReceiveShadows;
uniform float uSpecular;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength;
uniform float uShadowReach;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uTime;
// Roofed stretches (the tunnel): below a roof neither sky nor sun reaches, and
// lamps along it light pools every `w` metres of its long side.
uniform int uShelterCount;
uniform vec4 uShelterMin[4];
uniform vec4 uShelterMax[4];
uniform vec3 uLampColor;

layout(location = 0) out vec4 fragColor;

// How far under a roof the point is (0 open sky, 1 deep inside) and the lamp light there.
float Shelter(out float lamps) {
  lamps = 0.0;
  for (int i = 0; i < 4; ++i) {
    if (i >= uShelterCount) break;
    vec3 lo = uShelterMin[i].xyz;
    vec3 hi = uShelterMax[i].xyz;
    vec3 p = vWorldPos;
    if (p.y > hi.y + 0.05 || p.y < lo.y) continue;
    bool alongX = hi.x - lo.x > hi.z - lo.z;
    vec2 range = alongX ? vec2(lo.x, hi.x) : vec2(lo.z, hi.z);
    vec2 side = alongX ? vec2(lo.z, hi.z) : vec2(lo.x, hi.x);
    float a = alongX ? p.x : p.z;
    float b = alongX ? p.z : p.x;
    if (b < side.x - 0.05 || b > side.y + 0.05) continue;
    float inside = min(a - range.x, range.y - a);
    if (inside < -1.0) continue;
    float cover = clamp((inside + 1.0) / 6.0, 0.0, 1.0);
    float k = fract((a - range.x) / max(uShelterMin[i].w, 1.0)) - 0.5;
    lamps = cover * (0.1 + 0.6 * exp(-k * k * 14.0));
    return cover;
  }
  return 0.0;
}

float SunShadow(vec3 n) {
  if (uReceiveShadows == 0 || uShadowStrength <= 0.0) return 1.0;
  vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float slope = 1.0 - clamp(dot(n, uLightDir), 0.0, 1.0);
  p.z -= 0.0006 + 0.0024 * slope;
  float lit = textureOffset(uShadowMap, p, ivec2(-1, -1));
  lit += textureOffset(uShadowMap, p, ivec2(1, -1));
  lit += textureOffset(uShadowMap, p, ivec2(-1, 1));
  lit += textureOffset(uShadowMap, p, ivec2(1, 1));
  lit *= 0.25;
  vec2 edge = min(p.xy, vec2(1.0) - p.xy);
  float fade = clamp(min(edge.x, edge.y) * 40.0, 0.0, 1.0);
  // Out toward the end of the map's reach shadows thin out rather than stop at a line.
  float reach = uShadowReach;
  fade *= clamp((reach - distance(vWorldPos, uCameraPos)) / (0.2 * reach), 0.0, 1.0);
  return mix(1.0, lit, uShadowStrength * fade);
}

// Highlights roll off softly instead of clipping: white paint in full sun keeps its shape.
vec3 Shoulder(vec3 c) {
  vec3 over = max(c - vec3(0.8), vec3(0.0));
  return min(c, vec3(0.8)) + 0.2 * (vec3(1.0) - exp(-over / 0.2));
}

vec3 Fog(vec3 color) {
  float d = distance(vWorldPos, uCameraPos);
  float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
  // As thick as the sky's haze over the far land at most: what stands at the far
  // plane keeps a trace of its colour and meets the land beyond without a seam.
  return mix(color, uFogColor, 0.82 * f * f * (3.0 - 2.0 * f));
}

// Cheap value noise for the charred look.
float Hash(vec3 p) {
  p = fract(p * 0.3183099 + vec3(0.1, 0.2, 0.3));
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

float Noise(vec3 x) {
  vec3 i = floor(x);
  vec3 f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(Hash(i), Hash(i + vec3(1.0, 0.0, 0.0)), f.x),
                 mix(Hash(i + vec3(0.0, 1.0, 0.0)), Hash(i + vec3(1.0, 1.0, 0.0)), f.x), f.y),
             mix(mix(Hash(i + vec3(0.0, 0.0, 1.0)), Hash(i + vec3(1.0, 0.0, 1.0)), f.x),
                 mix(Hash(i + vec3(0.0, 1.0, 1.0)), Hash(i + vec3(1.0, 1.0, 1.0)), f.x), f.y), f.z);
}

void main() {
  vec4 albedo = texture(uMainTex, vUv) * uColor * vColor;
  if (uShading == 1) {
    fragColor = vec4(Fog(albedo.rgb + uEmission), albedo.a);
    return;
  }
  vec3 n = normalize(vNormal);
  vec3 toEye = normalize(uCameraPos - vWorldPos);
  if (uShading == 2) {
    vec2 q = vWorldPos.xz;
    float t = uTime;
    vec3 wn = normalize(vec3(0.07 * cos(q.x * 0.35 + t * 1.3) + 0.04 * cos((q.x + q.y) * 0.8 - t * 1.7), 1.0,
                             0.07 * sin(q.y * 0.4 + t * 1.1) + 0.04 * sin((q.x - q.y) * 0.9 + t * 2.1)));
    float fresnel = pow(1.0 - clamp(dot(wn, toEye), 0.0, 1.0), 4.0);
    float shadow = SunShadow(wn);
    vec3 body = albedo.rgb * (uSkyAmbient + uLightColor * (0.25 + 0.35 * shadow));
    vec3 mirror = mix(uSkyAmbient * 1.2, uFogColor, 0.5);
    vec3 h = normalize(uLightDir + toEye);
    float glint = pow(max(dot(wn, h), 0.0), 150.0) * 2.5 * shadow;
    vec3 c = mix(body, mirror, 0.15 + 0.65 * fresnel) + uLightColor * glint;
    fragColor = vec4(Fog(c), mix(albedo.a, 1.0, fresnel));
    return;
  }
  float specular = uSpecular;
  if (uShading == 3) {
    float soot = Noise(vWorldPos * 3.1) * 0.6 + Noise(vWorldPos * 9.7) * 0.4;
    albedo.rgb = mix(vec3(0.04, 0.035, 0.03), albedo.rgb * 0.6 + vec3(0.06, 0.045, 0.03), soot * soot);
    specular = 0.02;
  }
  float diffuse = max(dot(n, uLightDir), 0.0);
  float shadow = SunShadow(n);
  vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  float lamps = 0.0;
  float cover = uShelterCount > 0 ? Shelter(lamps) : 0.0;
  shadow *= 1.0 - cover;
  ambient = ambient * (1.0 - 0.9 * cover) + uLampColor * lamps * (0.55 + 0.45 * abs(n.y));
  vec3 h = normalize(uLightDir + toEye);
  float highlight = pow(max(dot(n, h), 0.0), 48.0) * specular * shadow * step(0.001, diffuse);
  vec3 c = Shoulder(albedo.rgb * (ambient + uLightColor * diffuse * shadow) + uLightColor * highlight) + uEmission;
  fragColor = vec4(Fog(c), albedo.a);
}
)";

// ---- Depth: the sun's shadow map -------------------------------------------

constexpr std::string_view kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;

uniform mat4 uModel;
uniform mat4 uLightViewProj;

void main() {
  gl_Position = uLightViewProj * (uModel * vec4(aPosition, 1.0));
}
)";

// Empty on purpose: the depth written is the one the rasteriser takes from gl_Position, and there
// is no colour to output. The stage still has to exist, because an ES program does not link
// without a fragment shader. Nothing is discarded, so a picture's transparent parts leave depth
// like the rest of the triangle.
constexpr std::string_view kDepthFragment = R"(
void main() {
}
)";

// ---- Particle: camera-facing quads ------------------------------------------

constexpr std::string_view kParticleVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aCenterSize;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aAdditive;

uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec3 uCameraPos;
uniform vec2 uFogRange;

out vec2 vCorner;
out vec4 vColor;
out float vAdditive;
out float vFog;

void main() {
  vec3 p = aCenterSize.xyz + (uCamRight * aCorner.x + uCamUp * aCorner.y) * (0.5 * aCenterSize.w);
  vCorner = aCorner;
  vColor = aColor;
  vAdditive = aAdditive;
  float d = distance(aCenterSize.xyz, uCameraPos);
  vFog = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
  gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// Premultiplied output: additive particles leave alpha at 0, so one blend
// state (one, one minus source alpha) draws fire and smoke in the same pass.
constexpr std::string_view kParticleFragment = R"(
in vec2 vCorner;
in vec4 vColor;
in float vAdditive;
in float vFog;

uniform vec3 uFogColor;

layout(location = 0) out vec4 fragColor;

void main() {
  float r = length(vCorner);
  if (r >= 1.0) discard;
  float core = 1.0 - smoothstep(0.0, 1.0, r);
  float alpha = vColor.a * mix(core * core, core, vAdditive);
  vec3 rgb = mix(vColor.rgb, vColor.rgb + vec3(0.35) * core * core, vAdditive);
  rgb = mix(rgb, uFogColor, vFog * (1.0 - vAdditive));
  alpha *= mix(1.0, 1.0 - vFog, vAdditive);
  fragColor = vec4(rgb * alpha, alpha * (1.0 - vAdditive));
}
)";

// ---- Flare: light-bar glows ------------------------------------------------

constexpr std::string_view kFlareVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aCenterSize;
layout(location = 2) in vec4 aColor;

uniform mat4 uViewProj;
uniform float uAspect;
uniform vec2 uStretch;
uniform vec2 uNearFar;
uniform vec2 uTexel;
uniform vec2 uFlareFalloff;
uniform highp sampler2D uSceneDepth;

out vec2 vCorner;
out vec4 vColor;

float LinearDepth(float d) {
  float z = d * 2.0 - 1.0;
  return 2.0 * uNearFar.x * uNearFar.y / (uNearFar.y + uNearFar.x - z * (uNearFar.y - uNearFar.x));
}

void main() {
  vec4 clip = uViewProj * vec4(aCenterSize.xyz, 1.0);
  float visible = 0.0;
  vec2 ndc = vec2(0.0);
  if (clip.w > uNearFar.x) {
    vec3 p = clip.xyz / clip.w;
    ndc = p.xy;
    vec2 uv = p.xy * 0.5 + 0.5;
    float pointDepth = clip.w;
    for (int i = 0; i < 5; ++i) {
      vec2 o = i == 0 ? vec2(0.0) : vec2(i < 3 ? float(i * 2 - 3) : 0.0, i >= 3 ? float(i * 2 - 7) : 0.0);
      vec2 at = uv + o * uTexel * 3.0;
      float scene = LinearDepth(texture(uSceneDepth, at).r);
      float inside = step(0.0, at.x) * step(at.x, 1.0) * step(0.0, at.y) * step(at.y, 1.0);
      visible += 0.2 * inside * step(pointDepth - 0.6, scene);
    }
  }
  // Nearer than uFlareFalloff.x metres a glow keeps its screen size; farther it
  // shrinks and dims with the distance (down to uFlareFalloff.y of both), so a
  // light bar seen from high above stays a spark on the car, not a white blob.
  float nearness = clamp(uFlareFalloff.x / max(clip.w, 0.001), uFlareFalloff.y, 1.0);
  vec2 size = vec2(aCenterSize.w / uAspect, aCenterSize.w) * uStretch * nearness;
  vCorner = aCorner;
  vColor = vec4(aColor.rgb, aColor.a * visible * nearness);
  gl_Position = visible > 0.0 ? vec4(ndc + aCorner * size, 0.0, 1.0) : vec4(2.0, 2.0, 2.0, 1.0);
}
)";

// Uses uStretch to choose the shape: a streak when it is more than 1.5 times as wide as high,
// otherwise a round glow with a tight core. At the centre of a round glow the sum is 1 + 0.6 =
// 1.6; with alpha 1 the white mix is clamp(1.6 - 0.6) = 1, so the middle turns white while the rim
// keeps the lamp's colour. Alpha is written as 0 and the colour is already multiplied by the glow,
// which adds light under a premultiplied blend.
constexpr std::string_view kFlareFragment = R"(
in vec2 vCorner;
in vec4 vColor;

uniform vec2 uStretch;

layout(location = 0) out vec4 fragColor;

void main() {
  float glow;
  if (uStretch.x > uStretch.y * 1.5) {
    glow = exp(-abs(vCorner.x) * 4.0) * exp(-vCorner.y * vCorner.y * 6.0);
  } else {
    float r2 = dot(vCorner, vCorner);
    glow = exp(-r2 * 7.0) + 0.6 * exp(-r2 * 40.0);
  }
  glow *= vColor.a;
  vec3 hot = mix(vColor.rgb, vec3(1.0), clamp(glow - 0.6, 0.0, 1.0));
  fragColor = vec4(hot * glow, 0.0);
}
)";

// ---- Sky: the background ---------------------------------------------------

constexpr std::string_view kSkyVertex = R"(
out vec2 vNdc;

void main() {
  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  vNdc = p;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Rebuilds the pixel's view ray by sending its near and far points back through the inverse
// matrix. The layers are then painted in order: gradient, hills, ground, sun. The hill test also
// passes below the horizon, so the ground must come after it to replace it. The ground point is
// found by dividing eye height by the downward slope: 10 m above uSeaLevel with dir.y = -0.1 gives
// t = 100 m along the ray. The height is held at 0.5 or more, so an eye below that level still
// gets a forward distance.
constexpr std::string_view kSkyFragment = R"(
in vec2 vNdc;

uniform mat4 uInvViewProj;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uEye;
uniform vec2 uFogRange;
uniform float uSeaLevel;

layout(location = 0) out vec4 fragColor;

float Hash2(vec2 p) {
  return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float Noise2(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(Hash2(i), Hash2(i + vec2(1.0, 0.0)), f.x), mix(Hash2(i + vec2(0.0, 1.0)), Hash2(i + vec2(1.0, 1.0)), f.x),
             f.y);
}

// Fog as the lit surfaces have it, a little short of complete so the far land
// and the hills still show through the haze.
float Haze(float d) {
  float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
  return 0.82 * f * f * (3.0 - 2.0 * f);
}

void main() {
  vec4 nearPoint = uInvViewProj * vec4(vNdc, -1.0, 1.0);
  vec4 farPoint = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w);
  float up = dir.y;
  vec3 c = up >= 0.0 ? mix(uHorizon, uZenith, pow(up, 0.6)) : mix(uHorizon, uGround, clamp(-up * 6.0, 0.0, 1.0));
  // Hills all round, low on the horizon: their ridge line and their shade vary with the bearing.
  float bearing = atan(dir.z, dir.x);
  vec2 ring = vec2(cos(bearing), sin(bearing)) * 9.0;
  float ridge = 0.012 + 0.035 * Noise2(ring * 0.35 + 3.1) + 0.012 * Noise2(ring * 1.7) + 0.004 * Noise2(ring * 6.0);
  vec3 land = uGround * vec3(0.75, 0.95, 0.7);
  float lift = max(uEye.y - uSeaLevel, 0.5);
  if (up < ridge) {
    // Slopes and woods: the shade changes every few degrees of bearing and up the slope.
    float shade = 0.55 + 0.45 * Noise2(ring * 2.3 + vec2(up * 300.0, 0.0)) + 0.35 * Noise2(ring * 11.0 + up * 900.0);
    vec3 hill = land * shade;
    c = mix(hill, uHorizon, 0.55 - 0.15 * clamp(up / ridge, 0.0, 1.0));
  }
  if (up < 0.0) {
    // The land and the sea under the horizon: fields by their place on the ground.
    float t = min(lift / max(-up, 0.0001), uFogRange.y * 4.0);
    vec2 at = uEye.xz + dir.xz * t;
    float fields = Noise2(at * 0.012) * 0.6 + Noise2(at * 0.05) * 0.4;
    vec3 ground = land * (0.7 + 0.55 * fields);
    c = mix(ground, uHorizon, Haze(t));
  }
  float sun = max(dot(dir, uLightDir), 0.0);
  c += uLightColor * (pow(sun, 600.0) * 3.0 + pow(sun, 12.0) * 0.18);
  fragColor = vec4(c, 1.0);
}
)";

// ---- Line: debug drawing ---------------------------------------------------

constexpr std::string_view kLineVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec4 aColor;

uniform mat4 uViewProj;

out vec4 vColor;

void main() {
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Passes the colour on with its alpha unmultiplied, so it needs the source-alpha blend that
// DrawDebug sets, not the premultiplied one described for particles. Fog and light are left out,
// which keeps debug lines readable at a distance.
constexpr std::string_view kLineFragment = R"(
in vec4 vColor;

layout(location = 0) out vec4 fragColor;

void main() {
  fragColor = vColor;
}
)";

}  // namespace

// The version line must open the shader, so whatever this returns has to come first in the joined
// text. A dialect other than Desktop330 gets an ES header.
std::string_view ShaderSources::Header(GlslDialect dialect, ShaderStage stage) {
  if (dialect == GlslDialect::Desktop330) return kDesktopHeader;
  return stage == ShaderStage::Vertex ? kEsVertexHeader : kEsFragmentHeader;
}

// The view returned points at constant text and stays valid for the life of the program. It has no
// version line and cannot be compiled alone; Source adds the header.
std::string_view ShaderSources::Body(ShaderProgramKind program, ShaderStage stage) {
  // A stage other than Vertex is treated as the fragment stage, here and in Header's ES branch.
  bool vertex = stage == ShaderStage::Vertex;
  switch (program) {
    case ShaderProgramKind::Lit:
      // The vertex stage also hands over the position in the light's space, which SunShadow
      // compares with the map at four neighbouring texels. With one of four in shade, lit is 0.75,
      // and a strength of 0.75 leaves 1 - 0.25 * 0.75 = 0.81 of the sun. Shelter stops at the
      // first roof box that holds the point. Cover grows from the entrance inward: (0 + 1) / 6 =
      // 0.17 at the edge, and 1 from 5 m inside.
      return vertex ? kLitVertex : kLitFragment;
    case ShaderProgramKind::Depth:
      // Positions go through the same model and light matrices, in the same order, as vShadowPos
      // in the lit program. If the two differed, the depth compared there would not belong to the
      // same point. The lit side subtracts a bias from its own depth, 0.0006 facing the sun and up
      // to 0.003 edge-on, to stop surfaces shading themselves.
      return vertex ? kDepthVertex : kDepthFragment;
    case ShaderProgramKind::Particle:
      // The corner is scaled by half the size: with size 2, corner (1, 1) moves the vertex 1 unit
      // right and 1 up. Fog is measured at the centre, so a particle fogs evenly. It fades
      // additive particles by alpha but tints the others toward the fog colour; at fog 0.5 an
      // additive one keeps half its alpha.
      return vertex ? kParticleVertex : kParticleFragment;
    case ShaderProgramKind::Flare:
      // Visibility is settled per vertex by five depth samples: the centre, then 3 texels left,
      // right, down and up. Each clear one adds 0.2, so three of five give 0.6 of the brightness.
      // A surface up to 0.6 units nearer than the lamp does not count as hiding it, which keeps
      // the lamp's own housing from putting it out. A glow with no clear sample is moved outside
      // the clip volume.
      return vertex ? kFlareVertex : kFlareFragment;
    case ShaderProgramKind::Sky:
      // The vertex stage reads no attributes and expects a draw of three vertices starting at
      // index 0. The haze over the ground follows the same curve as Fog in the lit program, so the
      // two must be changed together or a seam appears where meshes end: halfway through the range
      // both give 0.82 * 0.5 = 0.41.
      return vertex ? kSkyVertex : kSkyFragment;
    case ShaderProgramKind::Line:
      // Colour sits at location 3, as in the lit vertex shader, which leaves 1 and 2 free for the
      // normal and texture coordinates used there.
      return vertex ? kLineVertex : kLineFragment;
  }
  // Reached for a value outside the enum. Leaving out a default case lets compilers that check
  // enum switches point out a program added without a body.
  return {};
}

// Returns an owned string, so the result can outlive the call and be changed by the caller. For an
// unknown program it holds the header alone, which has no main and will not link.
std::string ShaderSources::Source(ShaderProgramKind program, ShaderStage stage, GlslDialect dialect) {
  std::string s(Header(dialect, stage));
  s += Body(program, stage);
  return s;
}

// Short label that Init passes to the program build together with the sources. The text is a
// literal, so the pointer stays valid and must not be freed.
const char* ShaderSources::Name(ShaderProgramKind program) {
  switch (program) {
    case ShaderProgramKind::Lit:
      return "lit";
    case ShaderProgramKind::Depth:
      return "depth";
    case ShaderProgramKind::Particle:
      return "particle";
    case ShaderProgramKind::Flare:
      return "flare";
    case ShaderProgramKind::Sky:
      return "sky";
    case ShaderProgramKind::Line:
      return "line";
  }
  // Keeps the result non-null for a value outside the enum, so a caller can put it into a message
  // without a check.
  return "?";
}

}  // namespace pc
