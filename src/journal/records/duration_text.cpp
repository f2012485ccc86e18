#include "journal/records/duration_text.h"

#include <QStringList>

namespace resbok {

// Days are not reduced by a modulus, so they take up whatever exceeds 24 hours: 90000 seconds give
// "1 dagar, 1 timmar." The unit words stay plural for 1.
QString TimeToString(std::uint32_t seconds)
{
    const std::uint32_t parts[] = {seconds / 86400, (seconds / 3600) % 24, (seconds / 60) % 60, seconds % 60};
    const char* const units[] = {" dagar", " timmar", " minuter", " sekunder"};
    QStringList words;
    for (int k = 0; k < 4; ++k) {
        if (parts[k] != 0)
            words.append(QString::number(parts[k]) + QLatin1String(units[k]));
    }
    if (words.isEmpty())
        return {};
    return words.join(QStringLiteral(", ")) + QLatin1Char('.');
}

} // namespace resbok
