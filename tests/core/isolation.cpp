// Keeps every core test away from the settings of the user who runs the tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <memory>

#include "registry/registry.h"
#include "registry/winhive.h"
#include "tests/support/scratchdir.h"
#else
#include <unistd.h>
#endif

namespace vorntest {
namespace {
namespace fs = std::filesystem;

#ifdef _WIN32
// On Windows the current user's hive is the registry. Every test program uses a key of its
// own below HKEY_CURRENT_USER\Software\VornTests as its root instead, removed at the end,
// so that no test can reach the settings of the user who runs the tests, and test programs
// running at once do not meet. The configuration folder is a private one as well.
class IsolatedConfigEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        base_ = "Software\\VornTests\\core-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount64());
        RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
        hive_ = std::make_unique<vorn::WinHive>(base_);
        use_ = std::make_unique<vorn::ScopedHiveOverride>(*hive_);
        dir_ = MakeScratchFolder("vorn-tests-config-");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(_putenv_s("APPDATA", dir_.c_str()), 0);
    }
    void TearDown() override {
        use_.reset();
        hive_.reset();
        RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VornTests");  // when no other uses it
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    std::string base_;
    std::unique_ptr<vorn::WinHive> hive_;
    std::unique_ptr<vorn::ScopedHiveOverride> use_;
    std::string dir_;
};
#else
// Points the user's configuration folder at a private folder for the whole test program,
// so that no test can reach the store of the user who runs the tests, even one that
// forgets to replace the hive.
class IsolatedConfigEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/vorn-tests-config-XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        dir_ = dir;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    std::string dir_;
};
#endif

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new IsolatedConfigEnvironment);

}  // namespace
}  // namespace vorntest
