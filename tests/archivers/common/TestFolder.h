/*
 * Creates a uniquely named folder under the system temporary directory when constructed and
 * deletes it with all its contents when destroyed; copying is disabled, so one object removes each
 * folder. Paths inside are joined with a plain "/", write makes any missing parent folders before
 * truncating its target, and ReadAll returns a file's raw bytes, or an empty string when the file
 * cannot be opened.
 */
#pragma once
// A temporary folder for the framework's tests, removed with its contents.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zb::arc::test {

class TestFolder {
public:
    TestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zb-common-test-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, which is why a mutable buffer is passed.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        path_ = pattern;
    }
    ~TestFolder()
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder &) = delete;
    TestFolder &operator=(const TestFolder &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

    // Writes a file (and its folders); returns its path.
    std::string write(std::string_view relative, std::string_view content) const
    {
        const std::filesystem::path target = *this / relative;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return target.string();
    }

private:
    std::string path_;
};

inline std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace zb::arc::test
