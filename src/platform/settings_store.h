#pragma once
// The program's settings: an INI file in place of the Windows registry, readable by the user
// alone (mode 0600), with the registry's key paths ("Path", "MainForm/PayVer", "Password/<ID>").

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace resbok::platform {

namespace keys {
inline constexpr const char* Path = "Path";                     // another data folder
inline constexpr const char* MainFormGroup = "MainForm";
inline constexpr const char* PayVer = "MainForm/PayVer";        // installed pay-station tables
inline constexpr const char* AutoMerge = "MainForm/AutoMerge";
inline constexpr const char* PasswordGroup = "Password";        // one value per recorder ID
} // namespace keys

class SettingsStore {
public:
    // $XDG_CONFIG_HOME/Brastavik/Resbok.conf
    static QString defaultFilePath();

    explicit SettingsStore(const QString& filePath = defaultFilePath());
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QVariant value(const QString& key, const QVariant& defaultValue = {}) const;
    QString string(const QString& key, const QString& defaultValue = {}) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    QStringList childKeys(const QString& group) const;
    QStringList childGroups(const QString& group) const;

    // Writes pending changes; false when the file could not be written.
    bool sync();
    QString filePath() const;

    // "Password/<16 upper-case hex digits>"
    static QString passwordKey(quint64 recorderId);

private:
    void restrictPermissions() const;
    std::unique_ptr<QSettings> settings_;
};

} // namespace resbok::platform
