/*
 * Gives a test its own directory, and reads and writes whole files and extended attributes.
 * TempDir creates the directory when constructed and deletes it when destroyed, so paths from File
 * are of use only while the object lives.
 */
#include "tempdir.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

TempDir::TempDir()
{
    static std::atomic<int> s_counter{0};
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    // Parameterised tests have slashes in their names; with these replaced, the name stays a
    // single directory level.
    for (char& c : name)
        if (c == '/')
            c = '_';
    m_path = std::filesystem::path(ZENTOLO_TEST_TMPDIR) /
             (name + "." + std::to_string(getpid()) + "." + std::to_string(s_counter++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    std::error_code ec;
    // A test may have taken away its own access to the directory, which would stop the removal.
    // The error_code overloads keep file system failures from throwing out of the destructor.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_path, ec);
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void SetAttribute(const std::string& path, const std::string& name, const std::string& value)
{
    if (setxattr(path.c_str(), ("user." + name).c_str(), value.data(), value.size(), 0) != 0)
        throw std::runtime_error("cannot set attribute on " + path);
}

bool GetAttribute(const std::string& path, const std::string& name, std::string* pValue)
{
    std::vector<char> buf(65536);
    ssize_t n = getxattr(path.c_str(), ("user." + name).c_str(), buf.data(), buf.size());
    if (n < 0)
        return false;
    // The length comes from n, so a value may hold zero bytes.
    pValue->assign(buf.data(), static_cast<size_t>(n));
    return true;
}
