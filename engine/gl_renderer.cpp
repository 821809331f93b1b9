/*
 * Draws 2D triangles, meshes and full-screen effects with OpenGL into an offscreen picture or a
 * chosen render target, then scales the picture into the window. 2D triangles gather in a batch
 * while the texture stays the same; whatever changes the target, clip or pixels, or draws in
 * another way, flushes that batch first, so the result keeps the order of the calls. Create needs
 * a current GL context and builds the programs, buffers and picture; a frame then runs from
 * BeginFrame through the draws to Present. Positions and clips count from the top-left, while GL
 * counts rows from the bottom, so the conversions flip y.
 */
#include "engine/gl_renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>

namespace engine {

namespace {

// Maps pixels with y down to clip space with y up. With uSize 200 by 100, the point (50, 25)
// becomes (-0.5, 0.5).
const char* kSpriteVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform vec2 uSize;
out vec4 vColor;
out vec2 vUv;
void main() {
  gl_Position = vec4(aPosition.x / uSize.x * 2.0 - 1.0, 1.0 - aPosition.y / uSize.y * 2.0, 0.0, 1.0);
  vColor = aColor;
  vUv = aUv;
}
)";

// The squared parts of the normal, divided by its squared length, add up to 1 and weigh three
// tints: y takes uMainColor, x uColor1, z uColor2. A normal of (1, 1, 0) under an identity model
// mixes the first two half and half. Without a usable normal uMainColor serves alone. A tint's
// alpha says how far it moves from white, so alpha 0 leaves the colour unchanged.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform vec4 uMainColor;
uniform vec4 uColor1;
uniform vec4 uColor2;
out vec4 vColor;
out vec2 vUv;
out vec3 vWorld;
out vec3 vLight;
vec3 Tint(vec4 c) { return mix(vec3(1.0), c.rgb, clamp(c.a, 0.0, 1.0)); }
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  gl_Position = uViewProjection * world;
  vWorld = world.xyz;
  // The object colours by the way the vertex faces (the same over a flat face).
  vec3 n = mat3(uModel) * aNormal;
  float len2 = dot(n, n);
  vLight = Tint(uMainColor);
  if (len2 > 1e-8) {
    vec3 w = n * n / len2;
    vLight = vLight * w.y + Tint(uColor1) * w.x + Tint(uColor2) * w.z;
  }
  vColor = aColor;
  vUv = aUv;
}
)";

// f is the share of the object's own colour that the distance fog leaves: in mode 1 with start 10
// and end 30, a distance of 20 gives (30 - 20) / 20 = 0.5. The height fog is full at its level and
// below and fades to nothing one range above it; noise over x and z moves the level. It is mixed
// in before the distance fog, which therefore covers it too.
const char* kMeshFragment = R"(
in vec4 vColor;
in vec2 vUv;
in vec3 vWorld;
in vec3 vLight;
uniform sampler2D uTexture;
uniform vec4 uTint;
uniform int uFogMode;
uniform vec4 uFogParams;  // density, start, end
uniform vec4 uFogColor;
uniform vec3 uEye;
uniform vec4 uDepthFog;   // alpha, start
uniform vec4 uHeightFog;  // level, range, noise height
uniform vec4 uHeightFogColor;
uniform vec4 uHeightFogMidColor;
uniform vec4 uHeightFogFarColor;
out vec4 oColor;
float Hash(vec2 p) {
  vec3 q = fract(vec3(p.xyx) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
float Noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), f.x), mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0)), f.x), f.y);
}
void main() {
  vec4 c = texture(uTexture, vUv) * vColor * uTint;
  c.rgb *= vLight;
  float f = 1.0;
  if (uFogMode != 0) {
    float d = distance(vWorld, uEye);
    if (uFogMode == 1) f = (uFogParams.z - d) / max(uFogParams.z - uFogParams.y, 1e-4);
    else if (uFogMode == 2) f = exp(-uFogParams.x * d);
    else { float e = uFogParams.x * d; f = exp(-e * e); }
    f = clamp(f, 0.0, 1.0);
  }
  float depth = 1.0 - f;
  float gather = uDepthFog.x * clamp((depth - uDepthFog.y) / max(1.0 - uDepthFog.y, 1e-4), 0.0, 1.0);
  if (gather > 0.0) {
    float level = uHeightFog.x + (Noise(vWorld.xz * 0.0625) - 0.5) * uHeightFog.z;
    float h = clamp((level + uHeightFog.y - vWorld.y) / max(uHeightFog.y, 1e-4), 0.0, 1.0);
    vec4 near = uHeightFogColor, mid = uHeightFogMidColor, far = uHeightFogFarColor;
    vec4 hc = depth < 0.5 ? mix(near, mid, depth * 2.0) : mix(mid, far, depth * 2.0 - 1.0);
    c.rgb = mix(c.rgb, hc.rgb, clamp(h * gather * hc.a, 0.0, 1.0));
  }
  if (uFogMode != 0) c.rgb = mix(uFogColor.rgb, c.rgb, f);
  oColor = c;
}
)";

// A triangle over the whole target; uv 0..1 from the bottom-left, as the
// targets' textures keep their rows.
const char* kFullVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The bloom's passes, in linear light (a gamma of 2.2). Mode 0: the bright
// part of the picture; mode 1: a bilinear 2 × 2 average, to halve the size; mode 2:
// a nine-tap Gaussian along uDir.
const char* kBloomFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform int uMode;
uniform vec2 uDir;
uniform vec2 uThreshold;  // threshold, knee
out vec4 oColor;
void main() {
  if (uMode == 0) {
    vec3 c = texture(uSource, vUv).rgb;
    float b = max(c.r, max(c.g, c.b));
    float knee = max(uThreshold.y * uThreshold.x, 1e-4);
    float soft = clamp(b - uThreshold.x + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee);
    float w = max(soft, b - uThreshold.x) / max(b, 1e-4);
    oColor = vec4(pow(c, vec3(2.2)) * clamp(w, 0.0, 1.0), 1.0);
    return;
  }
  if (uMode == 1) {
    oColor = vec4(texture(uSource, vUv).rgb, 1.0);
    return;
  }
  const float wt[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
  vec3 sum = texture(uSource, vUv).rgb * wt[0];
  for (int i = 1; i < 5; ++i) {
    sum += texture(uSource, vUv + uDir * float(i)).rgb * wt[i];
    sum += texture(uSource, vUv - uDir * float(i)).rgb * wt[i];
  }
  oColor = vec4(sum, 1.0);
}
)";

// Lens distortion, then the bloom added as linear light, then the vignette.
const char* kCompositeFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uBloom;
uniform int uBloomOn;
uniform vec4 uBloomColor;  // linear
uniform float uBloomAmount;
uniform float uDistortion;
uniform int uVignette;
uniform float uAspect;
out vec4 oColor;
void main() {
  vec2 c = vec2(0.5);
  vec2 d = vUv - c;
  vec2 uv = vUv;
  if (uDistortion != 0.0) {
    float r2 = dot(d * vec2(uAspect, 1.0), d * vec2(uAspect, 1.0)) / (0.25 * (uAspect * uAspect + 1.0));
    // Outward (k > 0) the corners would sample beyond the picture and smear
    // its edges: scaled back, the corners stay the corners.
    uv = c + d * (1.0 + uDistortion * r2) / (1.0 + max(uDistortion, 0.0));
  }
  vec3 col = texture(uScene, uv).rgb;
  if (uBloomOn != 0) {
    // Only where there is glow: the round trip through linear light costs.
    vec3 glow = max(texture(uBloom, uv).rgb, vec3(0.0)) * uBloomColor.rgb * uBloomAmount;
    if (max(glow.r, max(glow.g, glow.b)) > 1e-6)
      col = pow(clamp(pow(col, vec3(2.2)) + glow, 0.0, 1.0), vec3(1.0 / 2.2));
  }
  if (uVignette != 0) {
    float r = length(d) / 0.7071;
    col *= 1.0 - 0.45 * smoothstep(0.55, 1.0, r);
  }
  oColor = vec4(clamp(col, 0.0, 1.0), 1.0);
}
)";

// Material passes: the shock wave's ring, and a plain copy.
const char* kShockWaveFragment = R"(
in vec2 vUv;
uniform sampler2D uMainTex;
uniform vec2 uCenter;
uniform float uTime;
uniform float uWidth;
uniform float uStrength;
uniform float uAspect;
out vec4 oColor;
void main() {
  vec2 d = (vUv - uCenter) * vec2(uAspect, 1.0);
  float r = length(d);
  float band = max(uWidth, 1e-4);
  float x = (r - uTime) / band;
  float ring = x > -1.0 && x < 1.0 ? (1.0 - x * x) * x : 0.0;
  float fade = clamp(1.0 - uTime, 0.0, 1.0);
  vec2 dir = r > 1e-5 ? d / r : vec2(0.0);
  vec2 uv = vUv - dir * vec2(1.0 / uAspect, 1.0) * ring * uStrength * fade;
  oColor = vec4(texture(uMainTex, uv).rgb, 1.0);
}
)";

// Alpha is written as 1 whatever the source holds.
const char* kCopyFragment = R"(
in vec2 vUv;
uniform sampler2D uMainTex;
out vec4 oColor;
void main() { oColor = vec4(texture(uMainTex, vUv).rgb, 1.0); }
)";

// The three factors multiply, so a white texture and a white tint leave the plain vertex colour.
const char* kFragment = R"(
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uTint;
out vec4 oColor;
void main() {
  oColor = texture(uTexture, vUv) * vColor * uTint;
}
)";

// A location of -1 means the program has no such uniform; GL ignores values sent there, so Compile
// can look up one set of names for every program.
struct Program {
  GLuint id = 0;
  GLint size = -1, model = -1, viewProjection = -1, texture = -1, tint = -1;
  GLint Uniform(const char* name) const { return glGetUniformLocation(id, name); }
};

// Builds one program from two shader bodies. On failure it returns false with the log in error.
// After a failed link the program's id stays in out, and Impl::Close deletes it.
bool Compile(const std::string& prefix, const char* vs, const char* fs, Program& out, std::string& error) {
  auto shader = [&](GLenum kind, const char* body) -> GLuint {
    GLuint s = glCreateShader(kind);
    // The prefix goes first because GLSL wants the #version line before any other code.
    std::string text = prefix + body;
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      // Zero-filled and one byte longer than the size passed on, so the text is terminated even
      // when GL writes nothing.
      char log[1024] = {};
      glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
      error = std::string("a shader does not compile: ") + log;
      glDeleteShader(s);
      return 0;
    }
    return s;
  };
  GLuint v = shader(GL_VERTEX_SHADER, vs);
  if (!v) return false;
  GLuint f = shader(GL_FRAGMENT_SHADER, fs);
  if (!f) {
    glDeleteShader(v);
    return false;
  }
  out.id = glCreateProgram();
  glAttachShader(out.id, v);
  glAttachShader(out.id, f);
  glLinkProgram(out.id);
  // Once attached, the shaders live as long as the program does; deleting them here lets them go
  // with it, whether or not the link worked.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(out.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(out.id, sizeof log - 1, nullptr, log);
    error = std::string("the shaders do not link: ") + log;
    return false;
  }
  out.size = glGetUniformLocation(out.id, "uSize");
  out.model = glGetUniformLocation(out.id, "uModel");
  out.viewProjection = glGetUniformLocation(out.id, "uViewProjection");
  out.texture = glGetUniformLocation(out.id, "uTexture");
  out.tint = glGetUniformLocation(out.id, "uTint");
  return true;
}

// A picture that can be drawn into and sampled. An id of 0 means that part was not made; depth
// stays 0 for targets without a depth buffer.
struct Target {
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
};

// A half-float colour keeps linear light without banding (the bloom's
// pictures); where the GL cannot draw into one it is 8 bits a channel.
bool MakeTarget(int w, int h, bool depth, Target& t, bool halfFloat = false) {
  // Leaves the new framebuffer bound, so a caller in the middle of drawing has to bind its own
  // again. When the result is false the ids are already in t, and the caller frees them with
  // FreeTarget.
  t.width = w;
  t.height = h;
  glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  if (halfFloat)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps; with the single level made here the texture
  // would be incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  if (depth) {
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void FreeTarget(Target& t) {
  if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
  if (t.color) glDeleteTextures(1, &t.color);
  if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  // Cleared ids make a second call do nothing, and zero sizes let BloomTargets see that the
  // picture is gone.
  t = {};
}

}  // namespace

// All GL objects and the state that GL itself is kept in step with. bound and clip describe what
// the next draw goes to, and the batch holds triangles not yet sent. The destructor frees no GL
// object: Close has to be called while the context is current.
struct GlRenderer::Impl {
  SDL_Window* window = nullptr;
  bool gles = false;
  std::string version;
  Program sprites, meshes, bloom, composite, shockWave, copy;
  // Has no attributes: the full-screen triangle is made from gl_VertexID, but a core profile still
  // needs a vertex array bound to draw.
  GLuint fullVao = 0;
  // The bloom's pictures, made on first use: level i is 1 / 2^(i + 1) of the
  // source's size; blur is the blur's second picture at the level it uses.
  std::vector<Target> bloomLevels;
  Target bloomBlur;
  int bloomSourceW = 0, bloomSourceH = 0;
  bool halfFloatTargets = false;
  struct MeshUniforms {
    GLint fogMode, fogParams, fogColor, eye, depthFog, heightFog, heightFogColor, heightFogMidColor, heightFogFarColor,
        mainColor, color1, color2;
  } meshU{};
  struct BloomUniforms {
    GLint source, mode, dir, threshold;
  } bloomU{};
  struct CompositeUniforms {
    GLint scene, bloom, bloomOn, bloomColor, bloomAmount, distortion, vignette, aspect;
  } compositeU{};
  std::vector<uint32_t> safeIndices;  // DrawMesh's checked indices, kept between draws
  GLuint spriteVao = 0, spriteVbo = 0, spriteEbo = 0;
  GLuint meshVao = 0, meshVbo = 0, meshEbo = 0;
  // One white pixel, bound wherever a draw has texture 0, so untextured draws use the same
  // shaders.
  GLuint white = 0;
  Target picture;
  std::unordered_map<RenderTargetHandle, Target> targets;
  RenderTargetHandle nextTarget = 1;
  std::unordered_map<TextureHandle, std::pair<int, int>> sizes;  // of the textures made by CreateTexture
  // 0 stands for the picture; handles of targets start at 1.
  RenderTargetHandle bound = 0;
  // In pixels from the top-left of the bound target; empty means no clipping.
  std::optional<PixelRect> clip;
  bool depthCleared = false;  // the picture's depth, this frame
  int calls = 0;

  // The batch.
  TextureHandle batchTexture = 0;
  // Vertices of several Triangles calls lie one after another here, and the indices count from the
  // start of the whole batch.
  std::vector<DrawVertex> verts;
  std::vector<uint32_t> indices;

  // Runs once the programs are linked. The values are assigned by position, so the names here must
  // keep the order of the struct fields.
  void CacheUniforms() {
    const Program& p = meshes;
    meshU = {p.Uniform("uFogMode"),          p.Uniform("uFogParams"),        p.Uniform("uFogColor"),
             p.Uniform("uEye"),              p.Uniform("uDepthFog"),         p.Uniform("uHeightFog"),
             p.Uniform("uHeightFogColor"),   p.Uniform("uHeightFogMidColor"), p.Uniform("uHeightFogFarColor"),
             p.Uniform("uMainColor"),        p.Uniform("uColor1"),           p.Uniform("uColor2")};
    bloomU = {bloom.Uniform("uSource"), bloom.Uniform("uMode"), bloom.Uniform("uDir"), bloom.Uniform("uThreshold")};
    const Program& c = composite;
    compositeU = {c.Uniform("uScene"),       c.Uniform("uBloom"),      c.Uniform("uBloomOn"),
                  c.Uniform("uBloomColor"),  c.Uniform("uBloomAmount"), c.Uniform("uDistortion"),
                  c.Uniform("uVignette"),    c.Uniform("uAspect")};
    // Desktop GL 3.3 draws into half floats; ES 3.0 only with an extension.
    halfFloatTargets = !gles || epoxy_has_gl_extension("GL_EXT_color_buffer_float");
  }
  // The bloom's pictures for a source of this size, kept while it stays.
  void BloomTargets(int w, int h, int levels) {
    // Another source size makes every level wrong, so all are freed; at the same size the levels
    // are kept and more are added when asked for.
    if (bloomSourceW != w || bloomSourceH != h) {
      for (Target& t : bloomLevels) FreeTarget(t);
      bloomLevels.clear();
      FreeTarget(bloomBlur);
      bloomSourceW = w;
      bloomSourceH = h;
    }
    while (static_cast<int>(bloomLevels.size()) < levels) {
      // The first level has shift 1: a 200 by 100 source gives 100 by 50, then 50 by 25. The lower
      // bound of 1 keeps very small sources from reaching a size of 0.
      const int shift = static_cast<int>(bloomLevels.size()) + 1;
      Target t;
      if (!MakeTarget(std::max(1, w >> shift), std::max(1, h >> shift), false, t, halfFloatTargets) &&
          halfFloatTargets) {
        FreeTarget(t);  // no half floats after all: 8 bits from now on
        halfFloatTargets = false;
        MakeTarget(std::max(1, w >> shift), std::max(1, h >> shift), false, t, false);
      }
      bloomLevels.push_back(t);
    }
    // Needs levels to be at least 1. The blur goes back and forth between this level and
    // bloomBlur, so both must have one size; a change of level count alone remakes just bloomBlur.
    const Target& last = bloomLevels[static_cast<size_t>(levels) - 1];
    if (bloomBlur.width != last.width || bloomBlur.height != last.height) {
      FreeTarget(bloomBlur);
      MakeTarget(last.width, last.height, false, bloomBlur, halfFloatTargets);
    }
  }
  // A handle that is no longer in the map falls back to the picture, so callers get a usable
  // target in every case.
  const Target& Bound() const {
    if (bound) {
      auto it = targets.find(bound);
      if (it != targets.end()) return it->second;
    }
    return picture;
  }
  void ApplyClip() {
    const Target& t = Bound();
    if (!clip) {
      glDisable(GL_SCISSOR_TEST);
      return;
    }
    glEnable(GL_SCISSOR_TEST);
    // GL's scissor starts at the lower edge: in a target 100 high, a clip at y 10 with height 20
    // starts at 100 - 30 = 70. Negative sizes are a GL error, hence the lower bound of 0.
    glScissor(clip->x, t.height - (clip->y + clip->h), std::max(0, clip->w), std::max(0, clip->h));
  }
  // The fixed state every 2D batch draws with.
  void SpriteState() {
    // Everything is set again for each batch because mesh and effect draws leave other programs,
    // viewports and blending behind.
    const Target& t = Bound();
    glViewport(0, 0, t.width, t.height);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up: alpha 0.5 drawn over an empty target
    // stores 0.5, where the colour factors would store 0.25.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(sprites.id);
    glUniform2f(sprites.size, static_cast<float>(t.width), static_cast<float>(t.height));
    glUniform1i(sprites.texture, 0);
    glUniform4f(sprites.tint, 1, 1, 1, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(spriteVao);
  }
  void Flush() {
    if (indices.empty()) return;
    SpriteState();
    glBindTexture(GL_TEXTURE_2D, batchTexture ? batchTexture : white);
    glBindBuffer(GL_ARRAY_BUFFER, spriteVbo);
    // The whole store is replaced at each flush, which lets the driver hand out new memory while
    // earlier draws still read the old.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(DrawVertex)), verts.data(),
                 GL_STREAM_DRAW);
    // The element buffer binding belongs to the vertex array, so this comes after SpriteState has
    // bound spriteVao.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, spriteEbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    ++calls;
    // Clearing keeps the capacity, so later batches of a similar size need no allocation.
    verts.clear();
    indices.clear();
  }
  void Bind(RenderTargetHandle t) {
    // The waiting triangles belong to the old target and go there before the switch.
    Flush();
    bound = targets.count(t) ? t : 0;
    glBindFramebuffer(GL_FRAMEBUFFER, Bound().fbo);
    // The clip was given in the old target's pixels and does not carry over.
    clip.reset();
    ApplyClip();
  }
  // Needs the context to be current. It also serves a half-built Impl, since GL ignores ids of 0
  // in its delete calls for buffers and vertex arrays. Textures from CreateTexture are not deleted
  // here; DestroyTexture does that.
  void Close() {
    for (auto& [h, t] : targets) FreeTarget(t);
    for (Target& t : bloomLevels) FreeTarget(t);
    bloomLevels.clear();
    FreeTarget(bloomBlur);
    if (fullVao) glDeleteVertexArrays(1, &fullVao);
    for (GLuint id : {bloom.id, composite.id, shockWave.id, copy.id})
      if (id) glDeleteProgram(id);
    targets.clear();
    FreeTarget(picture);
    if (white) glDeleteTextures(1, &white);
    GLuint buffers[] = {spriteVbo, spriteEbo, meshVbo, meshEbo};
    glDeleteBuffers(4, buffers);
    GLuint vaos[] = {spriteVao, meshVao};
    glDeleteVertexArrays(2, vaos);
    if (sprites.id) glDeleteProgram(sprites.id);
    if (meshes.id) glDeleteProgram(meshes.id);
  }
};

// The picture's size is fixed here and does not depend on the window, which may be null for
// offscreen use. A failure returns null and, where error is given, stores the reason there.
std::unique_ptr<GlRenderer> GlRenderer::Create(SDL_Window* window, int width, int height, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<GlRenderer> {
    if (error) *error = why;
    return nullptr;
  };
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide)
    return fail("the picture size is out of range");
  auto impl = std::make_unique<Impl>();
  impl->window = window;
  impl->gles = !epoxy_is_desktop_gl();
  const int version = epoxy_gl_version();
  // The library gives the version as major * 10 + minor, so 33 is 3.3 and 21 would be reported as
  // "2.1".
  if (impl->gles ? version < 30 : version < 33)
    return fail("OpenGL " + std::to_string(version / 10) + "." + std::to_string(version % 10) +
                (impl->gles ? " ES" : "") + " is too old");
  const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  impl->version = std::string(v ? v : "?") + ", " + (r ? r : "?");
  // ES has no default float precision in fragment shaders, so the prefix has to name one.
  const std::string prefix = impl->gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
  std::string why;
  if (!Compile(prefix, kSpriteVertex, kFragment, impl->sprites, why) ||
      !Compile(prefix, kMeshVertex, kMeshFragment, impl->meshes, why) ||
      !Compile(prefix, kFullVertex, kBloomFragment, impl->bloom, why) ||
      !Compile(prefix, kFullVertex, kCompositeFragment, impl->composite, why) ||
      !Compile(prefix, kFullVertex, kShockWaveFragment, impl->shockWave, why) ||
      !Compile(prefix, kFullVertex, kCopyFragment, impl->copy, why)) {
    // Frees the programs that were built before the one that failed.
    impl->Close();
    return fail(why);
  }
  // Rows are taken as tightly packed, as the image buffers hold them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);

  // The vertex array records the buffer and layout of each attribute, so a draw later binds just
  // this. The numbers must match the layout locations in kSpriteVertex, and the types the fields
  // of DrawVertex.
  glGenVertexArrays(1, &impl->spriteVao);
  glBindVertexArray(impl->spriteVao);
  glGenBuffers(1, &impl->spriteVbo);
  glGenBuffers(1, &impl->spriteEbo);
  glBindBuffer(GL_ARRAY_BUFFER, impl->spriteVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->spriteEbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), reinterpret_cast<void*>(offsetof(DrawVertex, x)));
  glEnableVertexAttribArray(1);
  // GL_TRUE scales the bytes to 0..1, so 255 arrives in the shader as 1.0.
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DrawVertex),
                        reinterpret_cast<void*>(offsetof(DrawVertex, r)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), reinterpret_cast<void*>(offsetof(DrawVertex, u)));

  // The same for meshes, with the locations of kMeshVertex; here the colour is four floats and
  // needs no scaling.
  glGenVertexArrays(1, &impl->meshVao);
  glBindVertexArray(impl->meshVao);
  glGenBuffers(1, &impl->meshVbo);
  glGenBuffers(1, &impl->meshEbo);
  glBindBuffer(GL_ARRAY_BUFFER, impl->meshVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->meshEbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                        reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  impl->CacheUniforms();
  glGenVertexArrays(1, &impl->fullVao);
  // Unbound so that later buffer and attribute calls cannot change a recorded layout by accident.
  glBindVertexArray(0);

  const uint8_t whitePixel[4] = {255, 255, 255, 255};
  glGenTextures(1, &impl->white);
  glBindTexture(GL_TEXTURE_2D, impl->white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  if (!MakeTarget(width, height, true, impl->picture)) {
    impl->Close();
    return fail("the picture's framebuffer is not complete");
  }
  glBindFramebuffer(GL_FRAMEBUFFER, impl->picture.fbo);
  // GL holds an error until it is read, so this one check covers the calls above that do not
  // report failure themselves.
  if (glGetError() != GL_NO_ERROR) {
    impl->Close();
    return fail("OpenGL reports an error while setting up");
  }
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The context has to be current still, because Close makes GL calls.
GlRenderer::~GlRenderer() { impl_->Close(); }

std::string GlRenderer::name() const { return "OpenGL " + impl_->version; }

TextureHandle GlRenderer::CreateTexture(const RgbaImage& image, bool smooth) {
  // The result 0 means failure, and drawing with it gives plain white, so a texture that could not
  // be made does not stop the drawing.
  if (image.empty() || image.width > kMaxPictureSide || image.height > kMaxPictureSide) return 0;
  GLuint t = 0;
  glGenTextures(1, &t);
  // This does not disturb a waiting batch: Flush binds its own texture before it draws.
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.pixels.data());
  const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &t);
    return 0;
  }
  // Recorded after success; UpdateTexture accepts just the handles found here and checks its
  // bounds against this size.
  impl_->sizes[t] = {image.width, image.height};
  return t;
}

void GlRenderer::DestroyTexture(TextureHandle texture) {
  if (!texture) return;
  // Triangles still waiting in the batch sample this texture, so they are drawn before it goes.
  if (impl_->batchTexture == texture) impl_->Flush();
  impl_->sizes.erase(texture);
  GLuint t = texture;
  glDeleteTextures(1, &t);
}

bool GlRenderer::UpdateTexture(TextureHandle texture, int x, int y, const RgbaImage& image) {
  Impl& m = *impl_;
  auto it = m.sizes.find(texture);
  if (it == m.sizes.end() || image.empty()) return false;
  // Written as a subtraction so that a large x cannot overflow. For a texture 64 wide and an image
  // 16 wide, x may be at most 48; an image wider than the texture gives a negative limit, which no
  // x passes.
  if (x < 0 || y < 0 || x > it->second.first - image.width || y > it->second.second - image.height) return false;
  // Waiting triangles must show the pixels from before the change.
  if (m.batchTexture == texture) m.Flush();
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  return glGetError() == GL_NO_ERROR;
}

// Starts from the picture with no clip. Triangles not flushed since the last frame are dropped,
// not drawn.
void GlRenderer::BeginFrame() {
  Impl& m = *impl_;
  m.verts.clear();
  m.indices.clear();
  m.calls = 0;
  m.bound = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, m.picture.fbo);
  glViewport(0, 0, m.picture.width, m.picture.height);
  m.clip.reset();
  // The scissor also limits glClear, so it is switched off before the picture is cleared.
  m.ApplyClip();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  m.depthCleared = false;  // cleared when the first mesh of the frame needs it
}

// Paints by clearing within a scissor, so nothing is blended: the colour replaces what was there
// and alpha becomes 1.
void GlRenderer::Fill(const PixelRect& rect, Color color) {
  Impl& m = *impl_;
  m.Flush();
  const Target& t = m.Bound();
  int x0 = std::max(0, rect.x), y0 = std::max(0, rect.y);
  int x1 = std::min(t.width, rect.x + rect.w), y1 = std::min(t.height, rect.y + rect.h);
  // The scissor holds a single rectangle, so the clip is intersected by hand with the rectangle
  // and the target's bounds.
  if (m.clip) {
    x0 = std::max(x0, m.clip->x);
    y0 = std::max(y0, m.clip->y);
    x1 = std::min(x1, m.clip->x + m.clip->w);
    y1 = std::min(y1, m.clip->y + m.clip->h);
  }
  if (x1 <= x0 || y1 <= y0) return;
  glEnable(GL_SCISSOR_TEST);
  glScissor(x0, t.height - y1, x1 - x0, y1 - y0);
  // Rounds to the nearest 8-bit step, so 0.5 becomes 128 / 255; NaN and infinities count as 0.
  auto ch = [](float v) { return std::round(mathf::Clamp01(std::isfinite(v) ? v : 0) * 255.f) / 255.f; };
  glClearColor(ch(color.r), ch(color.g), ch(color.b), 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The scissor was used for the fill and goes back to the clip.
  m.ApplyClip();
}

void GlRenderer::Triangles(TextureHandle texture, std::span<const DrawVertex> vertices,
                           std::span<const uint32_t> indices) {
  Impl& m = *impl_;
  if (indices.empty()) return;
  // One batch has one texture, so another texture ends it. Calls sorted by texture therefore need
  // fewer draws.
  if (texture != m.batchTexture) {
    m.Flush();
    m.batchTexture = texture;
  }
  // Moves the caller's indices past the vertices already waiting: after a call with 4 vertices,
  // index 0 of the next call becomes 4.
  const uint32_t base = static_cast<uint32_t>(m.verts.size());
  m.verts.insert(m.verts.end(), vertices.begin(), vertices.end());
  m.indices.reserve(m.indices.size() + indices.size());
  // An index beyond the given vertices is left out, as it would point at another call's vertices
  // or past the buffer.
  for (uint32_t i : indices)
    if (i < vertices.size()) m.indices.push_back(base + i);
}

void GlRenderer::SetClip(const std::optional<PixelRect>& clip) {
  Impl& m = *impl_;
  // Setting the same clip again does not break the batch.
  if (clip == m.clip) return;
  // The scissor acts when the batch is drawn, not when triangles are added, so those waiting go
  // out under the old clip.
  m.Flush();
  m.clip = clip;
  m.ApplyClip();
}

void GlRenderer::Flush() { impl_->Flush(); }

// Reads the picture whatever target is bound, and waits for GL to finish drawing it. The image
// gets its top row first and full alpha.
RgbaImage GlRenderer::ReadBack() {
  Impl& m = *impl_;
  m.Flush();
  const Target& t = m.picture;
  RgbaImage img(t.width, t.height);
  std::vector<uint8_t> rows(img.pixels.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, t.fbo);
  glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // Binds both the read and the draw side again, so later drawing goes where it did before.
  glBindFramebuffer(GL_FRAMEBUFFER, m.Bound().fbo);
  const size_t stride = static_cast<size_t>(t.width) * 4;
  // GL gives the bottom row first: with a height of 3, image row 0 comes from row 2 of the data.
  for (int y = 0; y < t.height; ++y)
    std::memcpy(img.pixels.data() + static_cast<size_t>(y) * stride,
                rows.data() + static_cast<size_t>(t.height - 1 - y) * stride, stride);
  for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  return img;
}

// Scales the picture as large as fits with its proportions kept, and leaves black bars around it.
// A picture of 800 by 600 in a window of 1600 by 900 takes the smaller factor 1.5, becomes 1200 by
// 900 and starts at x 200.
void GlRenderer::Present() {
  Impl& m = *impl_;
  m.Flush();
  if (!m.window) {
    glFinish();  // offscreen: the frame is on the picture when this returns
    return;
  }
  int ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(m.window, &ww, &wh);
  // A window without a drawable area has nothing to show and would give a scale of 0.
  if (ww > 0 && wh > 0) {
    const float s = std::min(static_cast<float>(ww) / static_cast<float>(m.picture.width),
                             static_cast<float>(wh) / static_cast<float>(m.picture.height));
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(m.picture.width) * s)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(m.picture.height) * s)));
    const int x = (ww - w) / 2, y = (wh - h) / 2;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // A scissor left on would cut both the clear of the bars and the blit.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, ww, wh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.picture.fbo);
    glBlitFramebuffer(0, 0, m.picture.width, m.picture.height, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(m.window);
  }
  // The window's framebuffer was bound for drawing; without this, later draws would miss the
  // target.
  glBindFramebuffer(GL_FRAMEBUFFER, m.Bound().fbo);
  m.ApplyClip();
}

// Meshes are drawn at once, not batched. The waiting 2D triangles go out first, so they lie
// beneath the mesh.
void GlRenderer::DrawMesh(const MeshDraw& d) {
  Impl& m = *impl_;
  m.Flush();
  if (d.vertices.empty()) return;
  const Target& t = m.Bound();
  glViewport(0, 0, t.width, t.height);
  // The picture's depth is cleared once a frame, by the first mesh that tests or writes it, so
  // frames of 2D alone skip the cost. Other targets have their depth cleared through
  // ClearRenderTarget.
  if (m.bound == 0 && !m.depthCleared && (d.depthTest || d.depthWrite)) {
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the depth mask and the scissor, so both are opened first for the whole buffer
    // to be cleared.
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    m.ApplyClip();
    m.depthCleared = true;
  }
  if (d.depthTest) {
    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so a later mesh on the same surface is drawn over the earlier one.
    glDepthFunc(GL_LEQUAL);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
  if (d.blend) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  glDisable(GL_CULL_FACE);
  const Color tint = d.material && d.material->HasColor("_Color") ? d.material->GetColor("_Color") : Color::white();
  glUseProgram(m.meshes.id);
  // GL_FALSE passes the matrix untransposed, so its elements must be in column order.
  glUniformMatrix4fv(m.meshes.model, 1, GL_FALSE, d.model.m);
  glUniformMatrix4fv(m.meshes.viewProjection, 1, GL_FALSE, d.viewProjection.m);
  glUniform4f(m.meshes.tint, tint.r, tint.g, tint.b, tint.a);
  glUniform1i(m.meshes.texture, 0);
  const MeshFog& f = d.fog;
  const Impl::MeshUniforms& u = m.meshU;
  auto color = [](GLint at, Color c) { glUniform4f(at, c.r, c.g, c.b, c.a); };
  glUniform1i(u.fogMode, static_cast<int>(f.mode));
  glUniform4f(u.fogParams, f.density, f.start, f.end, 0);
  color(u.fogColor, f.color);
  glUniform3f(u.eye, f.eye.x, f.eye.y, f.eye.z);
  glUniform4f(u.depthFog, f.fogAlpha, f.fogStart, 0, 0);
  glUniform4f(u.heightFog, f.heightFogLevel, f.heightFogRange, f.noiseHeight, 0);
  color(u.heightFogColor, f.heightFogColor);
  color(u.heightFogMidColor, f.heightFogMidColor);
  color(u.heightFogFarColor, f.heightFogFarColor);
  color(u.mainColor, f.mainColor);
  color(u.color1, f.color1);
  color(u.color2, f.color2);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, d.texture ? d.texture : m.white);
  glBindVertexArray(m.meshVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.meshVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(MeshVertex)), d.vertices.data(),
               GL_STREAM_DRAW);
  if (d.indices.empty()) {
    // An incomplete last triangle is left out: 7 vertices draw as 6.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(d.vertices.size() / 3 * 3));
  } else {
    std::vector<uint32_t>& safe = m.safeIndices;
    // The indices are copied so that those beyond the vertices can be dropped before GL reads
    // them; the list keeps its memory from draw to draw.
    safe.clear();
    for (uint32_t i : d.indices)
      if (i < d.vertices.size()) safe.push_back(i);
    safe.resize(safe.size() / 3 * 3);
    // Recorded in meshVao, which is bound above, and so leaves the sprites' element buffer alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.meshEbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(safe.size() * sizeof(uint32_t)), safe.data(),
                 GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(safe.size()), GL_UNSIGNED_INT, nullptr);
  }
  ++m.calls;
  glBindVertexArray(0);
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
}

// Returns 0 when the size is out of range or GL cannot complete the framebuffer; other results
// count up and are not used again.
RenderTargetHandle GlRenderer::CreateRenderTarget(int width, int height, bool depth) {
  Impl& m = *impl_;
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return 0;
  m.Flush();
  Target t;
  const bool ok = MakeTarget(width, height, depth, t);
  // MakeTarget left its own framebuffer bound, so the current one is bound again, on failure too.
  glBindFramebuffer(GL_FRAMEBUFFER, m.Bound().fbo);
  if (!ok) {
    FreeTarget(t);
    return 0;
  }
  const RenderTargetHandle h = m.nextTarget++;
  m.targets[h] = t;
  return h;
}

void GlRenderer::DestroyRenderTarget(RenderTargetHandle target) {
  Impl& m = *impl_;
  auto it = m.targets.find(target);
  if (it == m.targets.end()) return;
  // Binding the picture first flushes the waiting triangles into this target while it still
  // exists.
  if (m.bound == target) m.Bind(0);
  // The batch may also sample this target's texture, so it is drawn before the texture is deleted.
  m.Flush();
  FreeTarget(it->second);
  m.targets.erase(it);
}

// The target still owns the texture, which goes when the target is destroyed. It is not among the
// sizes, so UpdateTexture refuses it.
TextureHandle GlRenderer::RenderTargetTexture(RenderTargetHandle target) const {
  auto it = impl_->targets.find(target);
  return it == impl_->targets.end() ? 0 : it->second.color;
}

void GlRenderer::BindRenderTarget(RenderTargetHandle target) { impl_->Bind(target); }

// Clears the whole bound target, ignoring the clip, which is put back afterwards.
void GlRenderer::ClearRenderTarget(Color color, bool depth) {
  Impl& m = *impl_;
  m.Flush();
  glDisable(GL_SCISSOR_TEST);
  // With the mask off, as 2D drawing leaves it, the depth clear would have no effect.
  glDepthMask(GL_TRUE);
  glClearColor(color.r, color.g, color.b, color.a);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0));
  m.ApplyClip();
}

// Reads a render target and writes the finished picture to the bound one. Bloom runs first through
// its own smaller pictures, and a single composite pass then joins everything.
void GlRenderer::DrawPostEffects(RenderTargetHandle source, const PostEffectDraw& fx) {
  Impl& m = *impl_;
  m.Flush();
  auto src = m.targets.find(source);
  // GL does not define the result of sampling the texture being drawn into, so the source must not
  // be the bound target.
  if (src == m.targets.end() || source == m.bound) return;
  const Target& s = src->second;
  auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(m.fullVao);
  const bool bloom = fx.bloom && finite(fx.bloomAmount, 0) > 0;
  const Target* glow = nullptr;
  if (bloom) {
    // The radius in source pixels; a nine-tap Gaussian reaches four taps,
    // so the blur runs at the level where a tap is at most 1.5 texels.
    const float radius = std::clamp(finite(fx.bloomDiffuse, 0), 0.f, 2.5f) * static_cast<float>(s.height) / 10.f;
    // Each level halves the picture, so one tap reaches twice as far. A radius of 40 gives taps of
    // 5, 2.5 and 1.25 texels at levels 1, 2 and 3, so it stops at 3. At most 5 levels are used,
    // and none with a side under 4 is added.
    int levels = 1;
    while (levels < 5 && radius / (4.f * static_cast<float>(1 << levels)) > 1.5f &&
           (s.height >> (levels + 1)) >= 4 && (s.width >> (levels + 1)) >= 4)
      ++levels;
    m.BloomTargets(s.width, s.height, levels);
    const Impl::BloomUniforms& u = m.bloomU;
    glUseProgram(m.bloom.id);
    glUniform1i(u.source, 0);
    // One full-screen triangle from one texture into a picture; the program and its uniforms have
    // to be set before the call.
    auto pass = [&](const Target& into, GLuint from) {
      glBindFramebuffer(GL_FRAMEBUFFER, into.fbo);
      glViewport(0, 0, into.width, into.height);
      glBindTexture(GL_TEXTURE_2D, from);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++m.calls;
    };
    // The bright part at half size, then halved down to the blur's level.
    glUniform1i(u.mode, 0);
    glUniform2f(u.threshold, std::max(0.f, finite(fx.bloomThreshold, 1)), mathf::Clamp01(finite(fx.bloomSoftness, 0)));
    pass(m.bloomLevels[0], s.color);
    glUniform1i(u.mode, 1);
    // Each level is made from the one before it, so they must run from large to small.
    for (size_t i = 1; i < static_cast<size_t>(levels); ++i) pass(m.bloomLevels[i], m.bloomLevels[i - 1].color);
    Target& level = m.bloomLevels[static_cast<size_t>(levels) - 1];
    // Below one texel the taps would fall too close together to blur, so 1 is the least step.
    const float step = std::max(1.f, radius / (4.f * static_cast<float>(1 << levels)));
    glUniform1i(u.mode, 2);
    // The Gaussian is split in two: across into bloomBlur, then down and back into the level. This
    // takes 9 + 9 samples a pixel in place of 81, and no pass reads the picture it writes.
    glUniform2f(u.dir, step / static_cast<float>(level.width), 0);
    pass(m.bloomBlur, level.color);
    glUniform2f(u.dir, 0, step / static_cast<float>(level.height));
    pass(level, m.bloomBlur.color);
    // Points into bloomLevels, which is not changed again before the composite pass reads it.
    glow = &level;
  }
  const Target& out = m.Bound();
  // The bloom passes bound their own framebuffers, so the output is bound again here.
  glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
  glViewport(0, 0, out.width, out.height);
  const Impl::CompositeUniforms& u = m.compositeU;
  glUseProgram(m.composite.id);
  glUniform1i(u.scene, 0);
  glUniform1i(u.bloom, 1);
  glUniform1i(u.bloomOn, bloom ? 1 : 0);
  // The glow is added in linear light, so its colour is converted with the same gamma as the
  // shader: 0.5 becomes about 0.22. A value that is not finite counts as 1.
  auto linear = [&](float v) { return std::pow(mathf::Clamp01(finite(v, 1)), 2.2f); };
  glUniform4f(u.bloomColor, linear(fx.bloomColor.r), linear(fx.bloomColor.g), linear(fx.bloomColor.b), 1);
  glUniform1f(u.bloomAmount, std::clamp(finite(fx.bloomAmount, 0), 0.f, 4.f));
  // An amount of 0 makes the shader skip the distortion, so the switch needs no uniform of its
  // own.
  glUniform1f(u.distortion, fx.lensDistortion ? std::clamp(finite(fx.lensDistortionAmount, 0), -1.f, 1.f) : 0.f);
  glUniform1i(u.vignette, fx.vignette ? 1 : 0);
  glUniform1f(u.aspect, static_cast<float>(s.width) / static_cast<float>(s.height));
  glActiveTexture(GL_TEXTURE1);
  // Without bloom the shader does not read this unit, but it still gets a valid texture.
  glBindTexture(GL_TEXTURE_2D, glow ? glow->color : m.white);
  // Back to unit 0, which other code here relies on when it binds a texture without choosing a
  // unit.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.color);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++m.calls;
  glBindVertexArray(0);
  m.ApplyClip();
}

// Draws the source through the shader the material names. An unknown name is drawn as a plain copy
// and returns false, so the picture still arrives; false also comes back, with nothing drawn, for
// a missing source or one that is the bound target.
bool GlRenderer::DrawImageEffect(RenderTargetHandle source, const Material& material) {
  Impl& m = *impl_;
  m.Flush();
  auto src = m.targets.find(source);
  if (src == m.targets.end() || source == m.bound) return false;
  const Target& s = src->second;
  const std::string& shader = material.shader;
  const bool shock = shader == "Hidden/ShockWave";
  const bool known = shock || shader == "Hidden/Copy";
  const Target& out = m.Bound();
  glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
  glViewport(0, 0, out.width, out.height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  const Program& p = shock ? m.shockWave : m.copy;
  glUseProgram(p.id);
  glUniform1i(p.Uniform("uMainTex"), 0);
  if (shock) {
    // A value that is missing or not finite takes the fallback, so no NaN reaches the shader.
    auto value = [&](const char* name, float fallback) {
      const float v = material.HasFloat(name) ? material.GetFloat(name) : fallback;
      return std::isfinite(v) ? v : fallback;
    };
    const Vector4 centre = material.HasVector("_Center") ? material.GetVector("_Center") : Vector4{0.5f, 0.5f, 0, 0};
    glUniform2f(p.Uniform("uCenter"), std::isfinite(centre.x) ? centre.x : 0.5f,
                std::isfinite(centre.y) ? centre.y : 0.5f);
    // The ring's radius equals the time, in units of the picture's height, and its strength fades
    // as 1 - time: at 0.25 it keeps three quarters, and from 1 on the picture is unchanged.
    glUniform1f(p.Uniform("uTime"), value("_time", 0));
    glUniform1f(p.Uniform("uWidth"), std::max(0.f, value("_Width", 0.08f)));
    // The limit bounds how far, in texture coordinates, the ring can shift the picture.
    glUniform1f(p.Uniform("uStrength"), std::clamp(value("_Strength", 0.03f), -0.5f, 0.5f));
    glUniform1f(p.Uniform("uAspect"), static_cast<float>(s.width) / static_cast<float>(s.height));
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.color);
  glBindVertexArray(m.fullVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++m.calls;
  glBindVertexArray(0);
  m.ApplyClip();
  return known;
}

// Counts since BeginFrame: flushed batches, meshes and each effect pass, but not clears or the
// blit to the window.
int GlRenderer::drawCalls() const { return impl_->calls; }

}  // namespace engine
