#pragma once
// A scratch folder per test, file helpers and the Python peer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class CTestFolder {
public:
    CTestFolder()
    {
        char pattern[] = "/tmp/olvane-config-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~CTestFolder() { std::filesystem::remove_all(m_path); }
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a Python script with arguments and returns its standard output; the exit status must
// be 0 for `ok`.
inline std::string RunPython(const std::string& script, const std::string& args, bool* ok = nullptr)
{
    CTestFolder folder;
    WriteBytes(folder / "peer.py", script);
    const std::string command = std::string(OLVANE_PYTHON3) + " " + (folder / "peer.py") + " " + args;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    const int status = pipe ? ::pclose(pipe) : -1;
    if (ok)
        *ok = status == 0;
    return out;
}

// Joins lines with CRLF after each, as every file we write ends its lines.
inline std::string CrLf(std::initializer_list<const char*> lines)
{
    std::string out;
    for (const char* line : lines)
        out += std::string(line) + "\r\n";
    return out;
}
