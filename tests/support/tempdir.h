// A fresh directory for one test, inside the build tree (a file system
// with extended attributes), removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Whole-file helpers for crafted inputs.
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
// Sets or reads the raw extended attribute user.NAME; Get returns false
// when it is absent.
void SetAttribute(const std::string& path, const std::string& name, const std::string& value);
bool GetAttribute(const std::string& path, const std::string& name, std::string* pValue);
