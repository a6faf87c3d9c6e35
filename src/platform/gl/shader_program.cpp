/*
 * Compiles a vertex and a fragment shader, links them into one OpenGL program and turns a failure
 * at either stage into an exception that carries the driver's log. The constructor does all of
 * this, so use() and uniform() can rely on a linked program. On a compile or link failure the GL
 * objects made so far are deleted before the exception leaves.
 */
#include "platform/gl/shader_program.h"

#include <stdexcept>
#include <vector>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace meridian::gl {
namespace {

std::string infoLog(GLuint object, bool isProgram) {
  GLint length = 0;
  isProgram ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // The reported length counts the terminating null. Without a log it is 0, and one zero byte
  // still makes a valid empty string.
  std::vector<char> log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  isProgram ? glGetProgramInfoLog(object, static_cast<GLsizei>(log.size()), nullptr, log.data())
            : glGetShaderInfoLog(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
  return log.data();
}

GLuint compile(const std::string& name, GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  if (!shader) throw std::runtime_error("the " + name + " shader cannot be created: is an OpenGL context current?");
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string log = infoLog(shader, false);
    glDeleteShader(shader);
    throw std::runtime_error("the " + name + (kind == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                             " shader does not compile: " + log);
  }
  return shader;
}

}  // namespace

ShaderProgram::ShaderProgram(const std::string& name, const char* vertexSource, const char* fragmentSource)
    : name_(name) {
  GLuint vertex = compile(name, GL_VERTEX_SHADER, vertexSource);
  GLuint fragment = 0;
  try {
    fragment = compile(name, GL_FRAGMENT_SHADER, fragmentSource);
  } catch (...) {
    glDeleteShader(vertex);
    throw;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vertex);
  glAttachShader(program_, fragment);
  glLinkProgram(program_);
  // Attached shaders are only marked for deletion here and live until the program goes.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::string log = infoLog(program_, true);
    // The destructor does not run when the constructor throws, so the program is deleted here,
    // after its log has been read.
    glDeleteProgram(program_);
    throw std::runtime_error("the " + name + " shader program does not link: " + log);
  }
}

ShaderProgram::~ShaderProgram() { glDeleteProgram(program_); }

void ShaderProgram::use() const { glUseProgram(program_); }

int ShaderProgram::uniform(const char* name) const {
  GLint location = glGetUniformLocation(program_, name);
  // GL also answers -1 for a uniform that is declared but not active, so that throws too.
  if (location < 0) throw std::runtime_error("the " + name_ + " shader program has no uniform " + name);
  return location;
}

}  // namespace meridian::gl
