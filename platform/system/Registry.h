#pragma once
// A small registry layer over QSettings in the native format.
//
// On Windows the keys are the real registry keys; elsewhere QSettings' own files stand in
// for them. A key path "Software\<organisation>\<application>[\more\levels]" names the
// settings of that organisation and application, the further levels a group inside them.
// Text and integer values are kept apart as the registry keeps them, so that a value of the
// wrong type is refused the way the programs expect.

#include <QString>
#include <memory>

class QSettings;

namespace kv {

class Registry {
public:
    enum class Root { CurrentUser, LocalMachine };
    enum class Access { ReadWrite, ReadOnly };

    explicit Registry(Root root = Root::CurrentUser, Access access = Access::ReadWrite);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    Root root() const { return root_; }
    // Choosing another root closes the open key.
    void setRoot(Root root);
    Access access() const { return access_; }

    // Opens the key; with canCreate a missing key is created. False when the key can
    // neither be opened nor created (or the path names no organisation and application).
    bool OpenKey(const QString& keyPath, bool canCreate);
    void CloseKey();
    bool hasOpenKey() const;

    // "" for a missing value; kv::Error "Invalid data type for '<name>'" for a value that
    // is not text.
    QString ReadString(const QString& name);
    // kv::Error "Failed to get data for '<name>'" for a missing value and for one whose data
    // is longer than 4 bytes (whatever its type), "Invalid data type for '<name>'" for any
    // other value that is not a 32-bit integer.
    int ReadInteger(const QString& name);
    bool ValueExists(const QString& name);
    // kv::Error "Failed to set data for '<name>'" when the value cannot be stored.
    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    // True when the value was there and is gone.
    bool DeleteValue(const QString& name);

private:
    struct Key;
    Root root_;
    Access access_;
    std::unique_ptr<Key> key_;
};

} // namespace kv
