/*
 * Compares passwords and PINs as plain strings and keeps remembered passwords in the settings
 * store. RememberedPassword supplies the text that CheckPassword holds against the header's, and
 * SecretEntriesValid applies the length and digit rules to newly typed values.
 */
#include "journal/journals/journal_password.h"

#include "journal/records/text_field.h"
#include "platform/settings_store.h"

#include <algorithm>

namespace resbok {

QString RememberedPassword(const platform::SettingsStore& settings, quint64 id)
{
    return settings.string(platform::SettingsStore::passwordKey(id));
}

bool RememberPassword(platform::SettingsStore& settings, quint64 id, const QString& password)
{
    settings.setValue(platform::SettingsStore::passwordKey(id), password);
    return settings.sync();
}

PasswordStep CheckPassword(bool askPassword, const ResbokHeaderStructVer1& header, const QString& remembered)
{
    if (!askPassword)
        return PasswordStep::Open;
    const QString password = WcharToStr(header.Password);
    if (password.isEmpty() || remembered == password)
        return PasswordStep::Open;
    return PasswordStep::Ask;
}

QString PinText(quint16 pin)
{
    // PIN 42 gives "0042"; 12345 is wider than the field and keeps its five digits.
    return QStringLiteral("%1").arg(pin, 4, 10, QLatin1Char('0'));
}

int PinEntryLength(const QString& currentPin)
{
    // A PIN shorter than four digits, or none, still gives 4.
    return static_cast<int>(std::clamp<qsizetype>(currentPin.size(), 4, 5));
}

// True for an empty string too; the minimum length in SecretEntriesValid is what rejects that.
static bool allDigits(const QString& s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool SecretEntriesValid(SecretMode mode, const SecretRules& rules, const QString& oldValue, const QString& newValue,
                        const QString& repeated, const QString& current)
{
    // Removal tests neither length nor digits, so a current value outside the rules for new ones
    // can still be removed.
    if (mode == SecretMode::Remove)
        return newValue == current;
    const bool newOk = newValue.size() >= rules.minLength && newValue.size() <= rules.maxLength
        && (!rules.digitsOnly || allDigits(newValue)) && newValue == repeated;
    if (mode == SecretMode::Change)
        return newOk && oldValue == current;
    return newOk;
}

} // namespace resbok
