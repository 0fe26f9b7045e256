#pragma once
// Reads a compiled help file (.chm) through the library the help viewers use: its files and the
// map from context numbers to topics.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct chmFile;

class TChmArchive {
public:
    explicit TChmArchive(const std::string& path);
    ~TChmArchive();
    TChmArchive(const TChmArchive&) = delete;
    TChmArchive& operator=(const TChmArchive&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    // The content of the archive's file of that name ("/contents.html"), none when it is missing.
    std::optional<std::string> Read(const std::string& name) const;
    // Context number to topic name, as the archive's "/#IVB" and "/#STRINGS" give them.
    std::map<int32_t, std::string> ContextMap() const;

private:
    chmFile* file_;
};
