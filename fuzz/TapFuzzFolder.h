#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

// A private temporary folder for a fuzz target's files, removed when the process ends.
class TapFuzzFolder {
public:
    explicit TapFuzzFolder(const std::string& name)
    {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "%s: no temporary folder\n", name.c_str());
            std::abort();
        }
        m_path = pattern;
    }
    ~TapFuzzFolder() { std::filesystem::remove_all(m_path); }
    TapFuzzFolder(const TapFuzzFolder&) = delete;
    TapFuzzFolder& operator=(const TapFuzzFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};
