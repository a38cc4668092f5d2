#pragma once

// Small helpers shared by the engine and CLI tests: a temporary folder per test, whole-file
// reads and writes, and a recording stand-in for the user's dialogs.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/dialogs/userdialogs.h"
#include "base/platform/file.h"
#include "platform/handles.h"

namespace testutil {

// Paths are UTF-8 in the program and in the tests; std::filesystem's plain strings are in the
// system's narrow encoding, which on Windows is not UTF-8.
inline std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A fresh folder that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            m_path = base / ("vazeradav-test-" + std::to_string(rd()) + std::to_string(rd()));
            if (std::filesystem::create_directory(m_path)) {
                break;
            }
        }
    }
    ~TempDir() {
        std::error_code ec;
        // Folders a test made unreadable or read-only must be opened up again before they go.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
            }
        }
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string Path() const { return Utf8(m_path); }
    std::string operator/(const std::string& name) const { return Utf8(m_path / FsPath(name)); }

private:
    std::filesystem::path m_path;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Through the engine's own open, which on Windows lets a run replace the file while the test
// reads it, as a reader on POSIX does.
inline std::string ReadFile(const std::string& path) {
    platform::NativeFile opened = platform::kNoFile;
    if (platform::OpenFile(path, platform::kOpenRead, opened) != 0) {
        return {};
    }
    const platform::UniqueFile file(opened);
    std::string text;
    char buffer[65536];
    size_t got = 0;
    while (platform::ReadOnce(file.get(), buffer, sizeof buffer, got) == 0 && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

// A path spelt with '/' as the tests spell theirs: on Windows the program joins with '\\',
// and either reaches the same file.
inline std::string Slashed(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

inline std::vector<std::string> Slashed(std::vector<std::string> paths) {
    for (std::string& path : paths) {
        path = Slashed(std::move(path));
    }
    return paths;
}

inline std::vector<std::string> ListFolder(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(Utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// `size` characters drawn from `alphabet`.
inline std::string RandomText(std::mt19937& random, size_t size, const std::string& alphabet) {
    std::string text(size, ' ');
    for (char& c : text) {
        c = alphabet[random() % alphabet.size()];
    }
    return text;
}

struct ShownMessage {
    std::string text;
    std::string caption;
    MsgIcon icon;
    MsgButtons buttons;
    MsgOwner owner;
    bool operator==(const ShownMessage&) const = default;
};

// Records every message box and prompt; prompts are answered from a queue (empty: cancel) and
// questions with a fixed button.
class RecordingDialogs final : public IUserDialogs {
public:
    MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                          MsgButtons buttons, MsgOwner owner) override {
        messages.push_back({text, caption, icon, buttons, owner});
        return buttons == MsgButtons::YesNo ? questionAnswer : MsgResult::Ok;
    }
    std::optional<std::string> PromptValue(const std::string& prompt,
                                           const std::string& initial) override {
        prompts.push_back(prompt);
        initials.push_back(initial);
        if (answers.empty()) {
            return std::nullopt;
        }
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages) {
            texts.push_back(m.text);
        }
        return texts;
    }

    std::vector<ShownMessage> messages;
    std::vector<std::string> prompts;
    std::vector<std::string> initials;
    std::deque<std::string> answers;
    MsgResult questionAnswer = MsgResult::Yes;
};

class FixedClipboard final : public IClipboard {
public:
    std::string GetText() override { return text; }
    std::string text;
};

}  // namespace testutil
