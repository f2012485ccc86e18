#include "dialogs/resbok_dialog.h"

#include "dialogs/modal_result.h"

#include <QHash>

namespace resbok {

int DialogCancelCode(const QString& objectName)
{
    // One row per dialog whose Escape and close box answer something other than Cancel.
    static const QHash<QString, int> codes = {
        {QStringLiteral("TForm8"), mr::Abort},  // "Avbryt" of the journal configuration
        {QStringLiteral("TForm30"), mr::OK},    // "Avsluta" of the group dialog
    };
    return codes.value(objectName, mr::Cancel);
}

void ResbokDialog::reject()
{
    done(DialogCancelCode(objectName()));
}

} // namespace resbok
