// The layer's own OpenGL path: one vertex buffer streamed per batch, one draw call per run of
// sprites with one texture and one blend mode, drawn into a frame-buffer texture that Flip
// copies to the window.
#include <SDL_opengl.h>

#include <array>

#include "platform/video/video.h"

namespace fw {

namespace {

// The OpenGL 3.3 entry points the path uses, looked up once a context exists (the 1.1 ones too:
// the library need not export them).
struct GlFunctions {
    decltype(&::glGenTextures) GenTextures;
    decltype(&::glDeleteTextures) DeleteTextures;
    decltype(&::glBindTexture) BindTexture;
    decltype(&::glTexImage2D) TexImage2D;
    decltype(&::glTexSubImage2D) TexSubImage2D;
    decltype(&::glTexParameteri) TexParameteri;
    decltype(&::glPixelStorei) PixelStorei;
    decltype(&::glGetIntegerv) GetIntegerv;
    decltype(&::glViewport) Viewport;
    decltype(&::glClearColor) ClearColor;
    decltype(&::glClear) Clear;
    decltype(&::glEnable) Enable;
    decltype(&::glDisable) Disable;
    decltype(&::glBlendFunc) BlendFunc;
    decltype(&::glDrawElements) DrawElements;
    decltype(&::glDrawArrays) DrawArrays;
    decltype(&::glReadPixels) ReadPixels;
    decltype(&::glFlush) Flush;
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
    PFNGLUSEPROGRAMPROC UseProgram;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
    PFNGLUNIFORM2FPROC Uniform2f;
    PFNGLUNIFORM1IPROC Uniform1i;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays;
    PFNGLGENBUFFERSPROC GenBuffers;
    PFNGLBINDBUFFERPROC BindBuffer;
    PFNGLBUFFERDATAPROC BufferData;
    PFNGLDELETEBUFFERSPROC DeleteBuffers;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
};

// All the path's context, objects and caches live in this one global. Both opening and closing
// reset it with Gl = {}, and a zero name is what CloseGlDisplay reads as "nothing to delete".
struct GlState {
    SDL_GLContext context = nullptr;
    GlFunctions f {};
    GLuint program = 0;
    GLuint pointProgram = 0;
    // Caches the program bound through UseProgram. Setting it to 0 forces the next UseProgram call
    // to rebind the program, its vertex array and its buffer.
    GLuint usedProgram = 0;
    GLuint vertexArray = 0;
    GLuint pointArray = 0;
    GLuint vertexBuffer = 0;
    GLuint pointBuffer = 0;
    GLuint indexBuffer = 0;
    GLuint frameTexture = 0;
    GLuint frameBuffer = 0;
    // Caches the texture bound to GL_TEXTURE_2D so UseTexture can skip repeat binds. Any code that
    // binds or deletes a texture must keep it in step.
    GLuint boundTexture = 0;
    int blend = 0;  // none set yet
    // The frame buffer's size in pixels: Flip's blit source rectangle and the row flip in
    // GlReadPixels both depend on it.
    int width = 0;
    int height = 0;
    // Queried once at setup; texture and resize requests larger than this are refused rather than
    // handed to the driver.
    int maxTextureSize = 0;
};
GlState Gl;

// 8192 quads use 32768 vertices, so the highest index is 32767, which fits a GLushort. The shared
// index list then holds 8192 × 6 = 49152 entries.
constexpr int MaxQuads = 8192;  // within 16-bit indices

// Positions arrive in pixels, and toClip holds (2/w, 2/h). With w = 640, x = 320 gives 320 × 2/640
// − 1 = 0, the centre. Y is negated so that pixel row 0 lands at the top of clip space.
const char* VertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
uniform vec2 toClip;
out vec4 tint;
out vec2 texel;
void main() {
    gl_Position = vec4(position.x * toClip.x - 1.0, 1.0 - position.y * toClip.y, 0.0, 1.0);
    tint = colour;
    texel = uv;
}
)";

const char* FragmentShader = R"(#version 330 core
in vec4 tint;
in vec2 texel;
uniform sampler2D picture;
out vec4 result;
void main() {
    result = texture(picture, texel) * tint;
}
)";

// gl_PointCoord runs across the point's square from its top-left corner, the display's way
// round; pixels that map outside the cell are not the sprite's.
const char* PointVertexShader = R"(#version 330 core
layout(location = 0) in vec2 centre;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec4 toCell;
layout(location = 3) in float size;
layout(location = 4) in vec4 cell;
uniform vec2 toClip;
flat out vec4 tint;
flat out vec4 mapping;
flat out vec4 area;
void main() {
    gl_Position = vec4(centre.x * toClip.x - 1.0, 1.0 - centre.y * toClip.y, 0.0, 1.0);
    gl_PointSize = size;
    tint = colour;
    mapping = toCell * size;
    area = cell;
}
)";

// The offset from the point's centre is turned by the mapping matrix into cell coordinates. With
// mapping (1,0,0,1), gl_PointCoord (0.25, 0.75) gives offset (−0.25, 0.25) and st (0.25, 0.75).
// The result is then placed between the cell's corners area.xy and area.zw.
const char* PointFragmentShader = R"(#version 330 core
flat in vec4 tint;
flat in vec4 mapping;
flat in vec4 area;
uniform sampler2D picture;
out vec4 result;
void main() {
    vec2 offset = gl_PointCoord - 0.5;
    vec2 st = vec2(dot(mapping.xy, offset), dot(mapping.zw, offset)) + 0.5;
    if (st.x < 0.0 || st.y < 0.0 || st.x >= 1.0 || st.y >= 1.0) discard;
    result = texture(picture, mix(area.xy, area.zw, st)) * tint;
}
)";

// Returns false for a name the driver lacks, so the && chain in LoadFunctions stops at the first
// missing entry point.
template <typename F>
bool Find(F& slot, const char* name) {
    slot = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return slot != nullptr;
}

// Needs a current context, since SDL_GL_GetProcAddress looks names up for it. On false, the slots
// after the first missing name are left unset and must not be called.
bool LoadFunctions() {
    GlFunctions& f = Gl.f;
    return Find(f.GenTextures, "glGenTextures") && Find(f.DeleteTextures, "glDeleteTextures") &&
           Find(f.BindTexture, "glBindTexture") && Find(f.TexImage2D, "glTexImage2D") &&
           Find(f.TexSubImage2D, "glTexSubImage2D") && Find(f.TexParameteri, "glTexParameteri") &&
           Find(f.PixelStorei, "glPixelStorei") && Find(f.GetIntegerv, "glGetIntegerv") &&
           Find(f.Viewport, "glViewport") && Find(f.ClearColor, "glClearColor") && Find(f.Clear, "glClear") &&
           Find(f.Enable, "glEnable") && Find(f.Disable, "glDisable") && Find(f.BlendFunc, "glBlendFunc") &&
           Find(f.DrawElements, "glDrawElements") && Find(f.DrawArrays, "glDrawArrays") && Find(f.ReadPixels, "glReadPixels") &&
           Find(f.CreateShader, "glCreateShader") && Find(f.ShaderSource, "glShaderSource") &&
           Find(f.CompileShader, "glCompileShader") && Find(f.GetShaderiv, "glGetShaderiv") &&
           Find(f.DeleteShader, "glDeleteShader") && Find(f.CreateProgram, "glCreateProgram") &&
           Find(f.AttachShader, "glAttachShader") && Find(f.BindAttribLocation, "glBindAttribLocation") &&
           Find(f.LinkProgram, "glLinkProgram") && Find(f.GetProgramiv, "glGetProgramiv") &&
           Find(f.DeleteProgram, "glDeleteProgram") && Find(f.UseProgram, "glUseProgram") &&
           Find(f.GetUniformLocation, "glGetUniformLocation") && Find(f.Uniform2f, "glUniform2f") &&
           Find(f.Uniform1i, "glUniform1i") && Find(f.GenVertexArrays, "glGenVertexArrays") &&
           Find(f.BindVertexArray, "glBindVertexArray") && Find(f.DeleteVertexArrays, "glDeleteVertexArrays") &&
           Find(f.GenBuffers, "glGenBuffers") && Find(f.BindBuffer, "glBindBuffer") &&
           Find(f.BufferData, "glBufferData") && Find(f.DeleteBuffers, "glDeleteBuffers") &&
           Find(f.VertexAttribPointer, "glVertexAttribPointer") &&
           Find(f.EnableVertexAttribArray, "glEnableVertexAttribArray") &&
           Find(f.GenFramebuffers, "glGenFramebuffers") && Find(f.BindFramebuffer, "glBindFramebuffer") &&
           Find(f.FramebufferTexture2D, "glFramebufferTexture2D") &&
           Find(f.CheckFramebufferStatus, "glCheckFramebufferStatus") &&
           Find(f.DeleteFramebuffers, "glDeleteFramebuffers") && Find(f.BlitFramebuffer, "glBlitFramebuffer") &&
           Find(f.Flush, "glFlush");
}

// Returns 0 when compilation fails; the info log is never read, so the caller learns only that it
// failed.
GLuint CompileShader(GLenum kind, const char* source) {
    GLuint shader = Gl.f.CreateShader(kind);
    Gl.f.ShaderSource(shader, 1, &source, nullptr);
    Gl.f.CompileShader(shader);
    GLint ok = GL_FALSE;
    Gl.f.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    Gl.f.DeleteShader(shader);
    return 0;
}

// Returns 0 if either stage fails to compile or the link fails. The shaders are deleted right
// after linking because the linked program keeps what it needs. Attribute locations come from the
// layout qualifiers in the sources.
GLuint BuildProgram(const char* vertexSource, const char* fragmentSource) {
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
    GLuint program = 0;
    if (vertex && fragment) {
        program = Gl.f.CreateProgram();
        Gl.f.AttachShader(program, vertex);
        Gl.f.AttachShader(program, fragment);
        Gl.f.LinkProgram(program);
    }
    if (vertex) Gl.f.DeleteShader(vertex);
    if (fragment) Gl.f.DeleteShader(fragment);
    GLint ok = GL_FALSE;
    if (program) Gl.f.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE) return program;
    if (program) Gl.f.DeleteProgram(program);
    return 0;
}

// Leaves program current, which is why DrawAtSize clears the usedProgram cache afterwards. The
// sampler reads texture unit 0, the unit every BindTexture here affects.
void SetUniforms(GLuint program, int w, int h) {
    Gl.f.UseProgram(program);
    Gl.f.Uniform2f(Gl.f.GetUniformLocation(program, "toClip"), 2.0f / w, 2.0f / h);
    Gl.f.Uniform1i(Gl.f.GetUniformLocation(program, "picture"), 0);
}

// The array buffer binding is not part of the vertex array, so it goes with it by hand.
void UseProgram(GLuint program, GLuint vertexArray, GLuint buffer) {
    // A program switch always brings its own vertex array and array buffer with it. The quad and
    // point paths can therefore alternate while BufferData still writes the right buffer.
    if (Gl.usedProgram == program) return;
    Gl.usedProgram = program;
    Gl.f.UseProgram(program);
    Gl.f.BindVertexArray(vertexArray);
    Gl.f.BindBuffer(GL_ARRAY_BUFFER, buffer);
}

// Quads share one index list: two triangles over each four vertices.
void BuildBuffers() {
    Gl.f.GenVertexArrays(1, &Gl.vertexArray);
    Gl.f.BindVertexArray(Gl.vertexArray);
    Gl.f.GenBuffers(1, &Gl.vertexBuffer);
    Gl.f.GenBuffers(1, &Gl.indexBuffer);
    // Quad q uses corners q×4 + {0,1,2} and q×4 + {0,2,3}; for q = 1 that is 4,5,6 and 4,6,7.
    // Vertices must therefore come four per quad in winding order.
    std::vector<GLushort> indices;
    indices.reserve(MaxQuads * 6);
    for (int q = 0; q < MaxQuads; ++q) {
        for (int corner : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<GLushort>(q * 4 + corner));
    }
    // Binding the element buffer while vertexArray is bound records it in that vertex array, so
    // every DrawElements through it uses this list.
    Gl.f.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, Gl.indexBuffer);
    Gl.f.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                    indices.data(), GL_STATIC_DRAW);
    Gl.f.BindBuffer(GL_ARRAY_BUFFER, Gl.vertexBuffer);
    auto stride = static_cast<GLsizei>(sizeof(SDL_Vertex));
    Gl.f.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SDL_Vertex, position)));
    // The colour's four bytes are normalised, so 255 reaches the shader as 1.0.
    Gl.f.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(SDL_Vertex, color)));
    Gl.f.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SDL_Vertex, tex_coord)));
    for (GLuint attribute : {0u, 1u, 2u}) Gl.f.EnableVertexAttribArray(attribute);

    // The point vertex array gets no element buffer; GlSubmitPoints draws it with DrawArrays.
    Gl.f.GenVertexArrays(1, &Gl.pointArray);
    Gl.f.BindVertexArray(Gl.pointArray);
    Gl.f.GenBuffers(1, &Gl.pointBuffer);
    Gl.f.BindBuffer(GL_ARRAY_BUFFER, Gl.pointBuffer);
    auto pointStride = static_cast<GLsizei>(sizeof(SpritePoint));
    auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
    Gl.f.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, pointStride, at(offsetof(SpritePoint, x)));
    Gl.f.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, pointStride, at(offsetof(SpritePoint, colour)));
    Gl.f.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, pointStride, at(offsetof(SpritePoint, toCell)));
    Gl.f.VertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, pointStride, at(offsetof(SpritePoint, size)));
    // Four floats are read starting at u0, giving the cell rectangle the point fragment shader
    // chooses between.
    Gl.f.VertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, pointStride, at(offsetof(SpritePoint, u0)));
    for (GLuint attribute : {0u, 1u, 2u, 3u, 4u}) Gl.f.EnableVertexAttribArray(attribute);
}

// Binds the new texture and records it in the cache. With pixels null, storage is allocated but
// left unfilled, which is how the frame texture is made. Data is read as BGRA bytes from 32-bit
// pixels.
GLuint NewTexture(int w, int h, const void* pixels, bool smooth) {
    GLuint texture = 0;
    Gl.f.GenTextures(1, &texture);
    Gl.f.BindTexture(GL_TEXTURE_2D, texture);
    Gl.boundTexture = texture;
    GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    Gl.f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    Gl.f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    Gl.f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    Gl.f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    Gl.f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

// Overwrites Gl.frameTexture and Gl.frameBuffer, and leaves the new frame buffer bound for both
// reading and drawing. Callers that need the old names must save them first.
bool BuildFrameBuffer(int w, int h) {
    Gl.frameTexture = NewTexture(w, h, nullptr, false);
    Gl.f.GenFramebuffers(1, &Gl.frameBuffer);
    Gl.f.BindFramebuffer(GL_FRAMEBUFFER, Gl.frameBuffer);
    Gl.f.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Gl.frameTexture, 0);
    return Gl.f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// LightBlend adds source × alpha onto the destination. ShadeBlend multiplies the destination by
// the source colour. AlphaBlend is ordinary transparency. The cache makes repeated calls with the
// same mode free.
void UseBlend(int blend) {
    if (blend == Gl.blend) return;
    Gl.blend = blend;
    if (blend == SolidBlend) {
        Gl.f.Disable(GL_BLEND);
        return;
    }
    Gl.f.Enable(GL_BLEND);
    if (blend == LightBlend) Gl.f.BlendFunc(GL_SRC_ALPHA, GL_ONE);
    if (blend == ShadeBlend) Gl.f.BlendFunc(GL_DST_COLOR, GL_ZERO);
    if (blend == AlphaBlend) Gl.f.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The programs and the viewport take a frame buffer of w x h.
void DrawAtSize(int w, int h) {
    // Both programs need the new toClip, and SetUniforms switches the current program behind the
    // cache. That is why usedProgram is zeroed before the quad program is selected again.
    Gl.width = w;
    Gl.height = h;
    SetUniforms(Gl.pointProgram, w, h);
    SetUniforms(Gl.program, w, h);
    Gl.usedProgram = 0;
    UseProgram(Gl.program, Gl.vertexArray, Gl.vertexBuffer);
    Gl.f.Viewport(0, 0, w, h);
}

// The order matters. Entry points must load before any call. Programs and buffers must exist
// before DrawAtSize sets uniforms and binds. The frame buffer must be bound before the viewport is
// applied to it.
bool SetUpContext(int w, int h) {
    if (!LoadFunctions()) return false;
    Gl.program = BuildProgram(VertexShader, FragmentShader);
    Gl.pointProgram = BuildProgram(PointVertexShader, PointFragmentShader);
    if (!Gl.program || !Gl.pointProgram) return false;
    Gl.f.GetIntegerv(GL_MAX_TEXTURE_SIZE, &Gl.maxTextureSize);
    // Every upload and read uses 32-bit pixels, so rows are always a multiple of 4 bytes and match
    // this alignment.
    Gl.f.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    Gl.f.PixelStorei(GL_PACK_ALIGNMENT, 4);
    BuildBuffers();
    if (!BuildFrameBuffer(w, h)) return false;
    DrawAtSize(w, h);
    // Without this setting, the gl_PointSize written in the point vertex shader would be ignored.
    Gl.f.Enable(GL_PROGRAM_POINT_SIZE);
    Gl.blend = 0;
    UseBlend(AlphaBlend);
    return true;
}

}  // namespace

// Context attributes have to be set before the window is made, because SDL picks the window's
// pixel format from them. Swap interval 0 keeps SDL_GL_SwapWindow from waiting for the display
// refresh.
bool OpenGlDisplay(const std::string&, int w, int h, bool fullscreen, int hertz) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Video.window = MakeWindow(w, h, fullscreen, hertz, SDL_WINDOW_OPENGL);
    if (!Video.window) return false;
    Gl = {};
    Gl.context = SDL_GL_CreateContext(Video.window);
    if (!Gl.context) return false;
    SDL_GL_SetSwapInterval(0);
    return SetUpContext(w, h);
}

// GL objects are deleted while the context still exists, and the context goes last.
void CloseGlDisplay() {
    if (!Gl.context) return;
    if (Gl.frameBuffer) Gl.f.DeleteFramebuffers(1, &Gl.frameBuffer);
    if (Gl.frameTexture) Gl.f.DeleteTextures(1, &Gl.frameTexture);
    if (Gl.vertexBuffer) Gl.f.DeleteBuffers(1, &Gl.vertexBuffer);
    if (Gl.indexBuffer) Gl.f.DeleteBuffers(1, &Gl.indexBuffer);
    if (Gl.pointBuffer) Gl.f.DeleteBuffers(1, &Gl.pointBuffer);
    if (Gl.vertexArray) Gl.f.DeleteVertexArrays(1, &Gl.vertexArray);
    if (Gl.pointArray) Gl.f.DeleteVertexArrays(1, &Gl.pointArray);
    if (Gl.program) Gl.f.DeleteProgram(Gl.program);
    if (Gl.pointProgram) Gl.f.DeleteProgram(Gl.pointProgram);
    SDL_GL_DeleteContext(Gl.context);
    Gl = {};
    // SDL's own renderers start from the usual context settings again.
    SDL_GL_ResetAttributes();
}

// The new frame buffer is made before the old one goes, so a size the driver refuses leaves the
// old one drawing.
bool GlResizeBackBuffer(int w, int h) {
    // BuildFrameBuffer replaces the current names. The unused pair is then the old one on success,
    // or the just-built one on failure. The cache is cleared because NewTexture changed the
    // texture binding.
    if (!Gl.context || w > Gl.maxTextureSize || h > Gl.maxTextureSize) return false;
    const GLuint oldTexture = Gl.frameTexture;
    const GLuint oldBuffer = Gl.frameBuffer;
    const bool made = BuildFrameBuffer(w, h);
    const GLuint unused[2] = {made ? oldTexture : Gl.frameTexture, made ? oldBuffer : Gl.frameBuffer};
    Gl.f.DeleteFramebuffers(1, &unused[1]);
    Gl.f.DeleteTextures(1, &unused[0]);
    if (!made) {
        Gl.frameTexture = oldTexture;
        Gl.frameBuffer = oldBuffer;
    }
    Gl.f.BindFramebuffer(GL_FRAMEBUFFER, Gl.frameBuffer);
    Gl.boundTexture = 0;
    if (!made) return false;
    DrawAtSize(w, h);
    return true;
}

TextureRef GlMakeTexture(int w, int h, const uint32_t* pixels, bool smooth) {
    // An oversized request yields a TextureRef with gl = 0, which the upload, free and submit
    // functions all treat as nothing to do.
    if (w > Gl.maxTextureSize || h > Gl.maxTextureSize) return {};
    return TextureRef{nullptr, NewTexture(w, h, pixels, smooth)};
}

// Writes from the texture's top-left corner, so w and h must fit within the size it was made with.
void GlUploadTexture(TextureRef texture, int w, int h, const uint32_t* pixels) {
    if (!texture.gl) return;
    Gl.f.BindTexture(GL_TEXTURE_2D, texture.gl);
    Gl.boundTexture = texture.gl;
    Gl.f.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
}

// GL may hand a deleted name to a later texture. Leaving it in the cache could make UseTexture
// skip binding that new texture.
void GlFreeTexture(TextureRef texture) {
    if (!texture.gl) return;
    if (Gl.boundTexture == texture.gl) Gl.boundTexture = 0;
    Gl.f.DeleteTextures(1, &texture.gl);
}

static void UseTexture(GLuint texture) {
    if (Gl.boundTexture == texture) return;
    Gl.f.BindTexture(GL_TEXTURE_2D, texture);
    Gl.boundTexture = texture;
}

// The index list covers only MaxQuads quads, so larger runs go in chunks. For example, 20000 quads
// are drawn as 8192, 8192 and 3616. A count of zero or less draws nothing.
void GlSubmitQuads(TextureRef texture, int blend, const SDL_Vertex* vertices, int quads) {
    if (!texture.gl) return;
    UseTexture(texture.gl);
    UseBlend(blend);
    UseProgram(Gl.program, Gl.vertexArray, Gl.vertexBuffer);
    for (int done = 0; done < quads; done += MaxQuads) {
        int count = std::min(MaxQuads, quads - done);
        // A fresh buffer each time, so the driver never waits for the previous draw.
        Gl.f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * 4 * static_cast<GLsizeiptr>(sizeof(SDL_Vertex)),
                        vertices + static_cast<ptrdiff_t>(done) * 4, GL_STREAM_DRAW);
        Gl.f.DrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_SHORT, nullptr);
    }
}

// No chunking is needed here, because DrawArrays uses no index list.
void GlSubmitPoints(TextureRef texture, int blend, const SpritePoint* points, int count) {
    if (!texture.gl || count <= 0) return;
    UseTexture(texture.gl);
    UseBlend(blend);
    UseProgram(Gl.pointProgram, Gl.pointArray, Gl.pointBuffer);
    Gl.f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * static_cast<GLsizeiptr>(sizeof(SpritePoint)),
                    points, GL_STREAM_DRAW);
    Gl.f.DrawArrays(GL_POINTS, 0, count);
}

// Clears whatever frame buffer is bound for drawing, which between presents is the offscreen one.
void GlClear() {
    if (!Gl.context) return;
    Gl.f.ClearColor(0, 0, 0, 1);
    Gl.f.Clear(GL_COLOR_BUFFER_BIT);
}

// The frame buffer holds the picture bottom row first.
bool GlReadPixels(const SDL_Rect& area, uint32_t* out) {
    // GL counts rows up from the bottom. With a height of 480, area.y = 10 and area.h = 20,
    // reading starts at row 450. The loop then swaps rows in place, for example 0↔3 and 1↔2 when h
    // = 4. out must hold w × h pixels.
    if (!Gl.context) return false;
    Gl.f.ReadPixels(area.x, Gl.height - area.y - area.h, area.w, area.h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    size_t row = static_cast<size_t>(area.w);
    for (int top = 0, bottom = area.h - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(out + top * row, out + (top + 1) * row, out + bottom * row);
    }
    return true;
}

void GlFlush() {
    if (Gl.context) Gl.f.Flush();
}

// Only the draw target moves to the window. The read target stays on the frame buffer that the
// last GL_FRAMEBUFFER bind set.
void GlPresent() {
    if (!Gl.context) return;
    Gl.f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int pointsW = 0, pointsH = 0, dw = 0, dh = 0;
    WindowSizes(pointsW, pointsH, dw, dh);
    const SDL_Rect area = ShownArea();
    // When the shown area differs from the frame buffer's size, the window is cleared so the
    // borders around the picture are black. Scaling then uses linear filtering, while an exact 1:1
    // copy uses nearest.
    const bool same = area.w == Gl.width && area.h == Gl.height;
    if (!same) {
        Gl.f.ClearColor(0, 0, 0, 1);
        Gl.f.Clear(GL_COLOR_BUFFER_BIT);
    }
    // Rows count up from the bottom here.
    const int bottom = dh - area.y - area.h;
    Gl.f.BlitFramebuffer(0, 0, Gl.width, Gl.height, area.x, bottom, area.x + area.w, bottom + area.h, GL_COLOR_BUFFER_BIT,
                         same ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(Video.window);
    // Restores the offscreen frame buffer for both reading and drawing before the next frame's
    // draws.
    Gl.f.BindFramebuffer(GL_FRAMEBUFFER, Gl.frameBuffer);
}

// The renderer's entry points as the video layer calls them; open must succeed before the others
// do any work.
const Renderer GlRenderer = {
    .open = OpenGlDisplay,
    .close = CloseGlDisplay,
    .makeTexture = GlMakeTexture,
    .uploadTexture = GlUploadTexture,
    .freeTexture = GlFreeTexture,
    .submitQuads = GlSubmitQuads,
    .submitPoints = GlSubmitPoints,
    .clear = GlClear,
    .resize = GlResizeBackBuffer,
    .readBack = GlReadPixels,
    .flush = GlFlush,
    .present = GlPresent,
};

}  // namespace fw
