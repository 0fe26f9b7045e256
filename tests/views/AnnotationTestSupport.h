#pragma once
// The views tests share one private documents folder: the options object keeps the first
// documents folder it finds for the whole run, so it is set before anything asks for it.
#include "core/uVelmorix.h"
#include "views/Annotation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class TTestDocuments {
public:
    static const std::string& LogoFolder() {
        static TTestDocuments documents;
        return documents.logoFolder_;
    }

private:
    TTestDocuments() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorix-views-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root_ = pattern + "/";
        ::setenv("XDG_DOCUMENTS_DIR", root_.c_str(), 1);
        logoFolder_ = Options().LogoFolder();
        if (!logoFolder_.starts_with(root_)) throw std::runtime_error("documents folder taken before the tests");
    }
    ~TTestDocuments() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string root_, logoFolder_;
};

// Before main, so that no test can ask the options for the documents folder first.
inline const std::string& kTestLogoFolder = TTestDocuments::LogoFolder();

inline void CopyTestPicture(const std::string& fixture, const std::string& target) {
    std::filesystem::copy_file(std::string(VELMORIX_TEST_DATA) + "/pictures/" + fixture, target,
                               std::filesystem::copy_options::overwrite_existing);
}

// Every stored field, the selection flag and the logo file.
inline void ExpectSameAnnotation(const TAnnotation& a, const TAnnotation& b) {
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Rect, b.Rect);
    EXPECT_EQ(a.Text, b.Text);
    EXPECT_EQ(a.TextColor, b.TextColor);
    EXPECT_EQ(a.ShapeColor, b.ShapeColor);
    EXPECT_EQ(a.LineWidth, b.LineWidth);
    EXPECT_EQ(a.Sections, b.Sections);
    EXPECT_EQ(a.Transparency, b.Transparency);
    EXPECT_EQ(a.FontName, b.FontName);
    EXPECT_EQ(a.FontSize, b.FontSize);
    EXPECT_EQ(a.FontStyle, b.FontStyle);
    EXPECT_EQ(a.TextPosition, b.TextPosition);
    EXPECT_EQ(a.Selected, b.Selected);
    EXPECT_EQ(a.Logo.FileName, b.Logo.FileName);
    EXPECT_EQ(a.Logo.Loaded, b.Logo.Loaded);
}
