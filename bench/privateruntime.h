#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// A private runtime folder ($XDG_RUNTIME_DIR) for the life of a benchmark program, so that the
// simulated bus it opens never meets a station or demo that runs on the same port. Removed on
// every way out of main().
class PrivateRuntimeDir {
public:
    explicit PrivateRuntimeDir(const char* name)
        : m_path(
            (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string())
    {
        m_ok = ::mkdtemp(m_path.data()) != nullptr;
        if (m_ok)
            ::setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
    }
    ~PrivateRuntimeDir()
    {
        if (m_ok)
            std::filesystem::remove_all(m_path);
    }
    PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
    PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

    bool ok() const { return m_ok; }

private:
    std::string m_path;
    bool m_ok = false;
};
