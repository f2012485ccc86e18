#include "mainwindow/version_check.h"

namespace resbok {

QString ShortVersion(const QString& caption)
{
    QString s = caption;
    while (!s.isEmpty() && !s.front().isDigit())
        s.remove(0, 1);
    s.remove(QLatin1Char('.'));
    s.replace(QLatin1Char(' '), QLatin1Char('_'));
    return s;
}

VersionVerdict JudgeVersion(int currentRelease, int currentBeta, int minimum, int build, bool beta)
{
    VersionVerdict v;
    v.belowMinimum = minimum > build;
    // A minimum above this build names a release at least that new, whatever the current entry
    // says: one that does not read (-1) must not let a build below the minimum run on unasked.
    v.newer = currentRelease > build || v.belowMinimum;
    // An absent or unreadable beta entry (-1) names no current beta, so it cannot make this one
    // outdated; otherwise an index file without the key would turn every beta away.
    v.outdatedBeta = beta && currentBeta != -1 && currentBeta != build;
    if (!v.updateOffered())
        return v;
    if (v.belowMinimum || v.outdatedBeta)
        v.continueAllowed = false;
    if (v.outdatedBeta && !v.newer) {
        v.installAllowed = false;
        v.label = QStringLiteral("Denna betaversionen är för gammal");
    }
    return v;
}

} // namespace resbok
