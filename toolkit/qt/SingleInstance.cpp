#include "SingleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr const char* Request = "forward\n";

// The display this process shows its windows on, as part of a file name;
// empty on a platform with none of its own.
QString DisplayKey() {
    const QString Platform = QGuiApplication::platformName();
    QString Display;
    if (Platform == "xcb")
        Display = "x11-" + qEnvironmentVariable("DISPLAY");
    else if (Platform.startsWith("wayland"))
        Display = "wayland-" + qEnvironmentVariable("WAYLAND_DISPLAY", "wayland-0");
    else if (Platform == "windows")
        Display = "windows";
    Display.replace('/', '_').replace(':', '_');
    return Display;
}

} // namespace

TSingleInstance::TSingleInstance(const std::string& Name)
    : TSingleInstance(Name, DisplayKey().toStdString()) {}

TSingleInstance::TSingleInstance(const std::string& Name, const std::string& Display) {
    // Qt makes the runtime folder (mode 0700) when the session has none.
    const QString Folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (Display.empty() || Folder.isEmpty() || !QDir().mkpath(Folder))
        return;
    const QString Base =
        Folder + "/" + QString::fromStdString(Name) + "-" + QString::fromStdString(Display);
    FLock = std::make_unique<QLockFile>(Base + ".lock");
    // Only a dead owner makes the lock stale, never its age.
    FLock->setStaleLockTime(0);
    const std::string Path = (Base + ".socket").toStdString();
    if (FLock->tryLock(0)) {
        Listen(Path);
        return;
    }
    if (FLock->error() != QLockFile::LockFailedError) {
        FLock.reset(); // a folder we cannot write: go on alone
        return;
    }
    // The file names a process that runs, but that need not be the owner: a
    // process that died (killed, or the machine lost power: on Windows the
    // file outlives a restart) leaves its file, and its number may be
    // another program's now, one whose name this user may not read, or a
    // later start of this very program. The system keeps the file of a live
    // owner (it holds the file open, and locked, as long as it runs), so
    // removing it succeeds only when its owner is gone.
    if (FLock->removeStaleLockFile() && FLock->tryLock(0)) {
        Listen(Path);
        return;
    }
    FFirst = false;
    Ask(Path);
}

// The server goes before the lock (the members' order), and the lock file
// with the lock.
TSingleInstance::~TSingleInstance() = default;

void TSingleInstance::Listen(const std::string& Path) {
    const QString Name = QString::fromStdString(Path);
    // A socket left by a first process that died; the lock says none runs.
    QLocalServer::removeServer(Name);
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(Name))
        return; // the program runs alone; a later start waits for it in vain, then ends
    QObject::connect(FServer.get(), &QLocalServer::newConnection, [this] {
        while (QLocalSocket* Client = FServer->nextPendingConnection()) {
            QObject::connect(Client, &QLocalSocket::disconnected, Client,
                             &QLocalSocket::deleteLater);
            QObject::connect(Client, &QLocalSocket::readyRead, Client, [this, Client] {
                if (!Client->canReadLine())
                    return;
                const QByteArray Line = Client->readLine(64);
                Client->disconnectFromServer();
                if (Line == Request && OnBringForward)
                    OnBringForward();
            });
        }
    });
}

void TSingleInstance::Ask(const std::string& Path) {
    // The first process may be starting still, its server not yet listening.
    QElapsedTimer Waited;
    Waited.start();
    while (Waited.elapsed() < 5000) {
        QLocalSocket Socket;
        Socket.connectToServer(QString::fromStdString(Path));
        if (Socket.waitForConnected(1000)) {
            Socket.write(Request);
            Socket.waitForBytesWritten(1000);
            Socket.disconnectFromServer();
            return;
        }
        QThread::msleep(100);
    }
}
