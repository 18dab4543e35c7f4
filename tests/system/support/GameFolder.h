// A game root written by a test without starting anything, for the tests that assemble the
// engine themselves (the start-up and the main window): files go into GameData/data0.pack through
// the engine's pack writer, or onto the disk under the root.
#pragma once
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/uFilePackWriter.h"
#include "headless/ZuvTestGame.h"
#include "platform/GameFiles.h"

namespace zuv::test {

class TGameFolder {
public:
    TGameFolder() {
        static std::atomic<int> serial{0};
        // Test processes running side by side each draw their own tag.
        static const std::string tag = std::to_string(std::random_device{}());
        root_ = std::filesystem::temp_directory_path() / ("zuv-folder-" + tag + "-" + std::to_string(serial++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "GameData");
    }
    ~TGameFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TGameFolder(const TGameFolder&) = delete;
    TGameFolder& operator=(const TGameFolder&) = delete;

    // A file of the game data, as UTF-8 text (stored as code page 932).
    void Add(const std::string& name, const std::string& utf8) { files_.emplace_back(Sjis(name), Sjis(utf8)); }
    // A file on disk under the root ("/" between folders), raw bytes.
    void AddDisk(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories((root_ / relative).parent_path());
        platform::WriteFileAtomic(root_ / relative, bytes);
    }
    // Packs the files into GameData/data0.pack.
    bool Pack(std::string* error = nullptr) const {
        TFilePackWriter writer(30);
        if (!writer.BeginFile(root_ / "GameData" / "data0.pack", error)) return false;
        for (const auto& [name, bytes] : files_)
            if (!writer.Add(name, bytes, true, false, error)) return false;
        return writer.Finish(error);
    }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::string>> files_;
};

}  // namespace zuv::test
