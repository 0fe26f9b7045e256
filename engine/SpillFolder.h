#pragma once
// The private folder a stacking run spills its frames into (velmorix-stack-XXXXXX, made with
// mkdtemp), held with a lock while the run lives. The first spill of the run into a parent folder
// first removes the spill folders of our own user that no living run holds (a run killed while it
// spilled leaves one of up to hundreds of megabytes); folders of other users, links and anything
// that is not a spill file stay.
#include <string>

class TSpillFolder {
public:
    TSpillFolder() = default;
    ~TSpillFolder();
    TSpillFolder(const TSpillFolder&) = delete;
    TSpillFolder& operator=(const TSpillFolder&) = delete;

    // Makes the folder in parent on the first call; false when it cannot be made.
    bool Make(const std::string& parent);
    // The folder with "/" at its end; empty before Make succeeded.
    const std::string& Path() const { return path_; }
    // Removes the folder, once its spill files are gone.
    void Remove();

private:
    std::string path_;
    int lock_ = -1;
};
