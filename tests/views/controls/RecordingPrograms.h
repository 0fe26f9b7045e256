#pragma once
// Programs in a folder that stands in for PATH, each writing its name and the arguments it was
// started with, for tests of code that starts outside programs (the help viewers).
#include "tests/views/controls/TestApplication.h"

#include <QFile>
#include <QTemporaryDir>

class TRecordingPrograms {
public:
    TRecordingPrograms() : savedPath_(qgetenv("PATH")) { qputenv("PATH", folder_.path().toLocal8Bit()); }
    ~TRecordingPrograms() { qputenv("PATH", savedPath_); }
    TRecordingPrograms(const TRecordingPrograms&) = delete;
    TRecordingPrograms& operator=(const TRecordingPrograms&) = delete;

    QString FilePath(const QString& name) const { return folder_.filePath(name); }
    void Add(const QString& name) const {
        QFile script(FilePath(name));
        script.open(QIODevice::WriteOnly);
        script.write(QString("#!/bin/sh\necho \"%1 $*\" > '%2.tmp'; /bin/mv '%2.tmp' '%2'\n")
                         .arg(name, FilePath("arguments")).toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    void Remove(const QString& name) const { QFile::remove(FilePath(name)); }
    bool Started() const { return QFile::exists(FilePath("arguments")); }
    // What the started program was given ("name arguments"), once it wrote it.
    QString Arguments() const {
        QFile file(FilePath("arguments"));
        if (!WaitFor([&] { return file.exists(); })) return "nothing started";
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).trimmed();
    }

private:
    QTemporaryDir folder_;
    QByteArray savedPath_;
};
