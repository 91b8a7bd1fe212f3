/*
 * Builds a test main module and opens its main window before any hook is set.
 */
#include "core/testing/test_windows.h"

namespace k21::core::testing {

TestNox::TestNox(forms::Environment& env, SettingsStore& store) : nox(env, store, windows) {
  main = openMainWindow(nox);
}

}  // namespace k21::core::testing
