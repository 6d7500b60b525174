// A fresh folder for a test's files, removed with it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace TestSupport {

class TScratch {
public:
    TScratch() {
        std::string Template =
            (std::filesystem::temp_directory_path() / "drvarden-test-XXXXXX").string();
        if (mkdtemp(Template.data()) != nullptr)
            FFolder = Template;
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
