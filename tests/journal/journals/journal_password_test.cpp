/*
 * Checks when a journal's password must be asked for, how it is remembered per recorder, how PINs
 * are written and when typed secrets may be accepted. The remembered text comes from the settings
 * store, keyed by recorder ID, and is the kind of value CheckPassword compares with the header's
 * password field. PinText and the rule sets describe what may be typed, and SecretEntriesValid
 * combines a rule set with the mode and the current secret.
 */
#include "journal/journals/journal_password.h"
#include "journal/records/text_field.h"
#include "platform/settings_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resbok;

TEST(JournalPassword, AskedOnlyWhenProtectedAndNotRememberedAsTheSame)
{
    // The braces zero the header, so its password field is empty and the journal counts as
    // unprotected whatever text is remembered.
    ResbokHeaderStructVer1 open {};
    ResbokHeaderStructVer1 protectedJournal {};
    StrToWchar(protectedJournal.Password, QStringLiteral("hemligt"));
    EXPECT_EQ(CheckPassword(true, open, "vad som helst"), PasswordStep::Open);
    // With false as the first argument a protected journal opens even though nothing is
    // remembered.
    EXPECT_EQ(CheckPassword(false, protectedJournal, ""), PasswordStep::Open);
    EXPECT_EQ(CheckPassword(true, protectedJournal, "hemligt"), PasswordStep::Open);
    // The comparison is case-sensitive; a capital H is enough to make it ask.
    EXPECT_EQ(CheckPassword(true, protectedJournal, "Hemligt"), PasswordStep::Ask);
    EXPECT_EQ(CheckPassword(true, protectedJournal, ""), PasswordStep::Ask);
}

TEST(JournalPassword, RememberedPerRecorderInTheSettingsFile)
{
    QTemporaryDir dir;
    platform::SettingsStore settings(dir.filePath("Resbok.conf"));
    EXPECT_EQ(RememberedPassword(settings, 0xAB), "");
    ASSERT_TRUE(RememberPassword(settings, 0xAB, "hemligt"));
    // A second store is opened on the same path after the write, which shows that the value
    // reached the file and not just the first object's memory.
    const platform::SettingsStore reread(dir.filePath("Resbok.conf"));
    EXPECT_EQ(RememberedPassword(reread, 0xAB), "hemligt");
    // The key holds the ID as 16 upper-case hex digits, so 0xAB becomes 00000000000000AB.
    EXPECT_EQ(reread.string("Password/00000000000000AB"), "hemligt");
}

TEST(RecorderPin, TypedAsAtLeastFourDigits)
{
    EXPECT_EQ(PinText(7), "0007");
    EXPECT_EQ(PinText(1234), "1234");
    // Padding never shortens: five digits stay five, and the entry length grows with them.
    EXPECT_EQ(PinText(12345), "12345");
    EXPECT_EQ(PinEntryLength(PinText(7)), 4);
    EXPECT_EQ(PinEntryLength(PinText(65535)), 5);
}

TEST(SecretEntries, AcceptingButtonFollowsTheMode)
{
    struct Case {
        const char* what;
        SecretMode mode;
        SecretRules rules;
        QString oldValue, newValue, repeated;
        bool valid;
    };
    // This is passed as the current secret in every table row. Set ignores it, Change compares it
    // with oldValue, and Remove compares it with newValue, since the text typed for a removal
    // arrives there. The repetition is left empty for a removal.
    const QString current = "gammalt";
    const std::vector<Case> cases = {
        {"new password of 3", SecretMode::Set, kPasswordRules, "", "abc", "abc", false},
        {"new password of 4", SecretMode::Set, kPasswordRules, "", "abcd", "abcd", true},
        {"new password of 15", SecretMode::Set, kPasswordRules, "", QString(15, 'x'), QString(15, 'x'), true},
        {"new password of 16", SecretMode::Set, kPasswordRules, "", QString(16, 'x'), QString(16, 'x'), false},
        {"repetition differs", SecretMode::Set, kPasswordRules, "", "abcd", "abce", false},
        {"change, wrong old", SecretMode::Change, kPasswordRules, "fel", "abcd", "abcd", false},
        {"change, right old", SecretMode::Change, kPasswordRules, current, "abcd", "abcd", true},
        {"remove, wrong", SecretMode::Remove, kPasswordRules, "", "fel", "", false},
        {"remove, right", SecretMode::Remove, kPasswordRules, "", current, "", true},
        {"new PIN of 4 digits", SecretMode::Set, kPinRules, "", "0042", "0042", true},
        {"new PIN of 5 digits", SecretMode::Set, kPinRules, "", "12345", "12345", false},
        {"new PIN with a letter", SecretMode::Set, kPinRules, "", "12a4", "12a4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SecretEntriesValid(c.mode, c.rules, c.oldValue, c.newValue, c.repeated, current), c.valid);
    }
    // A five-digit PIN is still the old value that a change must match.
    EXPECT_TRUE(SecretEntriesValid(SecretMode::Change, kPinRules, "12345", "0042", "0042", "12345"));
}
