/*
 * Gives the fileutil tests a temporary folder that removes itself, binary whole-file reading and
 * writing, and a dialogs port that records each message box instead of showing it.
 */
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "base/ops/userdialogs.h"

namespace fileutil_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        // A per-process counter plus the process id keeps folder names distinct, both within one
        // run and across runs at the same time.
        static std::atomic<int> counter{0};
        m_path =
            std::filesystem::temp_directory_path() /
            ("vazeradav-fileutil-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Clears anything left at that path first, so each folder starts empty.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        // Every step passes an error_code, so the destructor does not throw even when part of the
        // folder is already gone.
        std::error_code ec;
        // Folders a test made unreadable must be opened up again before they can go.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Links are skipped, so permissions are never changed on whatever a link points to
            // outside the folder.
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
            }
        }
        std::filesystem::remove_all(m_path, ec);
    }
    // Not copyable, so only one object removes the folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The path of a name inside the folder, as text.
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    std::string Path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

// Truncates any existing file and writes the bytes as given, with no line-end translation.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ShownBox {
    std::string text;
    std::string caption;
    MsgIcon icon;
};

class RecordingDialogs final : public IUserDialogs {
public:
    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                          MsgButtons, MsgOwner) override {
        // Boxes are kept in the order shown, and each one is answered with Ok whatever buttons
        // were asked for.
        boxes.push_back({text, caption, icon});
        return MsgResult::Ok;
    }
    std::optional<std::string> PromptValue(const std::string&, const std::string&) override {
        // Every prompt gets no value.
        return std::nullopt;
    }

    std::vector<ShownBox> boxes;
};

}  // namespace fileutil_test
