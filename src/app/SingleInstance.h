#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLockFile;

namespace zantoro {

// One running copy of the program per data folder. Two copies on one folder
// would check the same documents twice and write every finding twice, so the
// first copy holds a lock file in the folder for its whole life; a lock left
// by a copy that died (its process is gone) is stale and taken over. The
// first copy also listens on a local socket, so that a later start can ask it
// to bring its window forward.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // dataDir: the data folder, with or without a trailing '/'; it must exist.
    explicit TSingleInstance(const std::string& dataDir);
    ~TSingleInstance() override;
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // False when another live copy holds the folder's lock. A folder where no
    // lock file can be made (read-only) counts as free: nothing can be
    // written there anyway, and opening the databases says so.
    bool IsFirst() const { return first_; }
    QString LockPath() const { return lockPath_; }

    // First copy: what to do when a later start asks for the window.
    void SetOnActivate(std::function<void()> onActivate) { onActivate_ = std::move(onActivate); }
    // Later copy: asks the first one to bring its window forward; true when
    // it answered within timeoutMs.
    bool ActivateFirst(int timeoutMs = 2000) const;

private:
    void Listen();

    QString lockPath_;
    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onActivate_;
    bool first_ = false;
};

} // namespace zantoro
