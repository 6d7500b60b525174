// A fresh folder for a test's files, removed with it.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace TestSupport {

// Made only by this object (a name no one had), on every system; empty when
// none could be made.
class TScratch {
public:
    TScratch() {
        std::random_device Random;
        std::error_code Error;
        const std::filesystem::path Temporary = std::filesystem::temp_directory_path(Error);
        for (int Attempt = 0; Attempt < 100 && FFolder.empty() && !Error; ++Attempt) {
            const std::filesystem::path Try =
                Temporary / ("drvarden-test-" + std::to_string(Random()));
            if (std::filesystem::create_directory(Try, Error)) {
                // The user's alone, as mkdtemp makes it.
                std::filesystem::permissions(Try, std::filesystem::perms::owner_all, Error);
                FFolder = Try;
            }
        }
    }
    ~TScratch() {
        std::error_code Ignored;
        std::filesystem::remove_all(FFolder, Ignored);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
    const std::filesystem::path& Folder() const { return FFolder; }
    std::filesystem::path operator/(const std::string& Name) const { return FFolder / Name; }

private:
    std::filesystem::path FFolder;
};

} // namespace TestSupport
