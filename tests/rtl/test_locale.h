// Thread locales for tests. zh_CN.GBK does not come with this system: the test suite builds it
// with localedef into the build tree (VESK_TEST_LOCALE_DIR) and loads it through LOCPATH.
#pragma once

#include <locale.h>

#include <cstdlib>
#include <string>

namespace vesk_test {

// The locale `name` (such as "C.UTF-8" or "zh_CN.GBK"), or 0 when it cannot be loaded. GBK is
// built on demand when the tests run outside CTest, whose fixture step builds it otherwise.
inline locale_t LoadLocale(const std::string& name) {
#ifdef VESK_TEST_LOCALE_DIR
  if (std::getenv("LOCPATH") == nullptr) {
    setenv("LOCPATH", VESK_TEST_LOCALE_DIR, 1);
    if (name == "zh_CN.GBK") {
      const std::string command = "mkdir -p '" VESK_TEST_LOCALE_DIR "' && [ -d '" VESK_TEST_LOCALE_DIR
                                  "/zh_CN.GBK' ] || localedef -c -i zh_CN -f GBK '" VESK_TEST_LOCALE_DIR
                                  "/zh_CN.GBK' >/dev/null 2>&1";
      (void)std::system(command.c_str());
    }
  }
#endif
  // Loaded through setlocale and copied: newlocale leaks its search path when LOCPATH is set, which
  // the leak checker of sanitised runs reports. Tests set locales before they start threads.
  const std::string previous = setlocale(LC_ALL, nullptr);
  if (setlocale(LC_ALL, name.c_str()) == nullptr) return static_cast<locale_t>(0);
  locale_t loaded = duplocale(LC_GLOBAL_LOCALE);
  setlocale(LC_ALL, previous.c_str());
  return loaded;
}

// Makes `name` the calling thread's locale for the scope; ok() is false when it is missing.
class ScopedThreadLocale {
 public:
  explicit ScopedThreadLocale(const std::string& name) : locale_(LoadLocale(name)) {
    if (locale_ != static_cast<locale_t>(0)) previous_ = uselocale(locale_);
  }
  ~ScopedThreadLocale() {
    if (locale_ == static_cast<locale_t>(0)) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  ScopedThreadLocale(const ScopedThreadLocale&) = delete;
  ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;
  bool ok() const { return locale_ != static_cast<locale_t>(0); }

 private:
  locale_t locale_;
  locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace vesk_test

// Enters the locale for the rest of the test, or skips the test when this system cannot make it.
#define VESK_USE_LOCALE(var, name)                         \
  vesk_test::ScopedThreadLocale var(name);                 \
  if (!var.ok())                                           \
  GTEST_SKIP() << "locale " << (name)                      \
               << " is not available: localedef -i zh_CN " \
                  "-f GBK could not build it"
