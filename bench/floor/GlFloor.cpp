// The floor under the game's start-up time and memory: a bare SDL2 window with a GL 3.3 core context that
// draws one textured, depth-tested triangle per frame, and nothing else. bench_startup runs it the way it runs
// the game, so what the game adds over any GL program on the same driver can be read off.
//
// usage: g22_glfloor [FRAMES]   (prints "first frame on screen N ms after start" on stderr)
#include <GL/glew.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Positions are passed through as clip coordinates with w = 1, so no matrices are needed.
const char* kVertex = R"(#version 330 core
layout(location=0) in vec3 aPos;
layout(location=1) in vec2 aUv;
out vec2 vUv;
void main() { vUv = aUv; gl_Position = vec4(aPos, 1.0); }
)";
const char* kFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
out vec4 outColor;
void main() { outColor = texture(uTex, vUv); }
)";

// Does not look at the compile status itself: a shader that failed to compile makes the program
// fail to link, and main checks that.
GLuint Compile(GLenum kind, const char* source) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken before SDL_Init so that the reported time includes opening the video, window and
  // context.
  const Uint64 start = SDL_GetPerformanceCounter();
  const int frames = argc > 1 ? std::atoi(argv[1]) : 120;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  // These attributes apply to windows and contexts made afterwards, so they come before
  // SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  // A failed window also ends up as a null context, so one check covers both.
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  if (context == nullptr) {
    std::fprintf(stderr, "no GL 3.3 window: %s\n", SDL_GetError());
    return 1;
  }
  // Swaps do not wait for the display's refresh, which would otherwise set the frame rate.
  SDL_GL_SetSwapInterval(0);
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) return 1;

  GLuint program = glCreateProgram();
  glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertex));
  glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragment));
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) return 1;

  unsigned char pixels[64 * 64 * 4];
  // A pattern that varies across the image: pixel 65 gets red 325 mod 256 = 69 and green 65 / 64 *
  // 4 = 4. Green peaks at 63 * 4 = 252.
  for (int i = 0; i < 64 * 64; ++i) {
    pixels[i * 4 + 0] = static_cast<unsigned char>(i * 5);
    pixels[i * 4 + 1] = static_cast<unsigned char>(i / 64 * 4);
    pixels[i * 4 + 2] = 160;
    pixels[i * 4 + 3] = 255;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // The default minifying filter expects mipmaps. Only level 0 is uploaded, so without this the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  // Five floats per corner, x y z then u v, giving the stride of 20 bytes and the uv offset of 12
  // below.
  const float vertices[] = {-0.8f, -0.8f, 0.2f, 0, 0, 0.8f, -0.8f, 0.2f, 1, 0, 0.0f, 0.8f, 0.2f, 0.5f, 1};
  GLuint vao = 0, vbo = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glEnable(GL_DEPTH_TEST);
  glUseProgram(program);

  for (int f = 0; f < frames; ++f) {
    SDL_Event e;
    // Events are taken off the queue and dropped, which keeps the window responsive.
    while (SDL_PollEvent(&e)) {
    }
    glClearColor(0.2f, 0.25f, 0.3f, 1);
    // Depth has to be cleared too: the triangle lies at the same depth each frame and would fail
    // the default GL_LESS test against its own earlier pixels.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    SDL_GL_SwapWindow(window);
    // Measured after the first swap returns, and flushed at once so that a watching process can
    // read it immediately.
    if (f == 0) {
      std::fprintf(stderr, "first frame on screen %.1f ms after start\n",
                   1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - start) /
                       static_cast<double>(SDL_GetPerformanceFrequency()));
      std::fflush(stderr);
    }
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
