#pragma once
// One sweep at a time acts on a project: a sweep holds the system's lock on a file in the
// project's folder for the whole of its run. The project folder lies in the shared data folder,
// so sweeps on other machines meet the same lock through the network share; the system releases
// it when its holder ends, a crashed or killed sweep included, so no lock outlives its sweep.
// The file itself stays in the folder, empty, for the next sweep to lock.

#include "ByteRangeLock.h"

#include <QString>

#include <cstdio>

class SweepLock {
public:
    enum class TState { Held, Busy, Failed };

    // The lock file's name in the project folder. No listing of the sweeper holds a file of this
    // name, so no scan ever counts, lists or acts on it.
    static QString FileName();
    static bool IsLockFileName(const QString& name);

    // Takes the lock of the project in that folder, without waiting for it.
    explicit SweepLock(const QString& projectFolder);
    ~SweepLock();
    SweepLock(const SweepLock&) = delete;
    SweepLock& operator=(const SweepLock&) = delete;

    // Held: this sweep may act on the project. Busy: another sweep holds it. Failed: the lock
    // could not be taken (ErrorText says why), so another sweep could be acting.
    TState State() const { return FState; }
    QString ErrorText() const { return FError; }

private:
    FILE* FFile = nullptr;
    kv::ByteRangeLock FLock;
    TState FState = TState::Failed;
    QString FError;
};
