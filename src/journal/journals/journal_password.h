#pragma once
// The journal password and the recorder PIN: when a journal opened from the journal list asks
// for its password, which passwords the user may set, and how a PIN is typed.

#include "journal/records/resbok_struct.h"

#include <QString>

namespace resbok::platform {
class SettingsStore;
}

namespace resbok {

// The password remembered on this computer for a recorder ID ("Password/<ID>"); empty when none.
QString RememberedPassword(const platform::SettingsStore& settings, quint64 id);
// Remembers it; false when the settings file could not be written.
bool RememberPassword(platform::SettingsStore& settings, quint64 id, const QString& password);

enum class PasswordStep { Open, Ask };

// Open without asking: not asked for (a recorder's own journal, archives, site archives), no
// password in the header, or the remembered password is the header's. Otherwise the user is asked.
PasswordStep CheckPassword(bool askPassword, const ResbokHeaderStructVer1& header, const QString& remembered);

// The PIN as the recorder expects it typed: its decimal digits, padded with "0" to four.
QString PinText(quint16 pin);

// Password and PIN entry: what may be typed, and when the accepting button is enabled.
struct SecretRules {
    int minLength = 4;
    int maxLength = 15;
    bool digitsOnly = false;
};
inline constexpr SecretRules kPasswordRules {4, 15, false};
// A new PIN is four digits.
inline constexpr SecretRules kPinRules {4, 4, true};

// The old-PIN entry accepts as many digits as the current PIN has, so a PIN of five digits can
// still be typed and changed.
int PinEntryLength(const QString& currentPin);

enum class SecretMode { Set = 0, Change = 1, Remove = 2 };

// Mode Set: the new value has an allowed length (digits only for a PIN) and its repetition equals
// it; Change: the same, and the old value equals the current one; Remove: the typed value equals
// the current one.
bool SecretEntriesValid(SecretMode mode, const SecretRules& rules, const QString& oldValue, const QString& newValue,
                        const QString& repeated, const QString& current);

} // namespace resbok
