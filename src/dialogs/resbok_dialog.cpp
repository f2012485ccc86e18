#include "dialogs/resbok_dialog.h"

#include "dialogs/fit_to_texts.h"
#include "dialogs/modal_result.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QLayout>
#include <QScreen>

#include <algorithm>

namespace resbok {

int DialogCancelCode(const QString& objectName)
{
    // One row per dialog whose Escape and close box answer something other than Cancel.
    static const QHash<QString, int> codes = {
        {QStringLiteral("TForm2"), mr::Abort},  // "Avbryt" of the working hours
        {QStringLiteral("TForm3"), mr::Continue},  // "Fortsätt ändå" (the window gives Abort while it is disabled)
        {QStringLiteral("TForm8"), mr::Abort},  // "Avbryt" of the journal configuration
        {QStringLiteral("TForm30"), mr::OK},    // "Avsluta" of the group dialog
        {QStringLiteral("TForm32"), mr::Close}, // "Stäng" of the compilation dialog
        {QStringLiteral("TForm7"), mr::Abort},
        {QStringLiteral("TForm39"), mr::Abort}, // "Avbryt" of the own positions
        {QStringLiteral("TForm10"), mr::Abort},
        {QStringLiteral("TForm23"), mr::Abort},
        {QStringLiteral("TForm36"), mr::Abort},
        {QStringLiteral("TForm50"), mr::Abort},
        {QStringLiteral("TForm46"), mr::Abort},  // "Avbryt" of the date-stamp repair
        {QStringLiteral("TForm42"), mr::OK},     // the recorder journal viewer only shows
        {QStringLiteral("TForm17"), mr::Abort},  // "Avbryt" of the stop dialog
        {QStringLiteral("TForm19"), mr::Abort},  // "Avbryt" of the insert dialog
        {QStringLiteral("TForm20"), mr::No},     // "Nej" of the delete confirmation
        {QStringLiteral("TForm49"), mr::Abort},  // "Avbryt" of the pay-station dialog
        {QStringLiteral("TForm12"), mr::Close},  // "Stäng fönster" of the support window
        {QStringLiteral("TForm51"), mr::Close},  // "Stäng" of the place information
        {QStringLiteral("TForm15"), mr::OK},    // the driver-problem note only closes
        {QStringLiteral("TForm24"), mr::OK},    // the device information only closes
        {QStringLiteral("TForm6"), mr::No},     // "Nej" of erasing the recorder's journal
    };
    return codes.value(objectName, mr::Cancel);
}

void ResbokDialog::reject()
{
    done(DialogCancelCode(objectName()));
}

int TitleBarWidth(const QString& title)
{
    // Window managers draw the caption in a bold face, often a size above the program's own,
    // beside the window's buttons.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(title);
    return text + text / 8 + 140;
}

void FitToTexts(QWidget& window)
{
    QLayout* layout = window.layout();
    if (!layout)
        return;
    layout->activate();
    // A window never sized is shown at its size hint (show() adjusts it), not at the size it
    // reports until then: start from that, and size it, so the width given here is the one shown.
    const QSize start = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    QSize size = start.expandedTo(layout->minimumSize());
    size.setWidth(std::max(size.width(), TitleBarWidth(window.windowTitle())));
    const QScreen* screen = window.screen();
    const QSize room = screen ? screen->availableGeometry().size() : QSize(1 << 14, 1 << 14);
    size.setWidth(std::min(size.width(), room.width()));
    // A dialog of fixed width keeps it fixed, at the width its texts need.
    if (window.maximumWidth() < size.width()) {
        if (window.minimumWidth() == window.maximumWidth())
            window.setMinimumWidth(size.width());
        window.setMaximumWidth(size.width());
    }
    if (layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    size.setHeight(std::min(size.height(), room.height()));
    window.resize(size);
}

void FitFrameworkDialog(QWidget& window)
{
    for (QComboBox* combo : window.findChildren<QComboBox*>())
        combo->setMinimumWidth(std::max(combo->minimumWidth(), combo->sizeHint().width()));
    QLayout* layout = window.layout();
    if (!layout)
        return;
    int width = 0;
    for (QWidget* part : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!part->isWindow())
            width = std::max(width, part->sizeHint().width());
    const QMargins margins = layout->contentsMargins();
    window.setMinimumWidth(std::max(window.minimumWidth(), width + margins.left() + margins.right()));
}

} // namespace resbok
