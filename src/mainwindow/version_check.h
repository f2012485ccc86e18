#pragma once
// This build's version and the check of it against the server's index file.

#include <QString>

namespace resbok {

inline constexpr int kBuildNumber = 224;
inline constexpr bool kBetaBuild = true;
inline constexpr const char kVersionCaption[] = "Resbok, Version 7.0.24 261111 BETA";

// The caption without its leading words, "." removed and blanks as "_" ("7024_261111_BETA").
QString ShortVersion(const QString& caption);

// The index values CURR_WIN64_VER, CURR_WIN64_BETA and MIN_WIN64_VER (-1 when absent).
struct VersionVerdict {
    bool newer = false;          // a newer release is offered
    bool outdatedBeta = false;   // this beta is not the current beta
    bool updateOffered() const { return newer || outdatedBeta; }
    bool continueAllowed = true; // "Fortsätt ändå" may be chosen
    bool installAllowed = true;  // "Installera" may be chosen
    bool belowMinimum = false;   // this build is older than MIN_WIN64_VER: "Installera" ends the program
    QString label;               // the update window's note, empty for its designed text
};

VersionVerdict JudgeVersion(int currentRelease, int currentBeta, int minimum, int build = kBuildNumber,
                            bool beta = kBetaBuild);

} // namespace resbok
