#include "Registry.h"

#include "KvError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <limits>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace kv {

namespace {

QString invalidType(const QString& name) {
    return QStringLiteral("Invalid data type for '%1'").arg(name);
}
QString getFailed(const QString& name) {
    return QStringLiteral("Failed to get data for '%1'").arg(name);
}
QString setFailed(const QString& name) {
    return QStringLiteral("Failed to set data for '%1'").arg(name);
}

// What the registry would hold for a value: its kind and the size of its data in bytes.
// The programs' rules hang on both (an integer read refuses anything longer than 4 bytes
// before it looks at the type).
enum class Kind { Missing, Text, Integer, Other };
struct ValueInfo {
    Kind kind = Kind::Missing;
    qint64 size = -1;
};

// Organisation, application and the group inside them, from "Software\Org\App[\more]".
struct KeyName {
    QString organisation, application;
    QStringList groups;
};

bool splitKeyPath(const QString& keyPath, KeyName& out) {
    QStringList parts;
    for (const QString& p : keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << p;
    if (parts.size() < 3 ||
        parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0)
        return false;
    for (const QString& p : parts)
        if (p.contains(QLatin1Char('/')))
            return false; // QSettings would read a slash as another level
    out.organisation = parts.at(1);
    out.application = parts.at(2);
    out.groups = parts.mid(3);
    return true;
}

#ifndef Q_OS_WIN
// The stand-in files keep no registry types of their own: a plain integer would come back
// as text. A 32-bit integer is therefore stored as a value of type long, which QSettings
// writes with its type and reads back as long; text stays plain text.
QVariant integerVariant(int value) {
    return QVariant::fromValue<long>(long(value));
}

ValueInfo describe(const QVariant& v) {
    ValueInfo info;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        info.kind = Kind::Text;
        info.size = (v.toString().size() + 1) * 2;
        break;
    case QMetaType::Long: {
        // Our own 32-bit integers; a longer one can only come from another writer.
        const qlonglong n = v.toLongLong();
        info.kind = Kind::Integer;
        info.size =
            n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max() ? 4
                                                                                               : 8;
        break;
    }
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        info.kind = Kind::Other; // a 64-bit value, as the registry's QWORD
        info.size = 8;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        info.kind = Kind::Integer;
        info.size = 4;
        break;
    case QMetaType::QByteArray:
        info.kind = Kind::Other;
        info.size = v.toByteArray().size();
        break;
    case QMetaType::QStringList: {
        qint64 size = 2;
        for (const QString& s : v.toStringList())
            size += (s.size() + 1) * 2;
        info.kind = Kind::Other;
        info.size = size;
        break;
    }
    default:
        info.kind = Kind::Other;
        info.size = std::numeric_limits<qint64>::max(); // unknown: never fits an integer
        break;
    }
    return info;
}
#endif

} // namespace

struct Registry::Key {
    std::unique_ptr<QSettings> settings;
    QString group; // "/"-separated path inside the settings, as stored
    bool readOnly = false;
#ifdef Q_OS_WIN
    HKEY handle = nullptr;
    ~Key() {
        if (handle)
            RegCloseKey(handle);
    }
#endif

    QString fullName(const QString& name) const {
        return group.isEmpty() ? name : group + QLatin1Char('/') + name;
    }

    // Value names are compared without regard to letter case, as the registry does.
    QString storedName(const QString& name) const {
#ifdef Q_OS_WIN
        return name;
#else
        const QStringList keys = settings->childKeys();
        for (const QString& k : keys)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return k;
        return name;
#endif
    }

    ValueInfo info(const QString& name) const {
#ifdef Q_OS_WIN
        ValueInfo vi;
        DWORD type = 0, size = 0;
        const LONG res = RegQueryValueExW(handle, reinterpret_cast<LPCWSTR>(name.utf16()), nullptr,
                                          &type, nullptr, &size);
        if (res != ERROR_SUCCESS)
            return vi;
        vi.size = size;
        vi.kind = (type == REG_SZ || type == REG_EXPAND_SZ) ? Kind::Text
                  : type == REG_DWORD                       ? Kind::Integer
                                                            : Kind::Other;
        return vi;
#else
        const QString stored = storedName(name);
        if (!settings->contains(stored))
            return {};
        return describe(settings->value(stored));
#endif
    }

    // After a failed store QSettings keeps its error; the next write starts afresh.
    bool failed = false;
    void prepareWrite() {
        if (!failed)
            return;
        failed = false;
        auto fresh =
            std::make_unique<QSettings>(settings->format(), settings->scope(),
                                        settings->organizationName(), settings->applicationName());
        settings.reset();
        fresh->setFallbacksEnabled(false);
        if (!group.isEmpty())
            fresh->beginGroup(group);
        settings = std::move(fresh);
    }

    // Stores the change; false when it did not reach the store.
    bool commit() {
        settings->sync();
        failed = settings->status() != QSettings::NoError;
        return !failed;
    }
};

Registry::Registry(Root root, Access access) : root_(root), access_(access) {}

Registry::~Registry() {
    CloseKey();
}

void Registry::setRoot(Root root) {
    CloseKey();
    root_ = root;
}

bool Registry::hasOpenKey() const {
    return bool(key_);
}

bool Registry::OpenKey(const QString& keyPath, bool canCreate) {
    CloseKey();
    KeyName kn;
    if (!splitKeyPath(keyPath, kn))
        return false;
    const bool readOnly = access_ == Access::ReadOnly;
    const bool create = canCreate && !readOnly;
    const QSettings::Scope scope =
        root_ == Root::CurrentUser ? QSettings::UserScope : QSettings::SystemScope;

    auto key = std::make_unique<Key>();
    key->readOnly = readOnly;

#ifdef Q_OS_WIN
    // The programs read the local machine's key as 32-bit programs do.
    const REGSAM view = root_ == Root::LocalMachine ? KEY_WOW64_32KEY : 0;
    const QSettings::Format format =
        root_ == Root::LocalMachine ? QSettings::Registry32Format : QSettings::NativeFormat;
    const HKEY rootHandle = root_ == Root::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    QStringList levels{QStringLiteral("Software"), kn.organisation, kn.application};
    levels += kn.groups;
    const QString sub = levels.join(QLatin1Char('\\'));
    const REGSAM rights = readOnly ? KEY_READ : (KEY_READ | KEY_WRITE);
    HKEY h = nullptr;
    LONG res =
        RegOpenKeyExW(rootHandle, reinterpret_cast<LPCWSTR>(sub.utf16()), 0, rights | view, &h);
    if (res != ERROR_SUCCESS && create)
        res = RegCreateKeyExW(rootHandle, reinterpret_cast<LPCWSTR>(sub.utf16()), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, rights | view, nullptr, &h, nullptr);
    if (res != ERROR_SUCCESS)
        return false;
    key->handle = h;
    key->group = kn.groups.join(QLatin1Char('/'));
    key->settings = std::make_unique<QSettings>(format, scope, kn.organisation, kn.application);
#else
    const QSettings::Format format = QSettings::NativeFormat;
    QString fileName;
    {
        QSettings probe(format, scope, kn.organisation, kn.application);
        fileName = probe.fileName();
    }
    if (!QFileInfo(fileName).isFile()) {
        if (!create)
            return false;
        // The key exists from the moment it is created, values or not.
        if (QFileInfo::exists(fileName) || !QDir().mkpath(QFileInfo(fileName).absolutePath()))
            return false;
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    key->settings = std::make_unique<QSettings>(format, scope, kn.organisation, kn.application);
    key->settings->setFallbacksEnabled(false);
    if (key->settings->status() != QSettings::NoError)
        return false;
    // Find each level without regard to letter case; a missing one exists only once created
    // (the stand-in files cannot hold an empty level, so it appears with its first value).
    QStringList resolved;
    bool missing = false;
    for (const QString& g : kn.groups) {
        QString found;
        if (!missing) {
            const QStringList children = key->settings->childGroups();
            for (const QString& c : children)
                if (c.compare(g, Qt::CaseInsensitive) == 0)
                    found = c;
        }
        if (found.isEmpty()) {
            if (!create)
                return false;
            missing = true;
            found = g;
        }
        resolved << found;
        key->settings->beginGroup(found);
    }
    for (int i = 0; i < resolved.size(); ++i)
        key->settings->endGroup();
    key->group = resolved.join(QLatin1Char('/'));
#endif
    key->settings->setFallbacksEnabled(false);
    if (!key->group.isEmpty())
        key->settings->beginGroup(key->group);
    key_ = std::move(key);
    return true;
}

void Registry::CloseKey() {
    if (!key_)
        return;
    if (!key_->readOnly)
        key_->settings->sync();
    key_.reset();
}

QString Registry::ReadString(const QString& name) {
    if (!key_)
        return QString();
    const ValueInfo vi = key_->info(name);
    // Like the registry reader the programs were written for: no data reads as empty text.
    if (vi.kind == Kind::Missing || vi.size <= 0)
        return QString();
    if (vi.kind != Kind::Text)
        throw Error(invalidType(name));
    QString s = key_->settings->value(key_->storedName(name)).toString();
    const int nul = s.indexOf(QChar(0));
    if (nul >= 0)
        s.truncate(nul);
    return s;
}

int Registry::ReadInteger(const QString& name) {
    if (!key_)
        throw Error(getFailed(name));
    const ValueInfo vi = key_->info(name);
    if (vi.kind == Kind::Missing || vi.size > 4)
        throw Error(getFailed(name));
    if (vi.kind != Kind::Integer)
        throw Error(invalidType(name));
    return key_->settings->value(key_->storedName(name)).toInt();
}

bool Registry::ValueExists(const QString& name) {
    return key_ && key_->info(name).kind != Kind::Missing;
}

void Registry::WriteString(const QString& name, const QString& value) {
    if (!key_ || key_->readOnly)
        throw Error(setFailed(name));
    key_->prepareWrite();
    key_->settings->setValue(key_->storedName(name), value);
    if (!key_->commit())
        throw Error(setFailed(name));
}

void Registry::WriteInteger(const QString& name, int value) {
    if (!key_ || key_->readOnly)
        throw Error(setFailed(name));
    key_->prepareWrite();
#ifdef Q_OS_WIN
    key_->settings->setValue(name, value); // stored as REG_DWORD
#else
    key_->settings->setValue(key_->storedName(name), integerVariant(value));
#endif
    if (!key_->commit())
        throw Error(setFailed(name));
}

bool Registry::DeleteValue(const QString& name) {
    if (!key_ || key_->readOnly || key_->info(name).kind == Kind::Missing)
        return false;
#ifdef Q_OS_WIN
    // Only the value: QSettings' remove would take a sub-key of the same name with it.
    const bool ok =
        RegDeleteValueW(key_->handle, reinterpret_cast<LPCWSTR>(name.utf16())) == ERROR_SUCCESS;
    key_->settings->sync();
    return ok;
#else
    key_->prepareWrite();
    key_->settings->remove(key_->storedName(name));
    return key_->commit();
#endif
}

} // namespace kv
