#pragma once
// What every test program shares: where the real sample files lie, and faults that bind root.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <functional>
#include <vector>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kvtest {

// The folder of real files written by other software, or empty text when it is not there.
inline QString testDataDir() {
    QString dir = qEnvironmentVariable("KV_TESTDATA");
    if (dir.isEmpty())
        dir = QStringLiteral(KV_SOURCE_DIR) + QStringLiteral("/../shared/testdata");
    return QDir(dir).exists() ? QDir(dir).absolutePath() : QString();
}

#ifdef Q_OS_UNIX
constexpr uid_t kOrdinaryUser = 65534; // "nobody"
#endif

// Runs the check in a child process as an unprivileged user when the test runs as root, since
// root may write to read-only files and so hides faults of code that relies on not doing so.
// The folder is handed to that user first. Returns whether the check held.
inline bool holdsForAnOrdinaryUser(const QString& folder, const std::function<bool()>& check) {
#ifndef Q_OS_UNIX
    Q_UNUSED(folder);
    return check();
#else
    if (getuid() != 0)
        return check();
    const QByteArray path = QFile::encodeName(folder);
    const pid_t child = fork();
    if (child == 0) {
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        bool handed = ::chown(path.constData(), kOrdinaryUser, kOrdinaryUser) == 0;
        while (it.hasNext())
            handed = ::lchown(QFile::encodeName(it.next()).constData(), kOrdinaryUser,
                              kOrdinaryUser) == 0 &&
                     handed;
        if (!handed || setgroups(0, nullptr) != 0 || setgid(kOrdinaryUser) != 0 ||
            setuid(kOrdinaryUser) != 0)
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

#ifdef Q_OS_UNIX
// While it lives, a process running as root acts as an ordinary user (effective user and group,
// no supplementary groups), so that file permissions bind it as they bind the programs' users;
// for a program with a window and threads, where a forked child could not go on safely. The
// real user stays root, so the destructor takes root's rights back. An ordinary user stays as is.
class ActingAsOrdinaryUser {
public:
    ActingAsOrdinaryUser() {
        if (geteuid() != 0)
            return;
        m_root = true;
        m_groups.resize(size_t(qMax(0, getgroups(0, nullptr))));
        m_groups.resize(size_t(qMax(0, getgroups(int(m_groups.size()), m_groups.data()))));
        m_acting = setgroups(0, nullptr) == 0 && setegid(kOrdinaryUser) == 0 &&
                   seteuid(kOrdinaryUser) == 0;
    }
    ~ActingAsOrdinaryUser() {
        if (!m_root)
            return;
        if (seteuid(0) != 0 || setegid(0) != 0 || setgroups(m_groups.size(), m_groups.data()) != 0)
            std::abort(); // a test process left without root's rights would mislead every later
                          // test
    }
    ActingAsOrdinaryUser(const ActingAsOrdinaryUser&) = delete;
    ActingAsOrdinaryUser& operator=(const ActingAsOrdinaryUser&) = delete;
    // False when the process runs as root and could not leave its rights.
    bool acting() const { return m_acting || !m_root; }

private:
    std::vector<gid_t> m_groups;
    bool m_root = false;
    bool m_acting = false;
};
#endif

} // namespace kvtest
