// The software renderer's settings that the test programs choose at their start: Mesa's shader cache
// is on only in a folder the caller names, and a setting already made wins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "software_gl.h"

namespace {

// Sets (or clears) a variable for the test's length and puts the process's value back after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string VariableOrNone(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "(none)";
}

TEST(SoftwareGLSettings, TheShaderCacheIsOnOnlyInAFolderTheCallerNames) {
  struct Case {
    const char* what;
    std::optional<std::string> folder, disable;
    const char* expected;
  } cases[] = {
      {"no folder named", std::nullopt, std::nullopt, "true"},
      {"a folder named", "/tmp/tidewake-shader-cache", std::nullopt, "false"},
      {"a folder named, the cache already turned off", "/tmp/tidewake-shader-cache", "true", "true"},
      {"no folder named, the cache already turned on", std::nullopt, "false", "false"},
  };
  for (const Case& c : cases) {
    ScopedVariable folder("MESA_SHADER_CACHE_DIR", c.folder);
    ScopedVariable disable("MESA_SHADER_CACHE_DISABLE", c.disable);
    ChooseSoftwareGL();
    EXPECT_EQ(VariableOrNone("MESA_SHADER_CACHE_DISABLE"), c.expected) << c.what;
  }
}

}  // namespace
