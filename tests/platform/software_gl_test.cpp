// The software renderer's settings that the test programs choose at their start: Mesa's shader cache
// is on only in a folder the caller names, and a setting already made wins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "scoped_environment.h"
#include "software_gl.h"

namespace {

std::string VariableOrNone(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "(none)";
}

TEST(SoftwareGLSettings, TheShaderCacheIsOnOnlyInAFolderTheCallerNames) {
  struct Case {
    const char* what;
    const char* folder;  // null: none named
    const char* disable;
    const char* expected;
  } cases[] = {
      {"no folder named", nullptr, nullptr, "true"},
      {"a folder named", "/tmp/tidewake-shader-cache", nullptr, "false"},
      {"a folder named, the cache already turned off", "/tmp/tidewake-shader-cache", "true", "true"},
      {"no folder named, the cache already turned on", nullptr, "false", "false"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment environment;
    environment.Set("MESA_SHADER_CACHE_DIR", c.folder);
    environment.Set("MESA_SHADER_CACHE_DISABLE", c.disable);
    ChooseSoftwareGL();
    EXPECT_EQ(VariableOrNone("MESA_SHADER_CACHE_DISABLE"), c.expected) << c.what;
  }
}

}  // namespace
