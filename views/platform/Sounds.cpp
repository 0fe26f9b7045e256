/*
 * Plays a beep for a named sound, whatever the name, and wave files through one shared effect.
 */
#include "views/platform/Sounds.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

void PlayNamedSystemSound(const std::string&) { QApplication::beep(); }

bool PlayWaveFile(const QString& fileName) {
    if (!QFileInfo(fileName).isReadable() || QMediaDevices::defaultAudioOutput().isNull()) return false;
    // One effect for the program, gone with the application.
    static QPointer<QSoundEffect> effect;
    // Owned by the application object; the guarded pointer turns null with it, so no deleted
    // effect is used.
    if (effect.isNull()) effect = new QSoundEffect(QCoreApplication::instance());
    effect->stop();
    effect->setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    effect->play();
    return true;
}
