#pragma once
// A linked GLSL program of a vertex and a fragment shader. Needs a current context,
// and the same one current when it is destroyed.

#include <string>

namespace meridian::gl {

class ShaderProgram {
 public:
  // Throws std::runtime_error with the compiler's or linker's log, naming the program.
  ShaderProgram(const std::string& name, const char* vertexSource, const char* fragmentSource);
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  void use() const;
  // The uniform's location; throws std::runtime_error for one the program lacks, so
  // that a misspelt name fails at start-up instead of drawing nothing.
  int uniform(const char* name) const;

 private:
  std::string name_;
  unsigned program_ = 0;
};

}  // namespace meridian::gl
